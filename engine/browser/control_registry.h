// The control registry of the text-mode pages: for each control type of a
// CONTROL_RECORD, its operation table, whether the frame registers a
// callback, and the callback with the record it fills; and the callbacks
// themselves (the page to open, the value to write, the password to hand
// on).
#pragma once

#include "engine/browser/control_base.h"

struct CONTROL_TYPE_ENTRY {
  UINT64 ControlType;  // 0 ends the table
  const CONTROL_METHODS* Methods;
  UINT64 HasCallback;
  CONTROL_CALLBACK Callback;
  CONTROL_CALLBACK_DATA* CallbackData;  // kind and size first
};

extern const CONTROL_TYPE_ENTRY gControlRegistry[];

// The row of Type, or null.
const CONTROL_TYPE_ENTRY* ControlRegistryFind(UINT16 Type);

// The registry callbacks; each ignores data of another kind.
EFI_STATUS MenuSelectPage(VOID* Container, CONTROL_OBJECT* Control, VOID* Data);
EFI_STATUS SubmenuGotoPage(VOID* Container, CONTROL_OBJECT* Control, VOID* Data);
EFI_STATUS ControlSetCallbackAction(VOID* Container, CONTROL_OBJECT* Control, VOID* Data);
EFI_STATUS PasswordControlCallback(VOID* Container, CONTROL_OBJECT* Control, VOID* Data);
// Stores a new password of Question (Width bytes, Password padded to them):
// handed to the drive-password service, or, for a question that is not a
// drive's, written at Offset of the variable, encoded when its storage is.
// @retval EFI_OUT_OF_RESOURCES No pool for the encoded copy.
EFI_STATUS StoreQuestionPassword(const CONTROL_RECORD* Question, UINTN VariableIndex, UINTN Offset, UINTN Width,
                                 CHAR16* Password);
