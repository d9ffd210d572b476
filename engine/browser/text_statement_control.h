// The text control of a text-mode page: a TEXT statement's prompt and its
// second text beside it at the value column, in dark grey; it takes no
// focus and only counts its refresh down.
#pragma once

#include "engine/browser/control_base.h"

struct TEXT_STATEMENT_CONTROL {
  CONTROL_OBJECT Control;
  CHAR16* Prompt;  // owned
  CHAR16* Second;  // owned
  UINT16 ValueColumn;
  UINT8 RefreshCounter;
};

struct TEXT_STATEMENT_METHODS {
  CONTROL_METHODS Control;
  // Replaces either text with a copy when it is given.
  EFI_STATUS (*SetTexts)(CONTROL_OBJECT* Control, const CHAR16* Prompt, const CHAR16* Second);
};

extern const TEXT_STATEMENT_METHODS gTextStatementMethods;

// The TEXT opcode's prompt and second text.
constexpr UINTN kIfrTextPromptOffset = 2;
constexpr UINTN kIfrTextSecondOffset = 6;
