// What the question code takes from parts of the forms engine that are not
// built yet, under the names those parts give them: the callback context of
// the Form Browser 2 service, the run-time formset changes and the
// graphical setup's handling of action requests. The definitions in
// pending_question_links.cpp hold stand-ins until the owning code takes
// each of them over; each counts its calls for the tests.
#pragma once

#include "uefi/hii/hii_types.h"

// Pushes (Handle, VariableIndex) as the current callback context; a null
// Handle pops. Stand-in: counts and keeps the last pushed pair.
VOID CallbackContextPushPop(EFI_HII_HANDLE Handle, UINTN VariableIndex);
// After a driver callback: applies the formset changes it caused.
// Stand-in: EFI_SUCCESS.
EFI_STATUS ApplyPendingSetupChanges();
// Carries out a driver's action request (submit, discard, exit, ...).
// Stand-in: records the request; 5 and 7 (discard) set gDiscardedByDriver.
EFI_STATUS BrowserApplyActionRequest(EFI_BROWSER_ACTION_REQUEST Request);

struct PENDING_QUESTION_LINK_CALLS {
  UINTN ApplyPendingSetupChanges;
  UINTN BrowserApplyActionRequest;
  EFI_BROWSER_ACTION_REQUEST LastActionRequest;
  UINTN ContextPushes;
  UINTN ContextPops;
  EFI_HII_HANDLE LastContextHandle;
  UINTN LastContextVariable;
};
extern PENDING_QUESTION_LINK_CALLS gPendingQuestionLinkCalls;
