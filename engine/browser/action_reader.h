// ACTION_READER: the engine's text-mode input object. It turns the
// console's key strokes and a 100 ms tick into one pending action at a
// time (ACTION_DATA), which a control's HandleAction consumes; the reader
// the popups use when no text-mode application exists is
// gPopupActionReader.
#pragma once

#include "uefi/protocol/key_code.h"
#include "uefi/uefi_base.h"

constexpr UINT16 ACTION_KIND_NONE = 0;
constexpr UINT16 ACTION_KIND_KEY = 1;
constexpr UINT16 ACTION_KIND_TIMER = 2;
constexpr UINT16 ACTION_KIND_POINTER = 3;

struct ACTION_POINTER_DATA {
  UINT32 Row;
  UINT32 Column;
  UINT32 ClickKind;
};

// The action kind and its 20 data bytes.
struct ACTION_DATA {
  UINT16 Kind;
  union {
    KEY_CODE_DATA Key;  // kind 1: the key record of the key-code reader
    UINT32 Ticks;       // kind 2: elapsed 100 ms ticks
    ACTION_POINTER_DATA Pointer;  // kind 3
    UINT8 Bytes[20];
  } Data;
};

struct ACTION_READER;

struct ACTION_READER_METHODS {
  EFI_STATUS (*Create)(ACTION_READER** Reader);
  EFI_STATUS (*Destroy)(ACTION_READER* Reader, BOOLEAN FreeIt);
  EFI_STATUS (*GetAction)(ACTION_READER* Reader);
  EFI_STATUS (*ClearAction)(ACTION_READER* Reader);
};

struct ACTION_READER {
  const ACTION_READER_METHODS* Methods;
  ACTION_DATA Action;
  volatile UINT32 TickCount;  // the timer notification adds 1 every 100 ms
  EFI_EVENT TimerEvent;
};

extern const ACTION_READER_METHODS gActionReaderMethods;

// The reader of the standalone popups; null while none runs.
extern ACTION_READER* gPopupActionReader;

// Allocates the reader zero-filled when *Reader is null, installs its table
// and starts the 100 ms tick timer (a timer that cannot start is no error).
// @retval EFI_INVALID_PARAMETER  Reader is null.
// @retval EFI_OUT_OF_RESOURCES   No pool.
EFI_STATUS ActionReaderCreate(ACTION_READER** Reader);
// Closes the timer; frees the reader when FreeIt. A null reader is accepted.
EFI_STATUS ActionReaderDestroy(ACTION_READER* Reader, BOOLEAN FreeIt);
// A pending action stays pending (success). Otherwise the ticks since the
// last read become one timer action, else a key stroke read within 50 ms
// becomes a key action.
// @retval EFI_SUCCESS      An action is pending.
// @retval EFI_UNSUPPORTED  No action, tick or key.
EFI_STATUS ActionReaderGetAction(ACTION_READER* Reader);
// Zeroes the kind and the data.
EFI_STATUS ActionReaderClearAction(ACTION_READER* Reader);

// The action code of the pending key action (CallKeyHook on its key
// record); ACTION_NONE (0) when no key action is pending.
UINT32 ActionReaderKeyCode(const ACTION_READER* Reader);
// The action code of the pending pointer action (CallClickActionHook);
// 0 when none is pending.
UINT32 ActionReaderClickCode(ACTION_READER* Reader);

// TRUE when Key is the hot key (ScanCode, UnicodeChar, ShiftState): the
// same scan code and character and a shift state that matches it
// (KeyShiftStateMatch).
BOOLEAN ActionKeyIsHotKey(const KEY_CODE_DATA& Key, UINT16 ScanCode, UINT16 UnicodeChar, UINT32 ShiftState);

// Destroys *Reader (freeing it) and clears the pointer.
VOID ActionReaderRelease(ACTION_READER** Reader);
