// Run-time formset changes: one formset added to or removed from the
// current tables, the split of the merged tables back into working tables
// for the parser, and the caches of the variables an added formset
// brought.
#include "engine/forms/formset_dynamic.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/default_images.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_parser.h"
#include "engine/forms/pending_ifr_links.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_table_merge.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_store.h"
#include "engine/forms/form_browser_actions.h"

// Adds, parses again or removes a single formset while the setup tables are in use. An addition
// puts its record in front of the root's, and the rebuild then splits the merged tables into
// working tables, lets the parser append to them and merges them again, which moves the page
// records. After that the value caches grow and the page count is stored. A removal marks pages
// and controls in place, so no page id shifts. Forms packages given up are held in a list until
// the tables go, because control records point into them.
BOOLEAN gGuiCurrentPageGone;
VOID (*gGuiRebindFormQuestions)(UINTN OldPageTable) = nullptr;
UINT16 gGuiCurrentPageGoneFormId;
UINT64 gGuiCurrentPageGoneHandle;

namespace {

// The packages given up this start of the driver (FormsPackageRetire).
UINT8** gRetiredPackages;
UINTN gRetiredPackageCount;
// The driver start that the retired list belongs to; a different gDriverStartCount makes the list
// stale.
UINTN gRetiredStartCount;

// What an earlier start kept belonged to its pool.
VOID ForgetStaleRetired() {
  if (gRetiredStartCount == gDriverStartCount) return;
  gRetiredStartCount = gDriverStartCount;
  // The pointer is dropped without a free. Retiring and freeing both come through here before they
  // touch the list.
  gRetiredPackages = nullptr;
  gRetiredPackageCount = 0;
}

// A merged table starts with a 4-byte count and one 4-byte offset per record, and the records
// follow.
UINT32 ListCount(const UINT8* Merged) {
  UINT32 Count;
  MemCopy(&Count, Merged, sizeof Count);
  return Count;
}
// Offsets count from the start of the merged table. Index has to be below the count, as it is not
// checked here.
UINT32 ListOffset(const UINT8* Merged, UINTN Index) {
  UINT32 Offset;
  MemCopy(&Offset, Merged + 4 + 4 * Index, sizeof Offset);
  return Offset;
}

// A working list of Count offsets, each the merged one less Shift.
EFI_STATUS SplitList(const UINT8* Merged, UINTN Shift, UINTN FirstSlot, SETUP_TABLE* List) {
  // Merged offsets include the list in front of the records, working offsets do not. Two 20-byte
  // records have a 12-byte list and merged offsets 12 and 32; with Shift 12 they become 0 and 20.
  UINT32 Count = ListCount(Merged);
  UINTN Size = 4 + 4 * static_cast<UINTN>(Count);
  UINT8* Base = static_cast<UINT8*>(PoolAllocZeroed(Size));
  if (Base == nullptr) return EFI_OUT_OF_RESOURCES;
  MemCopy(Base, &Count, 4);
  // Slots before FirstSlot keep the 0 of the zeroed allocation.
  for (UINTN I = FirstSlot; I < Count; I++) {
    UINT32 Offset = static_cast<UINT32>(ListOffset(Merged, I) - Shift);
    MemCopy(Base + 4 + 4 * I, &Offset, 4);
  }
  List->Base = Base;
  List->Allocated = List->Used = Size;
  return EFI_SUCCESS;
}

EFI_STATUS SplitBlock(const UINT8* From, UINTN Size, SETUP_TABLE* Block) {
  // The extra byte gives an empty block a real allocation too; Used holds the true size.
  UINT8* Base = static_cast<UINT8*>(PoolAllocZeroed(Size + 1));
  if (Base == nullptr) return EFI_OUT_OF_RESOURCES;
  if (Size != 0) MemCopy(Base, From, Size);
  Block->Base = Base;
  Block->Allocated = Size + 1;
  Block->Used = Size;
  return EFI_SUCCESS;
}

// A merged list of fixed-size records: the list, then the records.
EFI_STATUS SplitFixed(const UINT8* Merged, UINTN RecordSize, SETUP_TABLE* List, SETUP_TABLE* Block) {
  // Without a merged table the working list and block stay empty, which counts as success.
  if (Merged == nullptr) return EFI_SUCCESS;
  UINT32 Count = ListCount(Merged);
  UINTN ListSize = 4 + 4 * static_cast<UINTN>(Count);
  UINTN End = 0;
  for (UINTN I = 0; I < Count; I++) {
    // The furthest record end gives the block size, whatever the order of the offsets. Three
    // 20-byte records behind a 16-byte list, at 16, 36 and 56, end at 20, 40 and 60, so 60 bytes
    // are copied.
    UINTN RecordEnd = ListOffset(Merged, I) - ListSize + RecordSize;
    if (RecordEnd > End) End = RecordEnd;
  }
  EFI_STATUS Status = SplitList(Merged, ListSize, 0, List);
  if (!EFI_ERROR(Status)) Status = SplitBlock(Merged + ListSize, End, Block);
  return Status;
}

// Page 0 is the root and is kept in gRootPage, apart from the working pages. With a 16-byte list,
// a 40-byte root at 16 and pages at 56 and 96, the shift is 56 and the working offsets are 0 and
// 40. Slot numbers do not change, so every page keeps its id.
EFI_STATUS SplitPages() {
  const UINT8* Merged = gMergedPageTable;
  if (Merged == nullptr) return EFI_SUCCESS;
  UINT32 Count = ListCount(Merged);
  UINTN ListSize = 4 + 4 * static_cast<UINTN>(Count);
  const PAGE_RECORD* Root = reinterpret_cast<const PAGE_RECORD*>(Merged + ListOffset(Merged, 0));
  // The distance to page 1 is the root's size, so page 1 has to lie directly behind the root. A
  // root on its own is measured by its control count.
  UINTN RootSize = Count > 1 ? ListOffset(Merged, 1) - ListSize : static_cast<UINTN>(PageRecordSize(Root->ControlCount));
  UINTN End = 0;
  for (UINTN I = 1; I < Count; I++) {
    const PAGE_RECORD* Page = reinterpret_cast<const PAGE_RECORD*>(Merged + ListOffset(Merged, I));
    UINTN PageEnd = ListOffset(Merged, I) - ListSize - RootSize + static_cast<UINTN>(PageRecordSize(Page->ControlCount));
    if (PageEnd > End) End = PageEnd;
  }
  EFI_STATUS Status = SplitList(Merged, ListSize + RootSize, 1, &gPageList);
  if (!EFI_ERROR(Status)) Status = SplitBlock(Merged + ListSize + RootSize, End, &gPageBlock);
  if (EFI_ERROR(Status)) return Status;
  // Copied before the old root buffer is released, so a failed allocation leaves gRootPage as it
  // was.
  VOID* RootCopy = PoolAlloc(RootSize);
  if (RootCopy == nullptr) return EFI_OUT_OF_RESOURCES;
  MemCopy(RootCopy, Root, RootSize);
  RootPageFree();
  gRootPage.Buffer = RootCopy;
  gRootPage.Allocated = gRootPage.Used = RootSize;
  gRootPage.LinkCount = Root->ControlCount;
  return EFI_SUCCESS;
}

// The formset record of Handle (the root record, last, is never one).
FORMSET_RECORD* FindFormset(EFI_HII_HANDLE Handle, UINTN* Index) {
  // Written as F + 1 because gFormsetCount - 1 would wrap around for an empty table.
  for (UINTN F = 0; gFormsets != nullptr && F + 1 < gFormsetCount; F++) {
    if (gFormsets[F].HiiHandle == reinterpret_cast<UINT64>(Handle)) {
      if (Index != nullptr) *Index = F;
      return &gFormsets[F];
    }
  }
  return nullptr;
}

// Entries are matched through the handle in their control record, so this has to run before that
// handle is overwritten.
VOID CloseRefreshEventsOf(UINT64 Handle, UINT16 PageId) {
  for (UINTN I = 0; gRefreshEvents != nullptr && I < gRefreshEventCount; I++) {
    REFRESH_EVENT_ENTRY& Entry = gRefreshEvents[I];
    if (Entry.Event == nullptr || Entry.Control == nullptr) continue;
    if (Entry.Control->HiiHandle != Handle || Entry.Control->PageId != PageId) continue;
    // An event that could not be closed stays in its entry.
    if (!EFI_ERROR(gBS->CloseEvent(Entry.Event))) Entry.Event = nullptr;
  }
}

// Fills an entry that is still empty and leaves an existing image alone. If the pool runs out the
// entry stays empty and no error is reported.
VOID CopyEntry(VARIABLE_CACHE_ENTRY* Array, UINTN Count, UINTN Index, const VOID* Image, UINTN Size) {
  if (Array == nullptr || Index >= Count || Array[Index].Image != nullptr || Image == nullptr || Size == 0) return;
  VOID* Copy = PoolAlloc(Size);
  if (Copy == nullptr) return;
  MemCopy(Copy, Image, Size);
  Array[Index].Image = Copy;
  Array[Index].Size = Size;
}

}  // namespace

// The merged tables are only read here, so after a failed allocation they are still whole, while
// the working tables may be partly filled.
EFI_STATUS SetupTablesSplit() {
  // The merge emptied these; the control block stays as it is.
  SETUP_TABLE* Tables[] = {&gClassList, &gClassBlock, &gVariableList, &gVariableBlock, &gPageList, &gPageBlock};
  for (SETUP_TABLE* Table : Tables) {
    FreePoolAndClear(&Table->Base);
    Table->Allocated = Table->Used = 0;
  }
  EFI_STATUS Status = SplitFixed(gMergedClassTable, sizeof(FORMSET_CLASS_RECORD), &gClassList, &gClassBlock);
  if (!EFI_ERROR(Status)) Status = SplitFixed(gMergedVariableTable, sizeof(VARIABLE_RECORD), &gVariableList, &gVariableBlock);
  if (!EFI_ERROR(Status)) Status = SplitPages();
  return Status;
}

EFI_STATUS SetupDataRebuild(FORMSET_RECORD* Formset) {
  if (Formset == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status = SetupTablesSplit();
  if (EFI_ERROR(Status)) return Status;
  // The parser's status is held back so that the merges run even after a parse error; the pages
  // parsed up to then are kept that way.
  EFI_STATUS Parsed = FormsetParse(Formset);
  // Taken before the merge replaces the table, since the interface needs the old address to
  // translate its pointers.
  const UINTN OldPageTable = reinterpret_cast<UINTN>(gSetupPageTable);
  Status = MergeFormsetClassTables();
  if (!EFI_ERROR(Status)) Status = MergeVariableTables();
  if (!EFI_ERROR(Status)) Status = MergePageTables();
  // The pages the interface shows point into the old page table.
  if (!EFI_ERROR(Status) && gGuiRebindFormQuestions != nullptr) gGuiRebindFormQuestions(OldPageTable);
  return EFI_ERROR(Status) ? Status : Parsed;
}

VOID StoreDynamicPageCount() {
  if (gRT == nullptr) return;
  CHAR16* Name = const_cast<CHAR16*>(u"DynamicPageCount");
  // A load that parses as many formsets as the last one leaves the
  // variable as it is: it is written only when it holds something else.
  UINT64 Stored = 0;
  UINTN Size = sizeof Stored;
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRT->GetVariable(Name, GuidPtr(gDynamicPageCountGuid), &Attributes, &Size, &Stored);
  // A variable that is missing, has another length or carries other attributes is written as well,
  // not just one with a different count.
  if (EFI_ERROR(Status) || Size != sizeof Stored || Stored != gDynamicPageCount ||
      Attributes != EFI_VARIABLE_BOOTSERVICE_ACCESS) {
    gRT->SetVariable(Name, GuidPtr(gDynamicPageCountGuid), EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof gDynamicPageCount,
                     &gDynamicPageCount);
  }
  // The cached copy is refreshed even if nothing was written, provided the variable list reaches
  // this index and the cache exists.
  if (kVarDynamicPageCount < GetVariableCount() && gCurrentValues != nullptr) RefreshCachedVariable(kVarDynamicPageCount);
}

VOID FormsPackageRetire(UINT8** Package) {
  if (Package == nullptr || *Package == nullptr) return;
  // Comes first because growing a stale list would copy from a block of an earlier start.
  ForgetStaleRetired();
  auto* Grown = static_cast<UINT8**>(ReallocateCopy(gRetiredPackages, gRetiredPackageCount * sizeof(UINT8*),
                                                    (gRetiredPackageCount + 1) * sizeof(UINT8*)));
  // Without pool for the list the package is left allocated: freeing it
  // would leave the records pointing into freed memory.
  if (Grown != nullptr) {
    gRetiredPackages = Grown;
    gRetiredPackages[gRetiredPackageCount++] = *Package;
  }
  *Package = nullptr;
}

// Call this once no control record that points into these packages is used any more.
VOID FormsPackagesRetiredFree() {
  ForgetStaleRetired();
  for (UINTN I = 0; I < gRetiredPackageCount; I++) PoolFree(gRetiredPackages[I]);
  FreePoolAndClear(&gRetiredPackages);
  gRetiredPackageCount = 0;
}

VOID SetupCachesGrow(EFI_HII_HANDLE Handle, UINTN PreviousCount) {
  UINTN Count = GetVariableCount();
  // If the caches cannot grow, the new variables stay without entries, but the page loop below
  // still runs.
  if (Count > PreviousCount && !EFI_ERROR(GrowVariableCaches(Count))) {
    for (UINTN I = PreviousCount; I < Count; I++) {
      UINTN Size = 0;
      VOID* Image = ReadVariableByIndex(I, &Size);
      CopyEntry(gCurrentValues, gCurrentValueCount, I, Image, Size);
      // Both default images start as the stored bytes; the pages' own defaults are put in
      // afterwards. Each array gets its own allocation.
      CopyEntry(gStdDefaultValues, gStdDefaultValueCount, I, Image, Size);
      CopyEntry(gMfgDefaultValues, gMfgDefaultValueCount, I, Image, Size);
      PoolFree(Image);
    }
  }
  // Starts at 1 because page 0 is the root.
  for (UINTN Id = 1; gSetupPageTable != nullptr && Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Id, &Page)) || Page->HiiHandle != reinterpret_cast<UINT64>(Handle)) continue;
    if ((Page->Flags & PAGE_FLAG_ADDED_TOP) != 0 && Page->ParentPageId == 0) Page->ParentPageId = gAddedFormsetParentPage;
    if (Count > PreviousCount) PageCopyDefaultsToCaches(Id, PreviousCount);
  }
}

// Package belongs to this function from the start, so each early return frees it unless it is
// null. Once it is in the formset record, the record holds it.
EFI_STATUS FormsetAddDynamic(EFI_HII_HANDLE Handle, UINT8* Package) {
  if (gFormsets == nullptr || gFormsetCount == 0) {
    PoolFree(Package);
    return EFI_SUCCESS;
  }
  UINT64 Size = 0;
  if (Package == nullptr) Package = FormsetExportForms(Handle, &Size);
  if (Package == nullptr) return EFI_NOT_FOUND;
  UINTN Count = gFormsetCount;
  auto* Formsets = static_cast<FORMSET_RECORD*>(
      ReallocateCopy(gFormsets, Count * sizeof(FORMSET_RECORD), (Count + 1) * sizeof(FORMSET_RECORD)));
  if (Formsets == nullptr) {
    PoolFree(Package);
    return EFI_OUT_OF_RESOURCES;
  }
  gFormsets = Formsets;
  auto* Handles = static_cast<EFI_HII_HANDLE*>(
      ReallocateCopy(gFormsetHandles, Count * sizeof(EFI_HII_HANDLE), (Count + 1) * sizeof(EFI_HII_HANDLE)));
  // gFormsets is already longer here, but gFormsetCount still has the old value, so a failure
  // leaves a table that reads as before.
  if (Handles == nullptr) {
    PoolFree(Package);
    return EFI_OUT_OF_RESOURCES;
  }
  gFormsetHandles = Handles;
  // The root record stays last; the new formset takes the slot it left.
  UINTN Slot = Count - 1;
  // With one formset and the root, Count is 2: the root moves from slot 1 to slot 2 and the new
  // formset takes slot 1.
  gFormsets[Count] = gFormsets[Slot];
  gFormsetHandles[Count] = gFormsetHandles[Slot];
  gFormsets[Slot] = FORMSET_RECORD{};
  gFormsets[Slot].FormsPackage = Package;
  gFormsets[Slot].HiiHandle = reinterpret_cast<UINT64>(Handle);
  gFormsets[Slot].ExportSize = Size;
  FormsetReadClass(&gFormsets[Slot]);
  gFormsetHandles[Slot] = Handle;
  gFormsetCount = Count + 1;
  // Taken before the rebuild, so that variables from this index on are the ones the formset
  // brought.
  UINTN PreviousVariables = GetVariableCount();
  // The flag is set for the rebuild alone and then returns to the caller's value.
  BOOLEAN WasDynamic = gSetupDynamicUpdate;
  gSetupDynamicUpdate = TRUE;
  EFI_STATUS Status = SetupDataRebuild(&gFormsets[Slot]);
  gSetupDynamicUpdate = WasDynamic;
  // Runs after a parse error too, because pages that were parsed stay in the tables and need their
  // cache entries.
  SetupCachesGrow(Handle, PreviousVariables);
  if (!EFI_ERROR(Status)) {
    gDynamicPageCount++;
    StoreDynamicPageCount();
  }
  return Status;
}

EFI_STATUS FormsetRemoveDynamic(EFI_HII_HANDLE Handle) {
  UINT64 Value = reinterpret_cast<UINT64>(Handle);
  FORMSET_RECORD* Formset = FindFormset(Handle, nullptr);
  BOOLEAN Found = Formset != nullptr;
  // Pages are searched even when no formset record was found; either match counts as found.
  for (UINTN Id = 1; gSetupPageTable != nullptr && Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Id, &Page)) || Page->HiiHandle != Value || Value == 0) continue;
    Found = TRUE;
    for (UINTN I = 0; I < Page->ControlCount; I++) {
      CONTROL_RECORD* Control = nullptr;
      if (EFI_ERROR(GetPageControl(Id, I, &Control))) continue;
      // Closes the events of the whole page while the controls still carry the handle. After the
      // next line this control would no longer match.
      if ((Control->Flags & CONTROL_FLAG_REFRESH_ID) != 0) CloseRefreshEventsOf(Value, static_cast<UINT16>(Id));
      Control->HiiHandle = kControlHandleFree;
    }
    // Leaves a note for the interface with the form id and handle, since the page record loses its
    // handle below.
    if (Id == gGuiCurrentPageId) {
      gGuiCurrentPageGone = TRUE;
      gGuiCurrentPageGoneFormId = Page->FormId;
      gGuiCurrentPageGoneHandle = Value;
    }
    // The record stays in the table as a marker, which keeps the ids of later pages unchanged.
    Page->HiiHandle = kPageHandleRemoved;
  }
  if (!Found) return EFI_NOT_FOUND;
  if (gDynamicPageCount > 0) gDynamicPageCount--;
  StoreDynamicPageCount();
  if (Formset != nullptr) {
    Formset->Class = 0;
    Formset->Subclass = 0;
    Formset->ExportSize = 0;
    Formset->Parsed = 0;
    // Retired and not freed: the loop above changed the handles of the controls, but their opcode
    // pointers still lead into this package.
    FormsPackageRetire(&Formset->FormsPackage);
  }
  return EFI_SUCCESS;
}
