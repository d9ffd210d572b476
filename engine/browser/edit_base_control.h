// The edit base of the numeric control: a value shown and typed as text in
// place at the value column, with a backup for Escape; the numeric control
// adds the number's range, base and step.
#pragma once

#include "engine/browser/control_base.h"

struct EDIT_BASE_CONTROL {
  CONTROL_OBJECT Control;
  CHAR16* Text;    // owned: MaxChars + 1 characters
  CHAR16* Backup;  // owned: MaxChars + 1 characters
  UINT16 ValueColumn;
  UINT16 MaxChars;      // 4 for a 1-byte value, else 3 per byte
  UINT16 VisibleChars;  // the smaller of the maximum and width - value column - 2
  UINT8 PromptFocusedForeground;
  UINT8 PromptUnfocusedForeground;
  UINT8 FocusedValueForeground;
  UINT8 FocusedValueBackground;
  UINT8 EditingForeground;
  UINT8 UnfocusedValueForeground;
  UINT8 UnfocusedValueBackground;
  CHAR16 Mask;  // "*" over a PASSWORD opcode
  UINT16 HelpId;
};

extern const CONTROL_METHODS gEditBaseMethods;

EFI_STATUS EditBaseCreate(CONTROL_OBJECT** Control);
EFI_STATUS EditBaseDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt);
EFI_STATUS EditBaseInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record);
EFI_STATUS EditBaseDraw(CONTROL_OBJECT* Control);
EFI_STATUS EditBaseHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader);
EFI_STATUS EditBaseSetFocus(CONTROL_OBJECT* Control, BOOLEAN Focus);
// Puts the backup back and ends the edit.
VOID EditBaseRestore(EDIT_BASE_CONTROL* Control);
// Replaces the text (cut to the maximum).
VOID EditBaseSetText(EDIT_BASE_CONTROL* Control, const CHAR16* Text);
