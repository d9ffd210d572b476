// The action reader of a standalone popup: gPopupActionReader, made for the
// popup when no text-mode application exists and no outer popup made one
// already, and released by the one that made it; and the draw-and-read
// pass the popups' modal loops share.
#pragma once

#include "engine/browser/action_reader.h"

struct CONTROL_OBJECT;

// Makes gPopupActionReader when there is none (*Made tells whether this
// call made it).
// @retval EFI_SUCCESS           A reader is there.
// @retval EFI_OUT_OF_RESOURCES  None could be made.
EFI_STATUS PopupReaderAcquire(BOOLEAN* Made);
// Releases and clears gPopupActionReader when Made.
VOID PopupReaderRelease(BOOLEAN Made);
// TRUE when the console-input handle has the key-code reader the popups
// read their keys from.
BOOLEAN PopupKeyInputPresent();
// One pass of a popup's modal loop: a pending action is cleared, Popup is
// drawn and the screen flushed, then one action is read. TRUE when an
// action came for the popup to handle.
BOOLEAN PopupDrawAndRead(CONTROL_OBJECT* Popup, ACTION_READER* Reader);
