// The board maker's badging service: see oem_badging_device.h.
#include "emu/devices/oem_badging_device.h"

#include <cstring>

namespace emu {

// Serves the board's badge images through EFI_OEM_BADGING_PROTOCOL, copying one into pool per
// call. The constructor sets GetImage before it installs the interface, and the destructor removes
// the interface, which lives inside this object. GetImage finds the device from This and uses the
// caller's Instance as the only cursor, so the object keeps no position between calls.
OemBadgingDevice::OemBadgingDevice(Core& core, std::vector<OemBadgeImage> images)
    : Core_(core), Images_(std::move(images)) {
  Badging_.Proto.GetImage = &GetImage;
  Core_.BootServices()->InstallProtocolInterface(&Handle_, GuidPtr(gEfiOemBadgingProtocolGuid), EFI_NATIVE_INTERFACE,
                                                 &Badging_.Proto);
}

OemBadgingDevice::~OemBadgingDevice() {
  if (Handle_ != nullptr)
    Core_.BootServices()->UninstallProtocolInterface(Handle_, GuidPtr(gEfiOemBadgingProtocolGuid), &Badging_.Proto);
}

EFI_STATUS EFIAPI OemBadgingDevice::GetImage(EFI_OEM_BADGING_PROTOCOL* This, UINT32* Instance,
                                             EFI_BADGING_FORMAT* Format, UINT8** ImageData, UINTN* ImageSize,
                                             EFI_BADGING_DISPLAY_ATTRIBUTE* Attribute, UINTN* CoordinateX,
                                             UINTN* CoordinateY) {
  OemBadgingDevice* self = ProtocolBinding<EFI_OEM_BADGING_PROTOCOL, OemBadgingDevice>::From(This);
  if (self == nullptr || Instance == nullptr || Format == nullptr || ImageData == nullptr || ImageSize == nullptr ||
      Attribute == nullptr || CoordinateX == nullptr || CoordinateY == nullptr)
    return EFI_INVALID_PARAMETER;
  // Instance counts from zero: with two images, 2 is the end, and neither it nor the outputs are
  // changed.
  if (*Instance >= self->Images_.size()) return EFI_NOT_FOUND;
  const OemBadgeImage& image = self->Images_[*Instance];
  VOID* copy = nullptr;
  // The outputs are written only once the copy exists, so a failure here leaves them and Instance
  // as they were.
  if (image.Bytes.empty() ||
      self->Core_.BootServices()->AllocatePool(EfiBootServicesData, image.Bytes.size(), &copy) != EFI_SUCCESS)
    return EFI_OUT_OF_RESOURCES;
  memcpy(copy, image.Bytes.data(), image.Bytes.size());
  // FF D8 opens a JPEG file; other content is reported as BMP. The size test keeps a one-byte
  // image from being read past its end.
  bool jpeg = image.Bytes.size() >= 2 && image.Bytes[0] == 0xFF && image.Bytes[1] == 0xD8;
  *Format = jpeg ? EfiBadgingFormatJPEG : EfiBadgingFormatBMP;
  *ImageData = (UINT8*)copy;
  *ImageSize = image.Bytes.size();
  *Attribute = (EFI_BADGING_DISPLAY_ATTRIBUTE)image.Placement;
  *CoordinateX = image.X;
  *CoordinateY = image.Y;
  // Recorded before the increment, so the event names the instance just handed out.
  self->Core_.GetRecorder().Event("oem_badge_image", {{"instance", (uint64_t)*Instance}, {"size", (uint64_t)image.Bytes.size()}});
  ++*Instance;
  return EFI_SUCCESS;
}

}  // namespace emu
