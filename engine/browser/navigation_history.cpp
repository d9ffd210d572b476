// The navigation history of the text-mode pages.
#include "engine/browser/navigation_history.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_tables.h"

// Keeps the trail of visited pages as a growing array used like a stack: recording pushes a page,
// going back pops the newest and reports the one below it. Items hold the HII handle and form id
// instead of the page id, so going back has to search the page table again. That search runs from
// id 1 to the first id without a record, which leaves 0 free to mean "not found".
UINTN PageIdByForm(UINT64 HiiHandle, UINT16 FormId) {
  PAGE_RECORD* page = nullptr;
  for (UINTN id = 1; !EFI_ERROR(GetPageRecord(id, &page)); ++id)
    if (page->HiiHandle == HiiHandle && page->FormId == FormId) return id;
  return 0;
}

EFI_STATUS NavigationHistoryRecord(NAVIGATION_HISTORY* History, UINTN PageId) {
  if (History == nullptr) return EFI_INVALID_PARAMETER;
  PAGE_RECORD* page = nullptr;
  if (EFI_ERROR(GetPageRecord(PageId, &page))) return EFI_NOT_FOUND;
  NAVIGATION_ITEM item = {};
  item.HiiHandle = page->HiiHandle;
  item.FormId = page->FormId;
  PAGE_RECORD* parent = nullptr;
  // A page without a parent, or whose parent has no record, is still recorded; its parent fields
  // stay zero.
  if (page->ParentPageId != 0 && !EFI_ERROR(GetPageRecord(page->ParentPageId, &parent))) {
    item.ParentHiiHandle = parent->HiiHandle;
    item.ParentFormId = parent->FormId;
  }
  if (History->Count != 0) {
    const NAVIGATION_ITEM& last = History->Items[History->Count - 1];
    // Only the newest item is compared, so the sequence A, B, A is kept as three items.
    if (last.HiiHandle == item.HiiHandle && last.FormId == item.FormId) return EFI_SUCCESS;
  }
  if (History->Count == History->Capacity) {
    UINTN capacity = History->Capacity + kNavigationHistoryGrowth;
    NAVIGATION_ITEM* grown = (NAVIGATION_ITEM*)PoolAllocZeroed(capacity * sizeof(NAVIGATION_ITEM));
    // The old array is still untouched here, so a failed allocation loses no history.
    if (grown == nullptr) return EFI_OUT_OF_RESOURCES;
    if (History->Count != 0) MemCopy(grown, History->Items, History->Count * sizeof(NAVIGATION_ITEM));
    PoolFree(History->Items);
    History->Items = grown;
    History->Capacity = capacity;
  }
  History->Items[History->Count++] = item;
  return EFI_SUCCESS;
}

EFI_STATUS NavigationHistoryBack(NAVIGATION_HISTORY* History, UINTN* PageId) {
  if (History == nullptr || PageId == nullptr) return EFI_INVALID_PARAMETER;
  if (History->Count < 2) return EFI_NOT_FOUND;
  // The item is dropped before the lookup, so it stays dropped when the page below it can't be
  // found; PageId is then left unwritten.
  --History->Count;
  const NAVIGATION_ITEM& item = History->Items[History->Count - 1];
  UINTN id = PageIdByForm(item.HiiHandle, item.FormId);
  if (id == 0) return EFI_NOT_FOUND;
  *PageId = id;
  return EFI_SUCCESS;
}

VOID NavigationHistoryRelease(NAVIGATION_HISTORY* History) {
  if (History == nullptr) return;
  FreePoolAndClear(&History->Items);
  History->Count = History->Capacity = 0;
}
