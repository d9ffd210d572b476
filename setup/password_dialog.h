// The password dialog of the graphical setup: the current password (when
// one must be given), the new one and its confirmation, checked on "Ok"
// against the question's stored value and bounds, then stored (encoded
// when the question's storage is). The texts live only while the dialog
// is open: each check wipes and frees them, and nothing here draws or
// reports a password.
#pragma once

#include "engine/forms/control_record.h"
#include "setup/setup_node.h"

// The three texts of the dialog.
enum : UINT8 {
  kPasswordTextCurrent = 0,
  kPasswordTextNew = 1,
  kPasswordTextConfirm = 2,
  kPasswordTextCount = 3,
};

// Results of PasswordDialogCheck.
enum : UINTN {
  kPasswordCheckStored = 1,        // the new password is stored
  kPasswordCheckClear = 2,         // the current one was right, both new ones empty
  kPasswordCheckInvalid = 3,       // a length out of bounds, or no match
  kPasswordCheckWrongCurrent = 4,  // the current one is not the stored one
};

// The backspace code of a key event: removes the last character.
constexpr UINT8 kPasswordKeyBackspace = 12;

struct PASSWORD_DIALOG_STATE {
  CONTROL_RECORD* Question;              // the bound question (not owned)
  CHAR16* Texts[kPasswordTextCount];     // pool, Capacity + 1 characters; null until typed
  UINTN Lengths[kPasswordTextCount];     // characters
  UINTN Capacity;                        // the question's maximum, in characters
  BOOLEAN CurrentRequired;               // a current password must be given
  BOOLEAN ClearVerified;                 // the last check verified the current one for a clear
};
extern PASSWORD_DIALOG_STATE gPasswordDialog;

// Whether Item holds a password question (an engine item of a PASSWORD
// opcode).
BOOLEAN PasswordQuestionItem(const SETUP_NODE_ITEM* Item);

// Whether the stored value of Item's question starts with a non-zero
// character (FALSE for an item without a password question).
BOOLEAN PasswordIsSet(const SETUP_NODE_ITEM* Item);

// Binds Item's password question to the dialog: the texts emptied, and
// whether the current password must be given decided (a drive password:
// when the drive asks for one; any other: when one is set).
// @retval EFI_INVALID_PARAMETER Item holds no password question with a
//                               maximum length.
EFI_STATUS PasswordDialogBind(SETUP_NODE_ITEM* Item);

// A key typed into one of the texts: Code kPasswordKeyBackspace removes the
// last character, any other code appends Char (nothing past the maximum,
// nothing into the current text when none is required).
VOID PasswordDialogKey(UINT8 Text, UINT8 Code, CHAR16 Char);

// Runs the check of the bound question and returns its result (or
// EFI_OUT_OF_RESOURCES); the texts are wiped and freed afterwards.
UINTN PasswordDialogCheck();

// Wipes and frees the three texts.
VOID ClearPasswordTexts();

// The clear that "Clear Old Password. Continue?" confirmed: an empty value
// of the question's width is stored, only after a check verified the
// current password.
// @retval EFI_ACCESS_DENIED No verified clear is pending.
EFI_STATUS PasswordDialogClearConfirmed();
