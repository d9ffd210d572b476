// The merge of the working tables into one block per table, and the
// references of REF controls to pages of other formsets.
#include "engine/forms/setup_table_merge.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_parser.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/page_device_path.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/variable_cache.h"
#include "uefi/hii/hii_forms_package.h"

UINT8* gMergedPageTable;
UINT8* gMergedVariableTable;
UINT8* gMergedClassTable;

namespace {

// A block of the list (offsets moved by Shift plus the list's size) and the
// records after it; Extra bytes of Middle go between them.
UINT8* MergeList(const SETUP_TABLE& List, const SETUP_TABLE& Block, UINT32 Shift, const VOID* Middle, UINTN Extra,
                 UINTN* ListSize) {
  UINT32 Count = SetupTableListCount(List);
  UINTN Size = 4 + 4 * static_cast<UINTN>(Count);
  // Every byte is written below but the spare one at the end.
  UINT8* Merged = static_cast<UINT8*>(PoolAlloc(Size + Extra + Block.Used + 1));
  if (Merged == nullptr) return nullptr;
  Merged[Size + Extra + Block.Used] = 0;
  MemCopy(Merged, &Count, 4);
  for (UINT32 I = 0; I < Count; I++) {
    UINT32 Offset;
    MemCopy(&Offset, List.Base + 4 + 4 * I, 4);
    Offset += static_cast<UINT32>(Size) + Shift;
    MemCopy(Merged + 4 + 4 * I, &Offset, 4);
  }
  if (Extra != 0 && Middle != nullptr) MemCopy(Merged + Size, Middle, Extra);
  if (Extra != 0 && Middle == nullptr) MemZero(Merged + Size, Extra);
  if (Block.Used != 0) MemCopy(Merged + Size + Extra, Block.Base, Block.Used);
  *ListSize = Size;
  return Merged;
}

VOID FreeTable(SETUP_TABLE* Table) {
  FreePoolAndClear(&Table->Base);
  Table->Allocated = Table->Used = 0;
}

PAGE_RECORD* MergedPage(UINTN Id) {
  if (gSetupPageTable == nullptr || Id >= gSetupPageTable->Count) return nullptr;
  return reinterpret_cast<PAGE_RECORD*>(gSetupPageBlob + SetupListEntry(gSetupPageTable, Id));
}

BOOLEAN PageHoldsQuestion(const PAGE_RECORD* Page, UINT16 QuestionId) {
  for (UINTN I = 0; I < Page->ControlCount; I++) {
    const CONTROL_RECORD* C = reinterpret_cast<const CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(Page, I));
    if (C->QuestionId == QuestionId && ControlTypeOf(C) != ControlType::Goto) return TRUE;
  }
  return FALSE;
}

BOOLEAN GuidZero(const EFI_GUID& Guid) {
  static const EFI_GUID Zero = {};
  return IfrGuidEqual(Guid, Zero);
}

// The page whose driver's device path reads as string StringId of the
// control's package list; 0 when the string is missing or empty or no
// page's driver matches.
UINT16 PageByDevicePathString(const CONTROL_RECORD* Control, UINT16 StringId, UINT16 Preferred) {
  if (StringId == 0) return 0;
  EFI_HII_HANDLE Handle = reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle));
  CHAR16* Text = HiiFetchString(Handle, StringId, nullptr);
  UINT16 Found = FindPageByDriverDevicePath(Text, Preferred);
  PoolFree(Text);
  return Found;
}

// A REF without question id whose storage holds an EFI_HII_REF: its
// standard default names the target.
VOID ResolveStoredRef(const PAGE_RECORD* Page, CONTROL_RECORD* Control, const UINT8* Op) {
  if (Control->Width != sizeof(EFI_HII_REF)) return;
  const UINT8* Value = ControlStdDefault(Control);
  UINT16 Question, FormId, DevicePath;
  EFI_GUID Formset;
  MemCopy(&Question, Value, 2);
  MemCopy(&FormId, Value + 2, 2);
  MemCopy(&Formset, Value + 4, sizeof Formset);
  MemCopy(&DevicePath, Value + 20, 2);
  UINT16 Found = 0;
  if (DevicePath == 0 && !GuidZero(Formset)) Found = FindPageByFormsetForm(&Formset, FormId);
  if (DevicePath != 0) Found = PageByDevicePathString(Control, DevicePath, 0);
  const PAGE_RECORD* Target = Found != 0 ? MergedPage(Found) : nullptr;
  if (Target != nullptr && PageHoldsQuestion(Target, Question)) {
    Control->DestinationPageId = Found;
    Control->TargetQuestionId = Question;
    return;
  }
  Control->DestinationPageId = Page->PageId;
  Control->TargetQuestionId = IfrU16(Op, 2);
}

}  // namespace

UINT16 FindPageByFormsetForm(const EFI_GUID* Guid, UINT16 FormId) {
  if (Guid == nullptr || gSetupPageTable == nullptr) return 0;
  for (UINTN Id = 1; Id < gSetupPageTable->Count; Id++) {
    const PAGE_RECORD* Page = MergedPage(Id);
    if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved || Page->FormId != FormId) continue;
    const FORMSET_CLASS_RECORD* Class = PageFormsetClass(Page);
    if (Class != nullptr && IfrGuidEqual(ClassRecordGuid(Class), *Guid)) return static_cast<UINT16>(Id);
  }
  return 0;
}

namespace {

// The opcodes of a formset's package (past its header): where the REFs of
// a page mostly lie.
struct PACKAGE_REGION {
  const UINT8* Start;
  const UINT8* End;
};

// QuestionStreamEnd(Op), from *Cache when Op lies in the formset package
// cached there: the packages are blocks of their own, so the one that
// holds Op is the region the search finds. A package's region found is
// cached. Likewise no region holds an Op in the root formset's block.
const UINT8* RefStreamEnd(const UINT8* Op, PACKAGE_REGION* Cache) {
  if (Op >= Cache->Start && Op < Cache->End) return Cache->End;
  // The REFs of the root page and of the special pages' links: in no
  // stream, as the search would find.
  if (InRootFormsetBlock(Op)) return nullptr;
  const UINT8* End = QuestionStreamEnd(Op);
  for (UINTN F = 0; End != nullptr && gFormsets != nullptr && F < gFormsetCount; F++) {
    const UINT8* Package = gFormsets[F].FormsPackage;
    if (Package == nullptr) continue;
    UINTN Length = static_cast<UINTN>(Package[0]) | (static_cast<UINTN>(Package[1]) << 8) |
                   (static_cast<UINTN>(Package[2]) << 16);
    const UINT8* First = Package + sizeof(EFI_HII_PACKAGE_HEADER);
    if (Length > sizeof(EFI_HII_PACKAGE_HEADER) && Op >= First && End == Package + Length) {
      *Cache = {First, End};
      break;
    }
  }
  return End;
}

VOID ResolveRef(const PAGE_RECORD* Page, CONTROL_RECORD* Control, PACKAGE_REGION* Cache) {
  const UINT8* Op = reinterpret_cast<const UINT8*>(Control->Opcode);
  if (Op == nullptr || IfrOpCode(Op) != EFI_IFR_REF_OP) return;
  // A REF of a formset's package is read only when it lies whole in it.
  const UINT8* End = RefStreamEnd(Op, Cache);
  if (End != nullptr && !QuestionOpFits(Op, End)) return;
  UINTN Length = IfrOpLength(Op);
  if (Length < 17) {
    ResolveStoredRef(Page, Control, Op);
    return;
  }
  Control->TargetQuestionId = IfrU16(Op, 15);
  if (Length < 33) return;
  EFI_GUID Formset = IfrGuid(Op, 17);
  UINT16 Found = GuidZero(Formset) ? 0 : FindPageByFormsetForm(&Formset, IfrU16(Op, 13));
  if (Found != 0) {
    Control->DestinationPageId = Found;
    PAGE_RECORD* Target = MergedPage(Found);
    if (Target != nullptr) Target->ParentPageId = Page->PageId;
  } else if (Length < 35) {
    const FORMSET_CLASS_RECORD* Own = PageFormsetClass(Page);
    if (Own != nullptr) {
      EFI_GUID OwnGuid = ClassRecordGuid(Own);
      Found = FindPageByFormsetForm(&OwnGuid, IfrU16(Op, 13));
      if (Found != 0) Control->DestinationPageId = Found;
    }
  }
  // A device path names the driver whose page is meant (the page found by
  // formset and form when that driver published it); without a match the
  // REF stays on its own page.
  if (Length >= 35 && IfrU16(Op, 33) != 0) {
    UINT16 ByPath = PageByDevicePathString(Control, IfrU16(Op, 33), Found);
    Control->DestinationPageId = ByPath != 0 ? ByPath : Page->PageId;
  }
}

}  // namespace

VOID ResolveCrossFormsetRef(const PAGE_RECORD* Page, CONTROL_RECORD* Control) {
  PACKAGE_REGION None{};
  ResolveRef(Page, Control, &None);
}

EFI_STATUS MergeFormsetClassTables() {
  UINTN ListSize = 0;
  UINT8* Merged = MergeList(gClassList, gClassBlock, 0, nullptr, 0, &ListSize);
  if (Merged == nullptr) return EFI_OUT_OF_RESOURCES;
  FreePoolAndClear(&gMergedClassTable);
  gMergedClassTable = Merged;
  gFormsetClassList = reinterpret_cast<SETUP_DATA_LIST*>(Merged);
  gFirstFormsetClassRecord =
      gFormsetClassList->Count > 0 ? reinterpret_cast<FORMSET_CLASS_RECORD*>(Merged + ListSize) : nullptr;
  FreeTable(&gClassList);
  FreeTable(&gClassBlock);
  return EFI_SUCCESS;
}

EFI_STATUS MergeVariableTables() {
  UINT32 Count = SetupTableListCount(gVariableList);
  if (Count != GetVariableCount()) {
    EFI_STATUS Status = GrowVariableCaches(Count);
    if (EFI_ERROR(Status)) return Status;
  }
  UINTN ListSize = 0;
  UINT8* Merged = MergeList(gVariableList, gVariableBlock, 0, nullptr, 0, &ListSize);
  if (Merged == nullptr) return EFI_OUT_OF_RESOURCES;
  FreePoolAndClear(&gMergedVariableTable);
  gMergedVariableTable = Merged;
  gSetupVariableTable = reinterpret_cast<SETUP_DATA_LIST*>(Merged);
  FreeTable(&gVariableList);
  FreeTable(&gVariableBlock);
  return EFI_SUCCESS;
}

EFI_STATUS MergePageTables() {
  if (gPageList.Base == nullptr) {
    PAGE_RECORD None{};
    EFI_STATUS Status = AppendPageRecord(&None, kPageRecordHeaderSize);  // opens the list with its root slot
    if (EFI_ERROR(Status)) return Status;
    UINT32 One = 1;
    MemCopy(gPageList.Base, &One, 4);
    gPageList.Used = 8;
    gPageBlock.Used = 0;
  }
  UINTN RootSize = gRootPage.Used;
  UINTN ListSize = 0;
  UINT8* Merged = MergeList(gPageList, gPageBlock, static_cast<UINT32>(RootSize), gRootPage.Buffer, RootSize, &ListSize);
  if (Merged == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT32 RootOffset = static_cast<UINT32>(ListSize);
  MemCopy(Merged + 4, &RootOffset, 4);
  FreePoolAndClear(&gMergedPageTable);
  gMergedPageTable = Merged;
  gSetupPageTable = reinterpret_cast<SETUP_DATA_LIST*>(Merged);
  gSetupPageBlob = Merged;
  gSetupControlBlob = gControlTable.Base;
  FreeTable(&gPageList);
  FreeTable(&gPageBlock);
  RootPageFree();
  PACKAGE_REGION Last{};
  for (UINTN Id = 0; Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = MergedPage(Id);
    for (UINTN I = 0; I < Page->ControlCount; I++) {
      CONTROL_RECORD* C = reinterpret_cast<CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(Page, I));
      if (ControlTypeOf(C) == ControlType::Goto) ResolveRef(Page, C, &Last);
    }
  }
  return EFI_SUCCESS;
}

VOID SetupMergedTablesFree() {
  FreePoolAndClear(&gMergedPageTable);
  FreePoolAndClear(&gMergedVariableTable);
  FreePoolAndClear(&gMergedClassTable);
}
