// The engine's POST message boxes behind the POST manager's slots 4, 11,
// 14 and 15: a message box, a message box with custom buttons and hot
// keys, a progress box the caller opens, updates and closes, and a
// non-modal information box that may close itself on a timer. Each draws
// the engine's text-mode message box over the power-on screen.
#pragma once

#include "uefi/uefi_base.h"

// A key a POST box reports.
struct POST_HOT_KEY {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 ShiftState;
};
static_assert(sizeof(POST_HOT_KEY) == 8, "POST_HOT_KEY is 8 bytes");

// Type flags of ShowPostMessageBoxEx: bits 0-11 the colour class, bit 12
// clears the text screen first.
constexpr UINT32 POST_BOX_FLAG_CLEAR_SCREEN = 0x1000;
// Progress box actions.
constexpr UINT8 POST_PROGRESS_OPEN = 1;
constexpr UINT8 POST_PROGRESS_UPDATE = 2;
constexpr UINT8 POST_PROGRESS_CLOSE = 3;
// The most custom buttons a box has.
constexpr UINT16 kPostBoxMaxButtons = 4;

// A modal box of BoxType (the message box's type byte); the button chosen
// (0 the first, 1 Escape, 255 none) goes to *Button when given.
// @retval EFI_SUCCESS           The box ran.
// @retval EFI_INVALID_PARAMETER Title or Message is null.
// @retval EFI_OUT_OF_RESOURCES  No reader could be made.
EFI_STATUS ShowPostMessageBox(const CHAR16* Title, const CHAR16* Message, UINT8 BoxType, UINT8* Button);

// A modal box of BoxKind (0 none, 1 Ok, 2 Ok/Cancel, 3 Yes/No, 4 custom
// buttons, 5 progress) with an optional legend in its bottom border. With
// hot keys, a matching key ends it and is copied to *HotKey; without, a
// box of kind 0 ends at any key.
// @retval EFI_SUCCESS            The box ran.
// @retval EFI_NOT_READY          No console input.
// @retval EFI_INVALID_PARAMETER  A text, the button ids or the hot keys are missing.
// @retval EFI_UNSUPPORTED        Kind 4 with more than four buttons.
// @retval EFI_OUT_OF_RESOURCES   No box, no copy, no reader.
EFI_STATUS ShowPostMessageBoxEx(const CHAR16* Title, const CHAR16* Message, const CHAR16* Legend, UINT32 TypeFlags,
                                UINT8 BoxKind, const UINT16* ButtonIds, UINT16 ButtonCount,
                                const POST_HOT_KEY* HotKeys, UINT16 HotKeyCount, UINT8* Button, POST_HOT_KEY* HotKey);

// Opens (1), updates (2) or closes (3) a progress box; *BoxHandle holds the
// box between the calls. An update reads one key, which goes to *HotKey.
// Other actions do nothing.
// @retval EFI_SUCCESS            Done.
// @retval EFI_UNSUPPORTED        Update or close without a box of ours; no box could be made.
// @retval EFI_INVALID_PARAMETER  Open without a handle pointer or texts.
EFI_STATUS ShowPostProgressBox(UINT8 Action, const CHAR16* Title, const CHAR16* Message, const CHAR16* Legend,
                               UINTN Percent, VOID** BoxHandle, POST_HOT_KEY* HotKey);

// Shows the information box (replacing an earlier one). With Seconds not 0
// a timer event, returned in *TimerEvent, closes it after that time and
// puts back the screen under it; the event closes itself then.
// @retval EFI_SUCCESS            Shown (and the timer set).
// @retval EFI_INVALID_PARAMETER  A text is null, or Seconds without TimerEvent.
// @retval EFI_OUT_OF_RESOURCES   No box.
// @retval others                 The timer's error (the box stays).
EFI_STATUS ShowPostInfoBox(const CHAR16* Title, const CHAR16* Message, UINTN Seconds, EFI_EVENT* TimerEvent);

// TRUE while an information box is shown.
BOOLEAN PostInfoBoxShown();
