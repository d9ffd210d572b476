// The graphical edit box: a modal page with a title, a prompt, one text
// field bound to the caller's buffer, and "Ok"/"Cancel".
#pragma once

#include "setup/setup_node.h"
#include "uefi/hii/hii_types.h"

constexpr UINT32 kEditRowRoot = 36864;
constexpr UINT32 kEditRowTitle = 36868;
constexpr UINT32 kEditRowPrompt = 36869;
constexpr UINT32 kEditRowField = 36870;
constexpr UINT32 kEditRowOk = 36871;
constexpr UINT32 kEditRowCancel = 36872;
constexpr UINT32 kEditElementField = 40966;

extern SETUP_NODE* gEditBoxPage;

EFI_STATUS BuildEditBoxPage();
VOID ReleaseEditBoxPage();
SETUP_NODE* EditBoxRow(UINT32 RowKey);

// Shows Buffer's text in the field under the title and prompt (the caller's
// tokens of HiiHandle, or "Edit Box" and "Please input.............." with a
// null handle) and runs the modal loop; a commit writes the typed text back
// into Buffer: at most MaxLength - 1 characters and the terminator, so that
// a buffer of MaxLength characters always stays terminated.
VOID ShowEditBox(EFI_HII_HANDLE HiiHandle, UINT16 TitleToken, UINT16 PromptToken, CHAR16* Buffer, UINTN MaxLength);

// The field's commit: Text (a terminated string) into the caller's buffer.
VOID EditBoxStoreText(const VOID* Text);

// The buttons and the field's commit handler.
VOID OnEditBoxOk(SETUP_NODE_ITEM* Item);
VOID CloseEditBox(SETUP_NODE_ITEM* Item);
