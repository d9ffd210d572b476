// The action reader: keys through the timed key read of the POST popups,
// ticks from a periodic 100 ms timer.
#include "engine/browser/action_reader.h"

#include "engine/core/engine_hooks.h"
#include "engine/core/firmware_support.h"
#include "engine/core/pool_memory.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/read_key_stroke_timed.h"

// Merges key strokes and timer ticks into a single pending action, which must be cleared before
// another is produced. The timer callback only raises a counter in the reader; the next poll turns
// that count into one timer action and reads the keyboard only when no tick is waiting. Pointer
// actions are translated here but not produced.
ACTION_READER* gPopupActionReader = nullptr;

namespace {

constexpr UINT64 kTickPeriod = 1000000;  // 100 ms in 100 ns units

VOID EFIAPI CountTick(EFI_EVENT, VOID* Context) {
  ACTION_READER* reader = (ACTION_READER*)Context;
  reader->TickCount = reader->TickCount + 1;
}

}  // namespace

EFI_STATUS ActionReaderCreate(ACTION_READER** Reader) {
  if (Reader == nullptr) return EFI_INVALID_PARAMETER;
  // The caller's pointer must be null or a valid reader. An existing reader is reused with its
  // pending action and tick count intact.
  if (*Reader == nullptr) {
    *Reader = (ACTION_READER*)PoolAllocZeroed(sizeof(ACTION_READER));
    if (*Reader == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  (*Reader)->Methods = &gActionReaderMethods;
  // Without this check, a second call on the same reader would start another timer and overwrite
  // the first event's handle.
  if ((*Reader)->TimerEvent == nullptr)
    CreateTimerEvent(&(*Reader)->TimerEvent, CountTick, *Reader, TimerPeriodic, kTickPeriod, TPL_CALLBACK);
  return EFI_SUCCESS;
}

EFI_STATUS ActionReaderDestroy(ACTION_READER* Reader, BOOLEAN FreeIt) {
  if (Reader == nullptr) return EFI_SUCCESS;
  // The callback writes into the reader, so the timer is closed before the memory can be freed.
  CloseEventAndClear(&Reader->TimerEvent);
  if (FreeIt) PoolFree(Reader);
  return EFI_SUCCESS;
}

EFI_STATUS ActionReaderGetAction(ACTION_READER* Reader) {
  if (Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Reader->Action.Kind != ACTION_KIND_NONE) return EFI_SUCCESS;
  UINT32 ticks = Reader->TickCount;
  if (ticks != 0) {
    Reader->TickCount = 0;
    Reader->Action.Kind = ACTION_KIND_TIMER;
    // Ticks fills only 4 of the 20 data bytes; zeroing first leaves no remains of an earlier
    // action in the rest.
    MemZero(&Reader->Action.Data, sizeof(Reader->Action.Data));
    Reader->Action.Data.Ticks = ticks;
    return EFI_SUCCESS;
  }
  KEY_CODE_DATA key = {};
  // Every read failure is reported as EFI_UNSUPPORTED, so callers cannot tell an idle keyboard
  // from a failed read.
  if (EFI_ERROR(ReadKeyStrokeTimed(&key))) return EFI_UNSUPPORTED;
  Reader->Action.Kind = ACTION_KIND_KEY;
  Reader->Action.Data.Key = key;
  return EFI_SUCCESS;
}

EFI_STATUS ActionReaderClearAction(ACTION_READER* Reader) {
  if (Reader == nullptr) return EFI_INVALID_PARAMETER;
  MemZero(&Reader->Action, sizeof(Reader->Action));
  return EFI_SUCCESS;
}

UINT32 ActionReaderKeyCode(const ACTION_READER* Reader) {
  if (Reader == nullptr || Reader->Action.Kind != ACTION_KIND_KEY) return 0;
  static_assert(sizeof(HOOK_KEY_RECORD) == sizeof(KEY_CODE_DATA), "the key record is the key-code record");
  HOOK_KEY_RECORD record;
  // The hook works on a local copy, which leaves the pending action of the const reader unchanged.
  MemCopy(&record, &Reader->Action.Data.Key, sizeof(record));
  return CallKeyHook(&record);
}

UINT32 ActionReaderClickCode(ACTION_READER* Reader) {
  if (Reader == nullptr || Reader->Action.Kind != ACTION_KIND_POINTER) return 0;
  // Unlike the key path, this hands the hook the address of the reader's own field, not a copy.
  return CallClickActionHook(&Reader->Action.Data.Pointer.ClickKind);
}

BOOLEAN ActionKeyIsHotKey(const KEY_CODE_DATA& Key, UINT16 ScanCode, UINT16 UnicodeChar, UINT32 ShiftState) {
  return Key.Key.ScanCode == ScanCode && Key.Key.UnicodeChar == UnicodeChar &&
         KeyShiftStateMatch(Key.KeyShiftState, ShiftState);
}

VOID ActionReaderRelease(ACTION_READER** Reader) {
  if (Reader == nullptr || *Reader == nullptr) return;
  ActionReaderDestroy(*Reader, TRUE);
  *Reader = nullptr;
}

const ACTION_READER_METHODS gActionReaderMethods = {
    ActionReaderCreate,
    ActionReaderDestroy,
    ActionReaderGetAction,
    ActionReaderClearAction,
};
