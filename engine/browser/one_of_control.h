// The one-of and checkbox controls of a text-mode page (one table) and the
// ordered list built on them: the question's prompt and its chosen option
// as "[Option]"; Enter opens a pop-up list of the options, "+" and "-" step
// through them and write at once. A stored value that matches no option is
// repaired: the standard default's option, else the smallest, is shown and
// written. The ordered list shows its options in the stored order and
// reorders them in its list with "+" and "-"; its value never holds more
// entries than the question's containers, nor more bytes than its
// variable.
#pragma once

#include "engine/browser/control_base.h"

struct ONE_OF_CONTROL {
  CONTROL_OBJECT Control;
  UINT16 PromptId;
  UINT8 PromptFocusedForeground;
  UINT8 PromptUnfocusedForeground;
  UINT16 ValueColumn;
  UINT8 FocusedValueForeground;
  UINT8 FocusedValueBackground;
  UINT8 ValueForeground;
  UINT8 CellBackground;   // colour-scheme entry 1
  CONTROL_OBJECT* OpenList;  // the pop-up list while it is open
  UINT8 ListClosed;          // set by the list's callback
  UINT8 ListChose;           // 1 when it closed with Enter
  UINT16 ListChoice;
  UINT64 HiiHandle;
  UINT16 Selected;
  UINT16 OptionCount;
  UINT16 CallbackFlag;
  UINT16 QuestionId;
  UINT16* OptionPrompts;  // owned
  UINT64* OptionValues;   // owned
  UINT8 RefreshCounter;
  UINT16 HelpId;
};

extern const CONTROL_METHODS gOneOfControlMethods;        // one-of and checkbox
extern const CONTROL_METHODS gOrderedListControlMethods;

// The ORDERED_LIST opcode's container count.
constexpr UINTN kIfrOrderedListMaxContainersOffset = 13;

// Reads the options again and picks the one the stored value names,
// repairing a value that names none (see above).
EFI_STATUS OneOfSelectCurrent(ONE_OF_CONTROL* Control);
// The shared slots the ordered list reuses.
EFI_STATUS OneOfCreate(CONTROL_OBJECT** Control);
EFI_STATUS OneOfDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt);
EFI_STATUS OneOfInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record);
// Draws the prompt and "[Text]" with Text cut to Columns (with "..." when
// wider than Limit); EFI_UNSUPPORTED when hidden, 3 when grayed.
EFI_STATUS OneOfDrawRow(ONE_OF_CONTROL* Control, UINT16 OptionIndex, UINTN Columns, UINTN Limit);
// Reloads the option arrays (released first).
EFI_STATUS OneOfReadOptions(ONE_OF_CONTROL* Control);
// Opens the pop-up list of the options with Selected chosen (null without
// pool).
CONTROL_OBJECT* OneOfOpenList(ONE_OF_CONTROL* Control);
// Closes an open list.
VOID OneOfCloseList(ONE_OF_CONTROL* Control);
// One timer action of the refresh countdown (shared by both).
EFI_STATUS OneOfRefreshTick(ONE_OF_CONTROL* Control);
