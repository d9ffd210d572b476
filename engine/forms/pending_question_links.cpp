// Stand-ins for what the question code takes from parts of the forms engine
// that are not built yet (see pending_question_links.h).
#include "engine/forms/pending_question_links.h"

#include "engine/forms/driver_callbacks.h"

PENDING_QUESTION_LINK_CALLS gPendingQuestionLinkCalls;

VOID CallbackContextPushPop(EFI_HII_HANDLE Handle, UINTN VariableIndex) {
  if (Handle == nullptr) {
    gPendingQuestionLinkCalls.ContextPops++;
    return;
  }
  gPendingQuestionLinkCalls.ContextPushes++;
  gPendingQuestionLinkCalls.LastContextHandle = Handle;
  gPendingQuestionLinkCalls.LastContextVariable = VariableIndex;
}

EFI_STATUS ApplyPendingSetupChanges() {
  gPendingQuestionLinkCalls.ApplyPendingSetupChanges++;
  return EFI_SUCCESS;
}

EFI_STATUS BrowserApplyActionRequest(EFI_BROWSER_ACTION_REQUEST Request) {
  gPendingQuestionLinkCalls.BrowserApplyActionRequest++;
  gPendingQuestionLinkCalls.LastActionRequest = Request;
  if (Request == EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT || Request == EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD)
    gDiscardedByDriver = TRUE;
  return EFI_SUCCESS;
}
