// CPointerDevice: one read of position and button code from the platform's
// pointer driver, reported only when something changed.
#include "gui/runtime/app/pointer_device.h"

#include "engine/core/cxx_runtime.h"

namespace {

// The one flag of a button code; an unknown code sets none.
VOID SetButtonFlag(UINT32 Code, POINTER_STATE* State) {
  // The code is compared as a whole value and not as a bit mask, so two buttons are never reported
  // together. Assigning all five flags also clears what an earlier read left in the same state.
  State->Left = Code == kPointerButtonLeft;
  State->Right = Code == kPointerButtonRight;
  State->Third = Code == kPointerButtonThird;
  State->WheelUp = Code == kPointerButtonWheelUp;
  State->WheelDown = Code == kPointerButtonWheelDown;
}

}  // namespace

EFI_STATUS CPointerDevice::GetState(POINTER_STATE* State) {
  if (State == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Refresh is left out of this check because a driver may lack it; it is tested separately before
  // use.
  if (Protocol == nullptr || Protocol->GetPosition == nullptr || Protocol->GetButtonCode == nullptr) {
    return EFI_NOT_STARTED;
  }
  UINT32 X = 0;
  UINT32 Y = 0;
  UINT32 Z = 0;
  UINT32 Code = 0;
  if (Protocol->Refresh != nullptr) {
    Protocol->Refresh(Protocol);
  }
  EFI_STATUS Status = Protocol->GetPosition(Protocol, &X, &Y, &Z);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Nothing is stored until both reads have worked, so a failure here leaves *State and the last
  // values untouched and the next read compares against the same baseline.
  Status = Protocol->GetButtonCode(Protocol, &Code);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // HaveLast makes the first read count as a change: a pointer at (0,0) with code 0 would
  // otherwise equal the initial fields and go unreported. Z is read but not compared.
  if (HaveLast && X == LastX && Y == LastY && Code == LastButtonCode) {
    return EFI_NOT_READY;
  }
  HaveLast = TRUE;
  LastX = X;
  LastY = Y;
  LastButtonCode = Code;
  State->X = X;
  State->Y = Y;
  SetButtonFlag(Code, State);
  return EFI_SUCCESS;
}

EFI_STATUS CPointerDevice::Enable(UINT32 Width, UINT32 Height) {
  if (Protocol == nullptr || Protocol->GetPosition == nullptr || Protocol->GetButtonCode == nullptr) {
    return EFI_NOT_STARTED;
  }
  ScreenWidth = Width;
  ScreenHeight = Height;
  if (Protocol->Refresh != nullptr) {
    Protocol->Refresh(Protocol);
  }
  UINT32 X = 0;
  UINT32 Y = 0;
  UINT32 Code = 0;
  EFI_STATUS Status = Protocol->GetPosition(Protocol, &X, &Y, nullptr);
  if (!EFI_ERROR(Status)) {
    Status = Protocol->GetButtonCode(Protocol, &Code);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // With the baseline set here, a pointer that rests at (50,60) during Enable gives EFI_NOT_READY
  // from GetState until it moves or its button code changes.
  HaveLast = TRUE;
  LastX = X;
  LastY = Y;
  LastButtonCode = Code;
  return EFI_SUCCESS;
}

EFI_STATUS CPointerDevice::Open(CPointerDevice** Device) {
  if (Device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VOID* Interface = nullptr;
  if (gBS == nullptr || EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPointerDriverProtocolGuid), nullptr, &Interface)) ||
      Interface == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The device borrows the protocol interface and does not free it, so the interface can be used
  // with another device after this one is deleted.
  CPointerDevice* Made = new CPointerDevice(static_cast<POINTER_DRIVER_PROTOCOL*>(Interface));
  if (Made == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Device = Made;
  return EFI_SUCCESS;
}
