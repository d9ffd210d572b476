// The engine's POST popups behind the POST manager's slots 4, 11, 13, 14,
// 15 and 17: a message box, a message box with custom buttons and hot
// keys, a progress box the caller opens, updates and closes, a non-modal
// information box that may close itself on a timer, a menu whose items may
// carry callbacks, and a form of text-entry fields. They are drawn as the
// engine's text-mode popups over the power-on screen; their code is built
// on the popup objects of engine/browser/.
#pragma once

#include "engine/post/post_popup_records.h"
#include "uefi/hii/hii_types.h"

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

// The string id that turns a menu item into a hot-key-only one (kind 2).
constexpr EFI_STRING_ID kPostMenuHotKeyOnlyPrompt = 1;

// Runs a menu over the caller's items. *Selection is an index into Items
// both ways: the item highlighted first (the first normal row when that one
// cannot be chosen), and the item chosen. A chosen item with a callback
// runs it and keeps the menu open (rebuilt when the callback changed the
// items). An item whose prompt id is 1 gets kind 2 in the caller's array.
// @retval EFI_SUCCESS            An item without callback was chosen.
// @retval EFI_ABORTED            Escape (in a menu without kind-3 items), or
//                                the hot key of a kind-3 item.
// @retval EFI_INVALID_PARAMETER  No items or no selection pointer.
// @retval EFI_UNSUPPORTED        No item can be chosen.
// @retval EFI_OUT_OF_RESOURCES   No pool for the working copies or the reader.
EFI_STATUS ShowPostMenu(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Title, EFI_STRING_ID Help, POPUP_MENU_ITEM* Items,
                        UINT16 ItemCount, UINT16* Selection);
// Menus open now (a callback may open another).
extern UINTN gPostMenuNesting;

// Runs a form of text-entry fields titled Title (of HiiHandle). Up, Down,
// Tab, Home and End move between the fields, Enter moves on and accepts the
// form after the last field, Escape leaves it. A field never takes more than
// its maximum length nor a character its class refuses. Accepted texts are
// copied into the fields' buffers; password texts are wiped from the
// engine's copies when the form closes.
// @retval EFI_SUCCESS            Accepted.
// @retval EFI_ABORTED            Escaped (the buffers are left as they were).
// @retval EFI_UNSUPPORTED        No handle, no title, or a form larger than the screen.
// @retval EFI_INVALID_PARAMETER  A field without text buffer or maximum length.
// @retval EFI_OUT_OF_RESOURCES   No pool.
EFI_STATUS ShowPostEntryForm(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Title, POST_ENTRY_FIELD* Fields,
                             UINT16 FieldCount, POST_ENTRY_VALIDATE Validate);
