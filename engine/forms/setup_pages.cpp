// Pages and their controls in the current tables.
#include "engine/forms/setup_pages.h"

#include "engine/forms/setup_database.h"

// A page id indexes the page list, whose entry is a byte offset into the page blob; control
// offsets count from the control blob. The other methods start with GetPageRecord and rely on its
// checks. Callers get pointers into the tables, not copies, so writes change the tables, and page
// pointers do not outlive the next MergePageTables.
EFI_STATUS GetPageRecord(UINTN PageIndex, PAGE_RECORD** Record) {
  if (gSetupPageTable == nullptr || gSetupPageBlob == nullptr) return EFI_NOT_READY;
  if (Record == nullptr || PageIndex >= gSetupPageTable->Count) return EFI_INVALID_PARAMETER;
  *Record = reinterpret_cast<PAGE_RECORD*>(gSetupPageBlob + SetupListEntry(gSetupPageTable, PageIndex));
  return EFI_SUCCESS;
}

BOOLEAN PageIsModal(UINTN PageIndex) {
  PAGE_RECORD* Page = nullptr;
  // A page that cannot be looked up reads as not modal.
  if (EFI_ERROR(GetPageRecord(PageIndex, &Page))) return FALSE;
  return (Page->Flags & PAGE_FLAG_MODAL) != 0;
}

EFI_STATUS GetPageControlCount(UINTN PageId, UINTN* Count) {
  PAGE_RECORD* Page = nullptr;
  EFI_STATUS Status = GetPageRecord(PageId, &Page);
  if (EFI_ERROR(Status)) return Status;
  if (Count == nullptr) return EFI_INVALID_PARAMETER;
  // A removed formset's page keeps its id, not its controls.
  if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved) return EFI_NOT_FOUND;
  *Count = Page->ControlCount;
  return EFI_SUCCESS;
}

EFI_STATUS GetPageControl(UINTN PageId, UINTN Index, CONTROL_RECORD** Record) {
  PAGE_RECORD* Page = nullptr;
  EFI_STATUS Status = GetPageRecord(PageId, &Page);
  if (EFI_ERROR(Status)) return Status;
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved) return EFI_NOT_FOUND;
  // With ControlCount 3 the valid indexes are 0 to 2. A null control blob also ends here, as
  // EFI_INVALID_PARAMETER rather than EFI_NOT_READY.
  if (Index >= Page->ControlCount || gSetupControlBlob == nullptr) return EFI_INVALID_PARAMETER;
  *Record = reinterpret_cast<CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(Page, Index));
  return EFI_SUCCESS;
}
