// The action reader of a standalone popup: gPopupActionReader, made for the
// popup when no text-mode application exists and no outer popup made one
// already, and released by the one that made it.
#pragma once

#include "engine/browser/action_reader.h"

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
