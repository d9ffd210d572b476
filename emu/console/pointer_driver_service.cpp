// The platform's pointer driver: see pointer_driver_service.h.
#include "emu/console/pointer_driver_service.h"

#include <algorithm>

#include "emu/core/core.h"

namespace emu {

PointerDriverService::PointerDriverService(const PointerState& state) : State_(state) {
  Proto_.Proto.Reset = Reset;
  Proto_.Proto.GetPosition = GetPosition;
  Proto_.Proto.GetButtonCode = GetButtonCode;
  for (POINTER_DRIVER_RESERVED& entry : Proto_.Proto.Reserved) entry = Reserved;
  Proto_.Proto.PassNotify = PassNotify;
}

void PointerDriverService::Scroll(int32_t dz) {
  int64_t sum = (int64_t)PendingNotches_ + dz;
  PendingNotches_ = (int32_t)std::clamp<int64_t>(sum, -kMaxPendingNotches, kMaxPendingNotches);
}

EFI_STATUS EFIAPI PointerDriverService::Reset(POINTER_DRIVER_PROTOCOL* This) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  self->PendingNotches_ = 0;
  self->LastWasNotch_ = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::GetPosition(POINTER_DRIVER_PROTOCOL* This, UINT32* X, UINT32* Y) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self || !X || !Y) return EFI_INVALID_PARAMETER;
  *X = (UINT32)std::max<int32_t>(self->State_.X, 0);
  *Y = (UINT32)std::max<int32_t>(self->State_.Y, 0);
  return EFI_SUCCESS;
}

// A notch is never reported by two reads in a row, so a reader that only
// reports changes sees every notch.
EFI_STATUS EFIAPI PointerDriverService::GetButtonCode(POINTER_DRIVER_PROTOCOL* This, UINT32* Code) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self || !Code) return EFI_INVALID_PARAMETER;
  if (!self->LastWasNotch_ && self->PendingNotches_ != 0) {
    bool up = self->PendingNotches_ < 0;
    self->PendingNotches_ += up ? 1 : -1;
    self->LastWasNotch_ = true;
    *Code = up ? kPointerButtonWheelUp : kPointerButtonWheelDown;
    return EFI_SUCCESS;
  }
  self->LastWasNotch_ = false;
  *Code = self->State_.LeftButton ? kPointerButtonLeft : self->State_.RightButton ? kPointerButtonRight : kPointerButtonNone;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::Reserved(POINTER_DRIVER_PROTOCOL* This) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI PointerDriverService::PassNotify(POINTER_DRIVER_PROTOCOL* This) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  ++self->Passes_;
  return EFI_SUCCESS;
}

}  // namespace emu
