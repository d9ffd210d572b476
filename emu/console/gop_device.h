// GopDevice: the simulated display adapter: Graphics Output over the host
// framebuffer (PixelBlueGreenRedReserved8BitPerColor, a configurable mode
// list) and the EDID Active and Discovered protocols of its display.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "emu/console/edid.h"
#include "emu/console/framebuffer.h"
#include "emu/console/protocol_binding.h"
#include "uefi/protocol/edid_active.h"
#include "uefi/protocol/edid_discovered.h"
#include "uefi/protocol/graphics_output.h"

namespace emu {

struct GopModeSize {
  uint32_t Width = 0;
  uint32_t Height = 0;
};

class GopDevice {
 public:
  // Modes are used as given (the caller checks them); startMode indexes them.
  GopDevice(const std::vector<GopModeSize>& modes, uint32_t startMode, GopModeSize edidPreferred);
  GopDevice(const GopDevice&) = delete;
  GopDevice& operator=(const GopDevice&) = delete;

  EFI_GRAPHICS_OUTPUT_PROTOCOL* Protocol() { return &Gop_.Proto; }
  EFI_EDID_ACTIVE_PROTOCOL* EdidActive() { return &EdidActive_; }
  EFI_EDID_DISCOVERED_PROTOCOL* EdidDiscovered() { return &EdidDiscovered_; }
  Framebuffer& Fb() { return Fb_; }
  const Framebuffer& Fb() const { return Fb_; }
  uint32_t CurrentMode() const { return ModeRecord_.Mode; }
  // Called after every successful SetMode.
  void SetModeChangeListener(std::function<void()> fn) { OnModeChange_ = std::move(fn); }

  /// Returns a pool copy of a mode's information, which the caller frees.
  /// @retval EFI_SUCCESS            *Info and *SizeOfInfo written
  /// @retval EFI_INVALID_PARAMETER  bad This, NULL out pointer or ModeNumber >= MaxMode
  /// @retval EFI_OUT_OF_RESOURCES   no pool
  static EFI_STATUS EFIAPI QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 ModeNumber, UINTN* SizeOfInfo,
                                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** Info);
  /// Switches the mode and clears the screen to black.
  /// @retval EFI_SUCCESS       done (also for the current mode, which is cleared)
  /// @retval EFI_UNSUPPORTED   ModeNumber >= MaxMode
  /// @retval EFI_INVALID_PARAMETER  bad This
  static EFI_STATUS EFIAPI SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 ModeNumber);
  /// The four BLT operations (see Framebuffer::Blt).
  /// @retval EFI_SUCCESS            done
  /// @retval EFI_INVALID_PARAMETER  bad This or operation, a rectangle outside the mode, bad Delta
  static EFI_STATUS EFIAPI Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* BltBuffer,
                               EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY,
                               UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta);

  // The mode switch itself, for the host.
  bool SwitchMode(uint32_t mode);

 private:
  void FillInfo(uint32_t mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info) const;

  ProtocolBinding<EFI_GRAPHICS_OUTPUT_PROTOCOL, GopDevice> Gop_{this};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE ModeRecord_{};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info_{};
  std::vector<GopModeSize> Modes_;
  Framebuffer Fb_;
  EdidBlock Edid_;
  EFI_EDID_ACTIVE_PROTOCOL EdidActive_{};
  EFI_EDID_DISCOVERED_PROTOCOL EdidDiscovered_{};
  std::function<void()> OnModeChange_;
};

}  // namespace emu
