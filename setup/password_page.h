// The password dialog's page: "Enter Password" over the current page, the
// current password (disabled when none is needed), the new one and its
// confirmation in masked edit boxes, "Ok" and "Cancel". The edit rows are
// the password question's value nodes while the dialog is open; the typed
// keys reach the dialog's texts (password_dialog.h) through the node
// events. "Ok" runs the check: a stored password closes the dialog, the
// other results open a message box whose buttons (action codes 18 and 19)
// clear the password, reopen the dialog or close it. Every way out wipes
// the texts and drops the page's widgets (and their edit buffers).
#pragma once

#include "setup/setup_node.h"

// Rows of the password page.
enum : UINT32 {
  kPasswordRowRoot = 24,
  kPasswordRowTitle = 27,
  kPasswordRowList = 28,
  kPasswordRowCurrentLine = 29,
  kPasswordRowCurrentPrompt = 30,
  kPasswordRowCurrent = 31,
  kPasswordRowNewLine = 32,
  kPasswordRowNewPrompt = 33,
  kPasswordRowNew = 34,
  kPasswordRowConfirmLine = 35,
  kPasswordRowConfirmPrompt = 36,
  kPasswordRowConfirm = 37,
  kPasswordRowOk = 38,
  kPasswordRowCancel = 39,
};

// The page's root (null until built) and the question the dialog was last
// opened for (a copy of its item, kept so that a box can reopen it).
extern SETUP_NODE* gPasswordPage;
extern SETUP_NODE_ITEM* gPasswordQuestionItem;

// Builds the page anew (the old one is released first).
// @retval EFI_SUCCESS / EFI_OUT_OF_RESOURCES (no page then)
EFI_STATUS BuildPasswordPage();
// Releases the page and forgets the question (end of the graphical setup,
// tests).
VOID ReleasePasswordPage();
// The node of RowKey in the page; null without the page.
SETUP_NODE* PasswordPageRow(UINT32 RowKey);

// Binds Item's password question to the built page: the dialog's texts and
// state (PasswordDialogBind), and each edit row takes a copy of Item as its
// value item (Dirty 4, its widget attached again when it has one). When no
// current password is needed, the current row's edit box is left disabled.
// @retval EFI_INVALID_PARAMETER no page, or Item holds no password question
// @retval EFI_OUT_OF_RESOURCES  no memory for the copies
EFI_STATUS PasswordPageBind(SETUP_NODE_ITEM* Item);

// The text (kPasswordTextCurrent, New or Confirm) whose edit row holds
// Item; kPasswordTextCount for any other item.
UINT8 PasswordPageTextOf(const SETUP_NODE_ITEM* Item);

// The buttons' handlers; the all-ones item does nothing.
VOID OnPasswordOk(SETUP_NODE_ITEM* Item);
VOID OnPasswordCancel(SETUP_NODE_ITEM* Item);

// Opens the dialog for Item's password question. Any other item (a
// message box's button) reopens it for the question it was last opened
// for; nothing without one.
VOID SetupShowPasswordDialog(SETUP_NODE_ITEM* Item);

// A key of a password item (Code the event's code; Data the edit box's
// 16-bit character slot, or null). Only the dialog's edit rows take keys:
// a character the dialog does not store is refused in the slot, so that
// the box shows no mask character for it. Returns whether Item is one of
// those rows.
BOOLEAN SetupPasswordDialogKey(SETUP_NODE_ITEM* Item, UINT32 Code, VOID* Data);

// Enter in one of the dialog's boxes (the box's commit, which has moved
// the focus down already): from the confirmation box the focus goes on to
// "Ok", as TAB takes it. The typed texts stay. Returns whether Item is one
// of the boxes' rows: their commit never opens the dialog again.
BOOLEAN SetupPasswordDialogEnter(SETUP_NODE_ITEM* Item);

// "Ok" of "Clear Old Password. Continue?": the clear the last check
// verified is stored, and the question rows of the current page show it.
VOID SetupPasswordClearConfirmed(SETUP_NODE_ITEM* Item);
