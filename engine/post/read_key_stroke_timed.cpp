// The timed key read of the POST popups: see read_key_stroke_timed.h.
#include "engine/post/read_key_stroke_timed.h"

#include "engine/core/driver_globals.h"
#include "engine/core/firmware_support.h"

namespace {

constexpr UINTN kPollStepMicroseconds = 1000;

EFI_TPL CurrentTpl() {
  EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  return tpl;
}

// TRUE when a key is pending before the timer runs out. At a raised TPL the
// two events are polled: the timer is signalled by the platform's timer
// tick whatever the TPL.
EFI_STATUS WaitForKeyOrTimer(EFI_EVENT KeyEvent, EFI_EVENT Timer, BOOLEAN* KeyCame) {
  if (CurrentTpl() == TPL_APPLICATION) {
    EFI_EVENT events[2] = {KeyEvent, Timer};
    UINTN index = 0;
    EFI_STATUS status = gBS->WaitForEvent(2, events, &index);
    if (EFI_ERROR(status)) return status;
    *KeyCame = index == 0;
    return EFI_SUCCESS;
  }
  for (;;) {
    if (gBS->CheckEvent(KeyEvent) == EFI_SUCCESS) {
      *KeyCame = TRUE;
      return EFI_SUCCESS;
    }
    if (gBS->CheckEvent(Timer) == EFI_SUCCESS) {
      *KeyCame = FALSE;
      return EFI_SUCCESS;
    }
    gBS->Stall(kPollStepMicroseconds);
  }
}

}  // namespace

EFI_STATUS ReadKeyStrokeTimed(KEY_CODE_DATA* Key) {
  if (Key == nullptr) return EFI_INVALID_PARAMETER;
  if (gST == nullptr || gBS == nullptr) return EFI_NOT_READY;
  KEY_CODE_PROTOCOL* reader = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(gST->ConsoleInHandle, GuidPtr(gKeyCodeProtocolGuid), (VOID**)&reader);
  if (EFI_ERROR(status)) return status;
  if (reader == nullptr) return EFI_NOT_FOUND;
  BOOLEAN keyCame = TRUE;
  if (reader->WaitForKeyCode != nullptr) {
    EFI_EVENT timer = nullptr;
    status = CreateTimerEvent(&timer, nullptr, nullptr, TimerRelative, kKeyStrokeWaitUnits, TPL_CALLBACK);
    if (EFI_ERROR(status)) return status;
    status = WaitForKeyOrTimer(reader->WaitForKeyCode, timer, &keyCame);
    CloseEventAndClear(&timer);
    if (EFI_ERROR(status)) return status;
  }
  if (!keyCame) return EFI_NOT_READY;
  KEY_CODE_DATA first = {};
  status = reader->ReadKeyCode(reader, &first);
  if (!EFI_ERROR(status) && IsShiftOnlyKeyCode(first)) status = EFI_NOT_READY;
  // Type-ahead is dropped, up to a shift key alone: the popups act on one
  // stroke at a time.
  KEY_CODE_DATA dropped = {};
  while (!EFI_ERROR(reader->ReadKeyCode(reader, &dropped)) && !IsShiftOnlyKeyCode(dropped)) {
  }
  if (!EFI_ERROR(status)) *Key = first;
  return status;
}
