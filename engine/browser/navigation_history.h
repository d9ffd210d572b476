// The navigation history of the text-mode pages: the pages the user opened
// one from another, newest last, each as its formset's HII handle and form
// id with those of the page it was opened from. Grows by 20 items.
#pragma once

#include "uefi/uefi_base.h"

struct NAVIGATION_ITEM {
  UINT64 HiiHandle;
  UINT16 FormId;
  UINT16 Reserved[3];
  UINT64 ParentHiiHandle;
  UINT16 ParentFormId;
  UINT16 Reserved2[3];
};

struct NAVIGATION_HISTORY {
  NAVIGATION_ITEM* Items;  // owned
  UINTN Count;
  UINTN Capacity;
};

constexpr UINTN kNavigationHistoryGrowth = 20;

// Appends the page PageId (with its parent page) unless it is the newest
// item already.
// @retval EFI_OUT_OF_RESOURCES  No pool to grow.
// @retval EFI_NOT_FOUND         No such page.
EFI_STATUS NavigationHistoryRecord(NAVIGATION_HISTORY* History, UINTN PageId);
// Drops the newest item and gives the page id of the one before it.
// @retval EFI_NOT_FOUND  Fewer than two items (nothing to go back to), or
//                        the page of that item is gone.
EFI_STATUS NavigationHistoryBack(NAVIGATION_HISTORY* History, UINTN* PageId);
// Forgets every item and releases the list.
VOID NavigationHistoryRelease(NAVIGATION_HISTORY* History);
// The page id of a formset page by HII handle and form id, or 0.
UINTN PageIdByForm(UINT64 HiiHandle, UINT16 FormId);
