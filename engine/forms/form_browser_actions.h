// The page-level action requests that a driver returns from its callback:
// writing or throwing away the values of a page and of every page reached
// from it, saving or leaving the whole setup, and the list of pages a walk
// has visited.
#pragma once

#include "uefi/hii/hii_types.h"

// The page the setup user interface shows; the action requests of a
// driver work on it. Kept by the graphical setup (0: the root page).
extern UINT32 gGuiCurrentPageId;
// Set when an action request asked the user interface to close the
// current form or end the session; the user interface clears it.
extern BOOLEAN gSetupLeaveRequested;

// The visited-page list of the tree walks; grows by 50 entries.
extern UINT32* gVisitedPages;
extern UINTN gVisitedPageCount;
extern UINTN gVisitedPageRoom;  // entries allocated
constexpr UINTN kVisitedPagesStep = 50;
// @retval EFI_OUT_OF_RESOURCES  The list could not grow.
EFI_STATUS VisitedPagesAdd(UINT32 PageId);
BOOLEAN VisitedPagesContains(UINT32 PageId);
VOID VisitedPagesClear();

// Writes the current value of every question of the page, and first of the
// pages its links reach that were not visited yet, into the question's
// store (the rest of the stored image is kept). Pages of removed formsets
// are not walked.
// @retval EFI_SUCCESS / EFI_OUT_OF_RESOURCES / the status of a control
//         that could not be found.
EFI_STATUS PageSubmitTree(UINT32 PageId);
// Puts the stored value of every question of the page and of the pages
// its links reach back into the current values.
EFI_STATUS PageDiscardTree(UINT32 PageId);

// Carries out a driver's action request: reset (the machine resets on exit
// without saving), submit (save and exit) and exit (without saving) each
// ask their confirmation first; form submit and form discard write or
// throw away the current page's tree, closing the form when the request
// says so. The visited-page list is emptied afterwards.
// @retval EFI_SUCCESS
EFI_STATUS BrowserApplyActionRequest(EFI_BROWSER_ACTION_REQUEST Request);
