// The callback context: which driver's formset and which of its variables
// the browser is serving while a driver callback or a configuration
// request runs. BrowserCallback and the configuration routing read the
// current entry; calls may nest up to kCallbackContextDepth deep.
#pragma once

#include "uefi/hii/hii_types.h"

constexpr UINTN kCallbackContextDepth = 10;

struct CALLBACK_CONTEXT_ENTRY {
  EFI_HII_HANDLE Handle;
  UINT32 VariableIndex;
};

extern CALLBACK_CONTEXT_ENTRY gCallbackContextStack[kCallbackContextDepth];
extern UINTN gCallbackContextDepth;
// The innermost entry; both fields 0 when the stack is empty.
extern CALLBACK_CONTEXT_ENTRY gCallbackContext;

// Handle not null: pushes (Handle, VariableIndex) and makes it current.
// Handle null: pops; the entry below becomes current, or (0, 0).
// @retval EFI_SUCCESS           Pushed or popped (a pop of an empty stack
//                               does nothing).
// @retval EFI_OUT_OF_RESOURCES  The stack is full: the nested context is
//                               refused and nothing changes; the caller
//                               must not run the call nor pop.
EFI_STATUS CallbackContextPushPop(EFI_HII_HANDLE Handle, UINTN VariableIndex);

// Empties the stack (tear-down, tests).
VOID CallbackContextReset();
