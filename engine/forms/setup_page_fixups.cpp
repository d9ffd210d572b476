// The board's fixups of the setup pages: see setup_page_fixups.h.
#include "engine/forms/setup_page_fixups.h"

#include "engine/core/engine_hook_handlers.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"

namespace {

// Two tables of formset GUID and form id pick pages out of the current page table, and
// FixupSetupPages edits the matching records in place, first the parent ids, then the flags.
// MergePageTables builds a new page block and frees the former one, so edits made before it are
// lost.
constexpr EFI_GUID kMainFormset = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
constexpr EFI_GUID kAddedFormset = {0x941BC855, 0xBF7E, 0x4FCB, {0x88, 0x2F, 0x7A, 0xEA, 0xD1, 0x5C, 0x9D, 0x47}};
constexpr EFI_GUID kNoFormset = {};

BOOLEAN PageMatches(const PAGE_RECORD* Page, const SPECIAL_PAGE_ROW& Row) {
  // Unlike handle 0, form id 0 is no wildcard: it must equal the page's.
  if (Page->FormId != Row.FormId) return FALSE;
  if (Row.HiiHandle != 0 && Row.HiiHandle != Page->HiiHandle) return FALSE;
  // The GUID comes from the page's class record; a page without one matches no row.
  const FORMSET_CLASS_RECORD* cls = PageFormsetClass(Page);
  return cls != nullptr && MemCompare(&cls->FormsetGuid, &Row.FormsetGuid, sizeof(EFI_GUID)) == 0;
}

template <typename Apply>
VOID ForEachMatchingPage(const SPECIAL_PAGE_ROW* Rows, UINTN RowCount, Apply Fix) {
  if (gSetupPageTable == nullptr) return;
  for (UINTN r = 0; r < RowCount; ++r) {
    for (UINTN i = 0; i < gSetupPageTable->Count; ++i) {
      PAGE_RECORD* page = nullptr;
      // GetPageRecord also fails while the page blob is null, so every page is then skipped.
      if (EFI_ERROR(GetPageRecord(i, &page)) || page == nullptr) continue;
      if (PageMatches(page, Rows[r])) Fix(page);
    }
  }
}

}  // namespace

const SPECIAL_PAGE_ROW gTopLevelPages[kTopLevelPageRows] = {
    {kMainFormset, 10002, 0}, {kMainFormset, 10003, 0}, {kMainFormset, 10008, 0},
    {kMainFormset, 10009, 0}, {kMainFormset, 10012, 0}, {kMainFormset, 10014, 0},
    {kMainFormset, 10016, 0}, {kMainFormset, 10017, 0}, {kNoFormset, 0, 0},
};

const SPECIAL_PAGE_ROW gAddedFormsetPages[kAddedFormsetPageRows] = {
    {kMainFormset, 10001, 0}, {kMainFormset, 10013, 0}, {kMainFormset, 10018, 0},
    {kAddedFormset, 0, 0},    {kNoFormset, 0, 0},
};

UINTN FixupSetupPages() {
  ForEachMatchingPage(gTopLevelPages, kTopLevelPageRows, [](PAGE_RECORD* Page) { Page->ParentPageId = 0; });
  ForEachMatchingPage(gAddedFormsetPages, kAddedFormsetPageRows, [](PAGE_RECORD* Page) {
    // Other bits stay as they are: flags 0x24 become 0x05. Running this twice gives the same
    // flags.
    Page->Flags = (Page->Flags | kPageFlagAddedFormset) & ~kPageFlagClearedForAdded;
  });
  return 0;
}
