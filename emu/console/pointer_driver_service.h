// PointerDriverService: the platform's POINTER_DRIVER_PROTOCOL over the
// consoles' pointer state (moved by the SDL window and by scripts): the
// absolute position kept inside the pointer area, one button code per read
// with the wheel notches the consoles hand in, the pointer and cursor
// modes, suspend, resume and stop (a stopped driver reads nothing until it
// is resumed or refreshed after a resume), and a count of the GUI main
// loop's passes. Area, modes, suspend, resume and stop are recorded as
// "pointer_driver" events.
#pragma once

#include <cstdint>

#include "emu/console/pointer_state.h"
#include "emu/console/protocol_binding.h"
#include "uefi/protocol/pointer_driver.h"

namespace emu {

class PointerDriverService {
 public:
  // Most wheel notches kept waiting in either direction; more are dropped.
  static constexpr int32_t kMaxPendingNotches = 1000;

  explicit PointerDriverService(const PointerState& state);
  PointerDriverService(const PointerDriverService&) = delete;
  PointerDriverService& operator=(const PointerDriverService&) = delete;

  POINTER_DRIVER_PROTOCOL* Protocol() { return &Proto_.Proto; }
  // Wheel movement in notches: positive towards the user (down), negative up.
  void Scroll(int32_t dz);
  int32_t PendingNotches() const { return PendingNotches_; }
  // How often the GUI main loop called PassNotify.
  uint64_t PassCount() const { return Passes_; }
  uint64_t RefreshCount() const { return Refreshes_; }
  bool Stopped() const { return Stopped_; }
  uint32_t PointerMode() const { return PointerMode_; }
  uint32_t CursorMode() const { return CursorMode_; }

  /// @retval EFI_SUCCESS            pending wheel notches are dropped
  /// @retval EFI_INVALID_PARAMETER  This is not the platform's pointer driver
  static EFI_STATUS EFIAPI Reset(POINTER_DRIVER_PROTOCOL* This);
  /// @retval EFI_SUCCESS            the refresh is counted
  /// @retval EFI_INVALID_PARAMETER  This is foreign
  static EFI_STATUS EFIAPI Refresh(POINTER_DRIVER_PROTOCOL* This);
  /// @retval EFI_SUCCESS            the area is set
  /// @retval EFI_INVALID_PARAMETER  This is foreign, or an empty area
  static EFI_STATUS EFIAPI SetArea(POINTER_DRIVER_PROTOCOL* This, UINT32 X, UINT32 Y, UINT32 Width, UINT32 Height);
  /// @retval EFI_SUCCESS            the driver reads again
  /// @retval EFI_INVALID_PARAMETER  This is foreign
  static EFI_STATUS EFIAPI Resume(POINTER_DRIVER_PROTOCOL* This);
  static EFI_STATUS EFIAPI Suspend(POINTER_DRIVER_PROTOCOL* This);
  static EFI_STATUS EFIAPI Stop(POINTER_DRIVER_PROTOCOL* This);
  /// @retval EFI_SUCCESS            *X, *Y hold the position in framebuffer pixels, inside the area
  /// @retval EFI_INVALID_PARAMETER  X or Y is NULL or This is foreign
  /// @retval EFI_NOT_STARTED        stopped
  static EFI_STATUS EFIAPI GetPosition(POINTER_DRIVER_PROTOCOL* This, UINT32* X, UINT32* Y, UINT32* Z);
  static EFI_STATUS EFIAPI SetPointerMode(POINTER_DRIVER_PROTOCOL* This, UINT32 Mode);
  static EFI_STATUS EFIAPI SetCursorMode(POINTER_DRIVER_PROTOCOL* This, UINT32 Mode);
  /// Never busy: 0.
  static UINT8 EFIAPI IsBusy(VOID* PointerDevice);
  /// A waiting wheel notch (7 up, 10 down) when the previous read did not
  /// report one, else the buttons: 6 left (before right), 1 right, 0 none.
  /// @retval EFI_SUCCESS            *Code holds the button code
  /// @retval EFI_INVALID_PARAMETER  Code is NULL or This is foreign
  /// @retval EFI_NOT_STARTED        stopped
  static EFI_STATUS EFIAPI GetButtonCode(POINTER_DRIVER_PROTOCOL* This, UINT32* Code);
  /// @retval EFI_UNSUPPORTED        always (reserved entries)
  static EFI_STATUS EFIAPI Reserved(POINTER_DRIVER_PROTOCOL* This);
  /// @retval EFI_SUCCESS            the pass is counted
  /// @retval EFI_INVALID_PARAMETER  This is foreign
  static EFI_STATUS EFIAPI PassNotify(POINTER_DRIVER_PROTOCOL* This);

 private:
  ProtocolBinding<POINTER_DRIVER_PROTOCOL, PointerDriverService> Proto_{this};
  const PointerState& State_;
  int32_t PendingNotches_ = 0;
  bool LastWasNotch_ = false;
  uint64_t Passes_ = 0;
  uint64_t Refreshes_ = 0;
  bool Stopped_ = false;
  uint32_t PointerMode_ = 0;
  uint32_t CursorMode_ = 0;
  bool HaveArea_ = false;
  uint32_t AreaX_ = 0, AreaY_ = 0, AreaWidth_ = 0, AreaHeight_ = 0;
};

}  // namespace emu
