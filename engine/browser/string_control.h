// The string control of a text-mode page: the question's prompt and its
// stored text; Enter opens a pop-up edit that never takes more characters
// than the question's maximum, and a text shorter than the minimum or
// longer than the maximum is refused with "Invalid Input Range".
#pragma once

#include "engine/browser/control_base.h"
#include "engine/browser/text_control_family.h"

struct STRING_CONTROL {
  CONTROL_OBJECT Control;
  UINT8 PromptFocusedForeground;
  UINT8 PromptUnfocusedForeground;
  QUESTION_COLOURS Colours;
  CHAR16* Text;   // owned: MaxLength + 1 characters
  CHAR16* Spare;  // owned: MaxLength + 1 characters
  UINT16 ValueColumn;
  UINT16 MaxLength;      // the question's storage width / 2
  UINT16 VisibleLength;  // the smaller of the maximum and width - value column - 2
  UINT8 RefreshCounter;
  UINT16 HelpId;
};

extern const CONTROL_METHODS gStringControlMethods;
