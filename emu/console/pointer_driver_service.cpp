// The platform's pointer driver: see pointer_driver_service.h.
#include "emu/console/pointer_driver_service.h"

#include <algorithm>

#include "emu/core/core.h"

namespace emu {

// Answers a driver's pointer calls from a PointerState and from wheel notches that Scroll adds up.
// The constructor fills the protocol table with static functions. Apart from IsBusy and Reserved,
// these find their service through Proto_ and return EFI_INVALID_PARAMETER when This is not its
// protocol. Stop makes GetPosition and GetButtonCode return EFI_NOT_STARTED until Resume is
// called. Area, mode, stop, suspend and resume calls also go to the recorder, while the reads and
// the counted calls do not.
PointerDriverService::PointerDriverService(const PointerState& state) : State_(state) {
  POINTER_DRIVER_PROTOCOL& p = Proto_.Proto;
  p.Reset = Reset;
  p.Refresh = Refresh;
  p.SetArea = SetArea;
  p.Resume = Resume;
  p.Suspend = Suspend;
  // The reserved slots get a function that returns an error, so a driver calling one gets a status
  // instead of jumping through a null pointer.
  p.Reserved5 = Reserved;
  p.GetPosition = GetPosition;
  p.Reserved7 = Reserved;
  p.SetPointerMode = SetPointerMode;
  p.GetButtonCode = GetButtonCode;
  for (POINTER_DRIVER_RESERVED& entry : p.Reserved10) entry = Reserved;
  p.Stop = Stop;
  for (POINTER_DRIVER_RESERVED& entry : p.Reserved13) entry = Reserved;
  p.SetCursorMode = SetCursorMode;
  for (POINTER_DRIVER_RESERVED& entry : p.Reserved17) entry = Reserved;
  p.IsBusy = IsBusy;
  p.PassNotify = PassNotify;
}

// Negative notches are up and positive ones down, so opposite turns cancel out before they are
// read.
void PointerDriverService::Scroll(int32_t dz) {
  // Added in 64 bits because a large dz could overflow int32_t before the clamp; the clamped sum
  // fits again.
  int64_t sum = (int64_t)PendingNotches_ + dz;
  PendingNotches_ = (int32_t)std::clamp<int64_t>(sum, -kMaxPendingNotches, kMaxPendingNotches);
}

EFI_STATUS EFIAPI PointerDriverService::Reset(POINTER_DRIVER_PROTOCOL* This) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // Only the wheel state is cleared. The area, the modes and a previous Stop stay in force.
  self->PendingNotches_ = 0;
  self->LastWasNotch_ = false;
  return EFI_SUCCESS;
}

namespace {

// Called after the arguments have been accepted, so refused calls leave no event. Calls without an
// argument record the value 0.
void RecordCall(const char* call, uint64_t value = 0) {
  CurrentCore().GetRecorder().Event("pointer_driver", {{"call", call}, {"value", value}});
}

}  // namespace

EFI_STATUS EFIAPI PointerDriverService::Refresh(POINTER_DRIVER_PROTOCOL* This) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // Counted and not recorded.
  ++self->Refreshes_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::SetArea(POINTER_DRIVER_PROTOCOL* This, UINT32 X, UINT32 Y, UINT32 Width,
                                                UINT32 Height) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  // An empty area is refused because GetPosition clamps to X + Width - 1, which would lie below X
  // for a zero width.
  if (!self || Width == 0 || Height == 0) return EFI_INVALID_PARAMETER;
  self->HaveArea_ = true;
  self->AreaX_ = X;
  self->AreaY_ = Y;
  self->AreaWidth_ = Width;
  self->AreaHeight_ = Height;
  // Packs the size into one value, width in the upper half: 800 x 600 becomes 0x32000000258. The
  // position is not recorded.
  RecordCall("set_area", (uint64_t)Width << 32 | Height);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::Resume(POINTER_DRIVER_PROTOCOL* This) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  self->Stopped_ = false;
  RecordCall("resume");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::Suspend(POINTER_DRIVER_PROTOCOL* This) {
  CurrentCore().Tick();
  if (!decltype(Proto_)::From(This)) return EFI_INVALID_PARAMETER;
  // Leaves Stopped_ alone, so position and button reads go on as before; Stop is the call that
  // halts them.
  RecordCall("suspend");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::Stop(POINTER_DRIVER_PROTOCOL* This) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  self->Stopped_ = true;
  RecordCall("stop");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::GetPosition(POINTER_DRIVER_PROTOCOL* This, UINT32* X, UINT32* Y, UINT32* Z) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  // X and Y are required, while Z may be null.
  if (!self || !X || !Y) return EFI_INVALID_PARAMETER;
  if (self->Stopped_) return EFI_NOT_STARTED;
  // The state's coordinates are signed, the protocol's unsigned: a negative one becomes 0 instead
  // of a huge number.
  int64_t x = std::max<int32_t>(self->State_.X, 0);
  int64_t y = std::max<int32_t>(self->State_.Y, 0);
  if (self->HaveArea_) {
    // With X 100 and Width 50 the result stays within 100 to 149. The upper bound is computed in
    // 64 bits so that X + Width cannot wrap.
    x = std::clamp<int64_t>(x, self->AreaX_, (int64_t)self->AreaX_ + self->AreaWidth_ - 1);
    y = std::clamp<int64_t>(y, self->AreaY_, (int64_t)self->AreaY_ + self->AreaHeight_ - 1);
  }
  *X = (UINT32)x;
  *Y = (UINT32)y;
  // Wheel movement is reported by GetButtonCode and not here.
  if (Z) *Z = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::SetPointerMode(POINTER_DRIVER_PROTOCOL* This, UINT32 Mode) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // Stored as given, with no range check.
  self->PointerMode_ = Mode;
  RecordCall("pointer_mode", Mode);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PointerDriverService::SetCursorMode(POINTER_DRIVER_PROTOCOL* This, UINT32 Mode) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  self->CursorMode_ = Mode;
  RecordCall("cursor_mode", Mode);
  return EFI_SUCCESS;
}

// Ignores its argument and does not look up the service.
UINT8 EFIAPI PointerDriverService::IsBusy(VOID* PointerDevice) { return 0; }

// A notch is never reported by two reads in a row, so a reader that only
// reports changes sees every notch.
EFI_STATUS EFIAPI PointerDriverService::GetButtonCode(POINTER_DRIVER_PROTOCOL* This, UINT32* Code) {
  CurrentCore().Tick();
  PointerDriverService* self = decltype(Proto_)::From(This);
  if (!self || !Code) return EFI_INVALID_PARAMETER;
  if (self->Stopped_) return EFI_NOT_STARTED;
  // With two notches up pending and no button held, successive reads give wheel up, none, wheel
  // up, none. The read in between reports the buttons and clears LastWasNotch_, which lets the
  // next notch through.
  if (!self->LastWasNotch_ && self->PendingNotches_ != 0) {
    bool up = self->PendingNotches_ < 0;
    // Moves the count one step towards zero, whichever its sign.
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
  // Only counts the call, as Refresh does with its own counter.
  ++self->Passes_;
  return EFI_SUCCESS;
}

}  // namespace emu
