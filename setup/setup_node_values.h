// What a node shows: the display text (or value bytes) of an item, the
// value record handed to its widget, the item's condition class, the
// option vector of a one-of question with the repair of a current value
// that is none of its options, and the date and time edited by the date
// and time dialog.
#pragma once

#include "setup/setup_node.h"
#include "uefi/runtime_services.h"

struct CONTROL_RECORD;

// The EFI_TIME the date and time dialog edits; its fields' texts, bounds
// and clamps read and write it.
extern EFI_TIME gSetupEditedTime;

// The text of items of ItemKind 0x1001F (the edit box's field): the caller's
// buffer while an edit box is open, else null (an empty text).
extern const CHAR16* gSetupGlobalText;

// Days of Month in Year (1 to 12; 0 for another month): February has 29
// days in a year divisible by 4 and either by 400 or not by 100.
UINT8 SetupDaysInMonth(UINT16 Year, UINT8 Month);

// The engine control of an item: Data of an engine item (Origin 0x1000);
// null for any other item.
CONTROL_RECORD* SetupItemControl(const SETUP_NODE_ITEM* Item);

// The prompt string id of a control: a subtitle's title, a text
// statement's own prompt, otherwise the question's prompt; 0 for none.
UINT16 SetupControlPromptToken(CONTROL_RECORD* Control);

// The item's condition class (0 normal, 1 grayed out, 2 hidden).
VOID SetupItemConditionClass(UINT8* Class, SETUP_NODE_ITEM* Item);

// Rebuilds Item->Options from the one-of question of its control (option
// string ids and values in IFR order, the question's HII handle).
// @retval EFI_SUCCESS           Item->Options is the new vector
// @retval EFI_INVALID_PARAMETER the item has no control
// @retval others                the options could not be read (the old
//                               vector stays)
EFI_STATUS SetupItemLoadOptions(SETUP_NODE_ITEM* Item);

// The index of the one-of question's current value among Item->Options.
// A value that is none of them is repaired: to the standard default when
// that is an option, else to the option of the smallest value, and the
// repaired value is written into the current values (with the question's
// own width). BootOrder and DriverOrder (variables 7 and 23) show index 0
// without a repair; the deletion lists (variables 9 and 25) always show 0.
// FALSE when the value cannot be read or there are no options.
BOOLEAN SetupOneOfCurrentIndex(SETUP_NODE_ITEM* Item, UINT64* Index);

/**
  The display text of Item, or its value bytes, in a new pool buffer whose
  length in bytes (the terminator of a text included) goes to *Length.
  Null (and *Length 0) when the item has no text.
**/
VOID SetupNodeComputeText(SETUP_NODE_ITEM* Item, VOID** Buffer, UINT32* Length);

// The value record of the node's item by its ValueSource (a new pool
// record the widget will own), or null when the node has none.
VOID* SetupNodeComputeValue(SETUP_NODE* Node);

// Frees a value record made by SetupNodeComputeValue (for callers that
// could not give it to a widget).
VOID SetupFreeValueRecord(VOID* Record);
