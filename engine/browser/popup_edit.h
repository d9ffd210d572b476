// The engine's pop-up edit: a framed text entry of a STRING or PASSWORD
// question, one line or wrapped over several, masked in password mode. The
// text never grows past the question's maximum; Escape puts back the text
// the edit started with; a password text is wiped when the edit is
// destroyed.
#pragma once

#include "engine/browser/popup_base.h"

constexpr CHAR16 kPopupEditMask = u'*';

struct POPUP_EDIT_OBJECT {
  POPUP_OBJECT Popup;
  UINT8 PasswordMode;
  CHAR16* BlankLine;  // owned: Width - 2 blanks
  UINT16 MaxLength;   // the question's maximum, in characters
  CHAR16* Text;       // owned: MaxLength + 1 characters
  CHAR16* Backup;     // owned: the text before the first change
  CHAR16 MaskChar;
};

struct POPUP_EDIT_METHODS {
  CONTROL_METHODS Control;
  EFI_STATUS (*SetPasswordMode)(CONTROL_OBJECT* Edit, BOOLEAN Password);
  // The text to start from (null: empty); cut to the maximum once known.
  EFI_STATUS (*SetText)(CONTROL_OBJECT* Edit, const CHAR16* Text);
};

extern const POPUP_EDIT_METHODS gPopupEditMethods;

// The cursor position the last Draw left for its caller.
extern UINTN gPopupEditCursorColumn;
extern UINTN gPopupEditCursorRow;

EFI_STATUS PopupEditCreate(CONTROL_OBJECT** Edit);
EFI_STATUS PopupEditSetPasswordMode(CONTROL_OBJECT* Edit, BOOLEAN Password);
EFI_STATUS PopupEditSetText(CONTROL_OBJECT* Edit, const CHAR16* Text);
// The number of characters of the text.
UINTN PopupEditLength(const POPUP_EDIT_OBJECT* Edit);

// The offsets of a STRING opcode the edit reads: the prompt and the
// maximum size.
constexpr UINTN kIfrStringLength = 16;
constexpr UINTN kIfrStringPromptOffset = 2;
constexpr UINTN kIfrStringMaxSizeOffset = 14;
constexpr UINT8 kIfrStringOpcode = 0x1C;
