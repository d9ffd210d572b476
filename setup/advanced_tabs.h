// The tabs of the Advanced frame: one button per top-level form in the
// frame's tab bar; a tab opens the page last opened under it, and records
// each page opened below it.
#pragma once

#include "setup/form_page_records.h"
#include "setup/setup_node.h"

// The frame's tab bar (element 30744 under gAdvancedMainPage), or null.
SETUP_NODE* AdvancedTabBar();

/**
  Builds one tab per top-level page (a page whose parent is the root page
  or 0, whose flag bit 0 is clear and which is shown as a form page) into
  the frame's tab bar, in page-list order, and styles them.

  @retval EFI_SUCCESS           the tabs are built (maybe none)
  @retval EFI_NOT_READY         the frame has no tab bar
  @retval EFI_OUT_OF_RESOURCES  the tabs built so far stay
**/
EFI_STATUS BuildTabBar();
// The number of tabs in the tab bar.
UINTN AdvancedTabCount();
// The tab node of FormId, or null.
SETUP_NODE* FindTabByForm(UINT16 FormId);

// The tab handler: opens the tab's last page with the page transition
// (unless suppressed or "Setup" byte 646 is set) and the focus on its
// first row; and the activate function the event handler calls.
VOID OnTabSelected(SETUP_NODE_ITEM* Tab);
VOID OnTabActivate(SETUP_NODE_ITEM* Tab, VOID* Data);
// Focuses the tab of FormId without the page transition.
VOID SelectTabByForm(UINT16 FormId);
// Records PageId as the last page opened under its tab.
VOID SetTabPageIndex(UINT16 PageId);

// The title of the tab's form (a new pool text), or null.
CHAR16* FormTabTitle(const FORM_TAB_PAYLOAD* Payload);

// Removes the tabs from the tab bar and frees them.
VOID ReleaseTabBar();

// The frame's form area built at once: the tabs and the form pages of the
// whole page list (the frame's own builder builds ahead only some). For
// frames and tests that want everything.
EFI_STATUS BuildFormArea();
// Releases what BuildFormArea built (tabs, pages, history).
VOID ReleaseFormArea();
