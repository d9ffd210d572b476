// The callback context stack (see callback_context.h).
#include "engine/forms/callback_context.h"

// Keeps the nested callback contexts in a fixed array, with a copy of the top entry in
// gCallbackContext for readers. CallbackContextPushPop updates the depth, the array and the copy
// together, so the copy matches the top.
CALLBACK_CONTEXT_ENTRY gCallbackContextStack[kCallbackContextDepth];
UINTN gCallbackContextDepth;
CALLBACK_CONTEXT_ENTRY gCallbackContext;

EFI_STATUS CallbackContextPushPop(EFI_HII_HANDLE Handle, UINTN VariableIndex) {
  if (Handle == nullptr) {
    if (gCallbackContextDepth == 0) return EFI_SUCCESS;
    gCallbackContextDepth--;
    // The vacated slot is cleared, so no old handle stays above the depth.
    gCallbackContextStack[gCallbackContextDepth] = {};
    gCallbackContext = gCallbackContextDepth != 0 ? gCallbackContextStack[gCallbackContextDepth - 1]
                                                  : CALLBACK_CONTEXT_ENTRY{};
    return EFI_SUCCESS;
  }
  // Checked before anything changes, so a refused push needs no undo.
  if (gCallbackContextDepth >= kCallbackContextDepth) return EFI_OUT_OF_RESOURCES;
  CALLBACK_CONTEXT_ENTRY Entry = {Handle, static_cast<UINT32>(VariableIndex)};
  gCallbackContextStack[gCallbackContextDepth++] = Entry;
  gCallbackContext = Entry;
  return EFI_SUCCESS;
}

VOID CallbackContextReset() {
  for (UINTN I = 0; I < kCallbackContextDepth; I++) gCallbackContextStack[I] = {};
  gCallbackContextDepth = 0;
  gCallbackContext = {};
}
