// Navigation between the form pages of the Advanced frame: opening a page
// (a reference question, the back button, ESC, the favourites), the back
// history with its bound, the steps of a page change (hiding the other
// pages, stopping and running the slide animations, restoring the row last
// pointed at), leaving the current form, and the path of a page's titles.
#pragma once

#include "setup/setup_node.h"

// The form page shown and the one shown before it (for the transition).
extern SETUP_NODE* gCurrentFormPage;
extern SETUP_NODE* gPreviousFormPage;
// The form id of the page shown (the engine's current form).
extern UINT16 gCurrentFormId;
// Favourites mode: pages opened from the favourites tab; the depth counts
// the forward moves from it, the direction is that of the last move.
extern BOOLEAN gFavouritesMode;
extern UINT8 gFavouritesDepth;
extern UINT8 gNavigationDirection;
// Set while SelectTabByForm focuses a tab: the page change runs without
// its transition.
extern BOOLEAN gSuppressPageTransition;

enum : UINT8 {
  kNavigationForward = 0,
  kNavigationBack = 1,
  kNavigationFromFavourites = 2,
};

// The history holds at most this many entries; a push beyond drops the
// oldest.
constexpr UINTN kFormHistoryCapacity = 32;

// One entry of the back history, newest first.
struct FORM_HISTORY_ENTRY {
  FORM_HISTORY_ENTRY* Next;
  UINT16 PageId;       // the page left
  UINT16 TopFormId;    // the form id of the top-level page of the destination
};
// The newest entry, or null.
FORM_HISTORY_ENTRY* FormHistoryHead();

// The form id of the top-level page of PageId: parents are climbed while
// the parent's form id is not 0 and the parent page id is above 1. 0 for a
// page without a record.
UINT16 TopLevelFormOf(UINT16 PageId);
// Records a jump from page Left to page Opened.
VOID PushHistory(UINT16 Left, UINT16 Opened);
// The page id to go back to from Current (0: none): the newest entry of
// Current's top-level form is taken out; entries that name Current itself
// or a page without a built node are taken out and passed over.
UINT16 PopHistory(UINT16 Current);
// Unlinks and frees one entry.
VOID RemoveHistoryEntry(FORM_HISTORY_ENTRY* Entry);

// The common steps of opening a page node: built when missing (the PCIe
// page every time), texts recomputed, widgets created and bound when it
// has none, Dirty flags applied, made the current form page, shown in
// front of the others, and the focus put on its remembered row or its
// first focusable view. Null when the page cannot be built (the current
// page stays).
SETUP_NODE* OpenFormPage(UINT16 PageId);

// Opens PageId (a reference question, the back move, the favourites)
// without the transition: the favourites depth follows the direction, the
// page is recorded under its tab, its own item becomes the focus item and
// the Dirty flags of the whole frame are applied. Null when the page
// cannot be built; the current page stays.
SETUP_NODE* GoToForm(UINT16 PageId);

// The back button of a page (and its activate function).
VOID OnBackButton(SETUP_NODE_ITEM* Item);
VOID OnBackButtonActivate(SETUP_NODE_ITEM* Item, VOID* Data);

// ESC in the form area: back through the history (or to the parent page);
// on a top-level page the "Exit Without Saving" question.
VOID LeaveCurrentForm();

// The steps of a page change.
VOID HideAllFormPages();
VOID StopPageAnimations();
VOID RunPageTransition();
// The question row of Page whose control matches the two words the help
// line remembered in the page item, or null.
SETUP_NODE* FindRememberedRow(SETUP_NODE* Page);
// The first focusable view of a page or row view, or null.
class CView;
CView* FirstFocusableOf(CView* View);

// The titles of PageIndex and its parents joined by "\" (a new pool text,
// null for page 0); in favourites mode the path starts at the favourites
// tab. The page-path depth counter is reset first.
CHAR16* SetupPagePathText(UINT16 PageIndex);

// Forgets the form pages, the history and the navigation state (the end of
// the Advanced frame).
VOID ForgetFormPages();
// Records FormId as the engine's current form.
VOID SetCurrentFormId(UINT16 FormId);
// Clears the navigation before the frame is built again: the tabs and form
// pages of the last frame are freed (the frame may have unlinked them
// already), the history and the current and previous form page forgotten,
// the favourites counters cleared.
VOID ResetFormNavigation();
