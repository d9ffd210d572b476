// The simulated display adapter's Graphics Output and EDID: see gop_device.h.
#include "emu/console/gop_device.h"

#include <algorithm>
#include <cstring>

#include "emu/core/core.h"

namespace emu {

// Connects the protocol tables to a Framebuffer and a mode list. Firmware calls arrive at the
// static functions, which tick the core, find the device from This and then work on its members.
// Mode changes from the constructor, the protocol and the host all go through SwitchMode, which
// keeps framebuffer, mode record and Info_ in step and then tells the listener. The tables point
// into the object itself, so it must stay at its address while they are in use.
GopDevice::GopDevice(const std::vector<GopModeSize>& modes, uint32_t startMode, GopModeSize edidPreferred)
    : Modes_(modes), Edid_(BuildEdid(edidPreferred.Width, edidPreferred.Height)) {
  // One allocation big enough for every mode keeps FrameBufferBase fixed.
  size_t maxPixels = 0;
  for (const GopModeSize& m : Modes_) maxPixels = std::max(maxPixels, (size_t)m.Width * m.Height);
  // Reserve uses just the product of its arguments, so the pixel count by 1 reserves the same
  // storage as the largest mode's width by height.
  Fb_.Reserve((uint32_t)maxPixels, 1);
  Gop_.Proto.QueryMode = QueryMode;
  Gop_.Proto.SetMode = SetMode;
  Gop_.Proto.Blt = Blt;
  Gop_.Proto.Mode = &ModeRecord_;
  ModeRecord_.MaxMode = (UINT32)Modes_.size();
  ModeRecord_.Info = &Info_;
  ModeRecord_.SizeOfInfo = sizeof Info_;
  // Both EDID protocols refer to the same Edid_ block, so a change to it would show in both.
  EdidActive_.SizeOfEdid = (UINT32)Edid_.size();
  EdidActive_.Edid = Edid_.data();
  EdidDiscovered_.SizeOfEdid = (UINT32)Edid_.size();
  EdidDiscovered_.Edid = Edid_.data();
  // Comes last because it needs the list, the reserved storage and the record. An index out of
  // range falls back to mode 0, and no listener is set yet, so none is called.
  SwitchMode(startMode < Modes_.size() ? startMode : 0);
}

// Serves both the live Info_ and the pool copies of QueryMode. The index is not checked here;
// callers must have done so.
void GopDevice::FillInfo(uint32_t mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info) const {
  *info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION{};
  info->Version = 0;
  info->HorizontalResolution = Modes_[mode].Width;
  info->VerticalResolution = Modes_[mode].Height;
  info->PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
  // Framebuffer packs its rows without padding, so the scan line is as long as the width.
  info->PixelsPerScanLine = Modes_[mode].Width;
}

bool GopDevice::SwitchMode(uint32_t mode) {
  if (mode >= Modes_.size()) return false;
  // The resize has to precede the record update, since the base address and size below are read
  // from the framebuffer.
  Fb_.Resize(Modes_[mode].Width, Modes_[mode].Height);
  ModeRecord_.Mode = mode;
  FillInfo(mode, &Info_);
  ModeRecord_.FrameBufferBase = (EFI_PHYSICAL_ADDRESS)(uintptr_t)Fb_.Pixels();
  ModeRecord_.FrameBufferSize = Fb_.SizeBytes();
  // Called last, so the listener already sees the new size and record. A host call to SwitchMode
  // triggers it too.
  if (OnModeChange_) OnModeChange_();
  return true;
}

EFI_STATUS EFIAPI GopDevice::QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 ModeNumber, UINTN* SizeOfInfo,
                                       EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** Info) {
  CurrentCore().Tick();
  GopDevice* self = decltype(Gop_)::From(This);
  // Arguments are checked before allocating, so a refused call leaves no pool behind.
  if (!self || !SizeOfInfo || !Info || ModeNumber >= self->Modes_.size()) return EFI_INVALID_PARAMETER;
  VOID* buf = nullptr;
  EFI_STATUS s = CurrentCore().BootServices()->AllocatePool(EfiBootServicesData,
                                                           sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION), &buf);
  if (EFI_ERROR(s) || !buf) return EFI_OUT_OF_RESOURCES;
  // Describes the requested mode without switching to it. The out parameters are written after
  // this, so a failed call leaves them alone.
  self->FillInfo(ModeNumber, (EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*)buf);
  *SizeOfInfo = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
  *Info = (EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*)buf;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GopDevice::SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 ModeNumber) {
  CurrentCore().Tick();
  GopDevice* self = decltype(Gop_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  if (ModeNumber >= self->Modes_.size()) return EFI_UNSUPPORTED;
  self->SwitchMode(ModeNumber);
  // Recorded for protocol calls that succeed; a switch made by the host through SwitchMode is not
  // logged here.
  CurrentCore().GetRecorder().Event("gop_set_mode", {{"mode", (unsigned)ModeNumber},
                                                     {"width", self->Modes_[ModeNumber].Width},
                                                     {"height", self->Modes_[ModeNumber].Height}});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GopDevice::Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* BltBuffer,
                                 EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY,
                                 UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta) {
  CurrentCore().Tick();
  GopDevice* self = decltype(Gop_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // Bounds and Delta are checked in Framebuffer::Blt against the current mode's size.
  return self->Fb_.Blt(BltBuffer, BltOperation, SourceX, SourceY, DestinationX, DestinationY, Width, Height, Delta);
}

}  // namespace emu
