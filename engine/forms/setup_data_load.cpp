// The load of the current tables: the formset table and its root formset,
// the notifications, the database's pages reused for unchanged formsets
// (relocated into the package copies), the root links, the parse of every
// other formset, "DynamicPageCount" and the merge; and the release.
#include "engine/core/driver_globals.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/formset_dynamic.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/pending_ifr_links.h"
#include "engine/forms/question_value.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_table_merge.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/variable_cache.h"
#include "uefi/hii/hii_forms_package.h"
#include "uefi/protocol/hii_database.h"

UINT8* gRootFormsetBuffer;
UINTN gRootFormsetSize;
EFI_HANDLE gFormsNotifyHandles[3];

namespace {

constexpr UINTN kRootFormsetHeader = 27;  // package header and FORM_SET area
constexpr UINTN kRefSize = 15;
constexpr UINTN kSpecialLinks = 9;
// Beyond this the control table grows step by step as the pages load.
constexpr UINT64 kMaxControlReserve = 64u << 20;
constexpr UINT16 kSpecialFormIds[] = {10002, 10003, 10008, 10009, 10012, 10014, 10016, 10017};
constexpr EFI_HII_DATABASE_NOTIFY_TYPE kNotifyTypes[3] = {
    EFI_HII_DATABASE_NOTIFY_NEW_PACK, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, EFI_HII_DATABASE_NOTIFY_ADD_PACK};

UINT8* gSpecialLinkBuffer;
UINTN gSpecialLinkCount;

struct DB_PAGE {
  const PAGE_RECORD* Page;
  UINTN Size;
};

EFI_HII_DATABASE_PROTOCOL* Database() {
  VOID* Db = nullptr;
  if (gBS == nullptr || EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, &Db))) {
    return nullptr;
  }
  return static_cast<EFI_HII_DATABASE_PROTOCOL*>(Db);
}

UINT32 PackageLength(const UINT8* Package) {
  EFI_HII_PACKAGE_HEADER Header;
  MemCopy(&Header, Package, sizeof Header);
  return Header.Length;
}

UINTN RootIndex() { return gFormsetCount - 1; }

UINTN DbPageCount() { return gSetupDatabase.PageList != nullptr ? gSetupDatabase.PageList->Count : 0; }

DB_PAGE DbPage(UINTN J) {
  const SETUP_DATABASE& D = gSetupDatabase;
  const PAGE_RECORD* Page = reinterpret_cast<const PAGE_RECORD*>(D.Base + SetupListEntry(D.PageList, J));
  return {Page, static_cast<UINTN>(PageRecordSize(Page->ControlCount))};
}

const CONTROL_RECORD* DbControl(const PAGE_RECORD* Page, UINTN I) {
  return reinterpret_cast<const CONTROL_RECORD*>(gSetupDatabase.ControlBlock + PageControlOffset(Page, I));
}

const FORMSET_CLASS_RECORD* DbClass(UINTN Index) {
  const SETUP_DATA_LIST* List = gSetupDatabase.FormsetClassList;
  if (List == nullptr || Index >= List->Count) return nullptr;
  return reinterpret_cast<const FORMSET_CLASS_RECORD*>(reinterpret_cast<const UINT8*>(List) +
                                                        SetupListEntry(List, Index));
}

// The load's scratch, from FormsetScan until the pages are copied
// (ClosePageFormsets ends it), at the end of the root formset's block
// (BuildRootFormset). The scan fills PageFormsets (the
// formset of page J; the root's index when none) and FormsetStates (per
// formset: 0 no database page names it, 1 its pages are used, 2 it is
// parsed) from each formset's map of its forms, and ControlBytes for the
// pages whose controls it checks; Candidates, CandidateForms, ClassNames
// and Map are its own. The page copies use ControlBytes (the reserve),
// Slots (the formset of each root link), PageCopy (room for the root
// page's record), Spare (the record a page without controls keeps) and
// SpecialLinks (the pages that get a root link, counted for the reserve).
struct LOAD_SCRATCH {
  UINTN* PageFormsets;
  UINTN* Slots;
  UINTN* Candidates;
  UINT64* ControlBytes;    // per page: its controls' slots in bytes, once counted
  UINT64* RunBytes;        // per page: its controls' bytes when they are one run, once seen; else 0
  UINT16* CandidateForms;  // the form id of each candidate page
  PAGE_RECORD* PageCopy;
  CONTROL_RECORD* Spare;
  UINTN SpareSize;
  UINT8* FormsetStates;
  UINT8* ClassNames;  // per class record: whether it names the formset scanned
  UINT8* SpecialLinks;  // per page: whether it is a special page given a root link
  UINT64* Map;        // the two maps of a package exported without them
  UINTN RootRoom;     // bytes the root page's record takes on for the special pages' links
};
constexpr UINTN kPageFormsetUnknown = ~static_cast<UINTN>(0);
constexpr UINT64 kControlBytesUnknown = ~static_cast<UINT64>(0);
LOAD_SCRATCH gLoad;

UINTN PageFormset(UINTN J) { return gLoad.PageFormsets[J]; }

VOID UnregisterNotifications() {
  EFI_HII_DATABASE_PROTOCOL* Db = Database();
  for (EFI_HANDLE& Handle : gFormsNotifyHandles) {
    if (Handle != nullptr && Db != nullptr) Db->UnregisterPackageNotify(Db, Handle);
    Handle = nullptr;
  }
}

EFI_STATUS RegisterNotifications() {
  EFI_HII_DATABASE_PROTOCOL* Db = Database();
  if (Db == nullptr) return EFI_NOT_FOUND;
  for (UINTN I = 0; I < 3; I++) {
    EFI_STATUS Status =
        Db->RegisterPackageNotify(Db, EFI_HII_PACKAGE_FORMS, nullptr, HiiPackageNotify, kNotifyTypes[I],
                                  &gFormsNotifyHandles[I]);
    if (EFI_ERROR(Status)) {
      UnregisterNotifications();
      return Status;
    }
  }
  return EFI_SUCCESS;
}

// The formset table: one record per handle with a forms package, the root
// formset last.
EFI_STATUS BuildFormsetTable() {
  EFI_HII_HANDLE* Handles = nullptr;
  UINTN Count = 0;
  EFI_STATUS Status = FormsetCollectHandles(&Handles, &Count);
  if (EFI_ERROR(Status)) return Status;
  gFormsets = static_cast<FORMSET_RECORD*>(PoolAllocZeroed((Count + 1) * sizeof(FORMSET_RECORD)));
  gFormsetHandles = static_cast<EFI_HII_HANDLE*>(PoolAllocZeroed((Count + 1) * sizeof(EFI_HII_HANDLE)));
  if (gFormsets == nullptr || gFormsetHandles == nullptr) {
    PoolFree(Handles);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Kept = 0;
  EXPORT_BUFFER Export{};  // one buffer for every list in turn
  for (UINTN I = 0; I < Count; I++) {
    UINT64 Size = 0;
    const UINT64* Starts = nullptr;
    UINT8* Forms = FormsetExportFormsInto(&Export, Handles[I], &Size, &Starts);
    if (Forms == nullptr) continue;
    FORMSET_RECORD& F = gFormsets[Kept];
    F.OpcodeStarts = Starts;
    F.FormsPackage = Forms;
    F.ExportSize = Size;
    F.HiiHandle = reinterpret_cast<UINT64>(Handles[I]);
    FormsetReadClass(&F);
    gFormsetHandles[Kept++] = Handles[I];
  }
  PoolFree(Export.Base);
  PoolFree(Handles);
  gFormsetCount = Kept + 1;
  return EFI_SUCCESS;
}

constexpr UINTN Aligned8(UINTN Size) { return (Size + 7) & ~static_cast<UINTN>(7); }

UINTN LayLoadScratch(UINT8* Block);

// The root formset's package and the rest of the load's own buffers, in
// one pool block that SetupTablesRelease frees with the root's package:
// the special pages' links and the database's formset GUIDs (zeroed), and
// the scratch of the page copies (as the pool gives it).
EFI_STATUS BuildRootFormset() {
  UINTN Pages = DbPageCount();
  gRootFormsetSize = kRootFormsetHeader + kRefSize * Pages;
  UINTN Links = Aligned8(gRootFormsetSize);
  UINTN Guids = Links + Aligned8(kSpecialLinks * kRefSize);
  UINTN Scratch = Guids + Pages * sizeof(EFI_GUID);
  UINT8* Block = static_cast<UINT8*>(PoolAlloc(Scratch + (Pages != 0 ? LayLoadScratch(nullptr) : 0)));
  if (Block == nullptr) return EFI_OUT_OF_RESOURCES;
  MemZero(Block, Scratch);
  gRootFormsetBuffer = Block;
  gSpecialLinkBuffer = Block + Links;
  gDatabaseFormsetGuids = Pages != 0 ? reinterpret_cast<EFI_GUID*>(Block + Guids) : nullptr;
  gDatabaseFormsetGuidCount = 0;
  if (Pages != 0) LayLoadScratch(Block + Scratch);
  gSpecialLinkCount = 0;
  if (gSetupDatabase.Header != nullptr) {
    MemCopy(gRootFormsetBuffer + 4 + 2, &gSetupDatabase.Header->RootFormsetGuid, sizeof(EFI_GUID));
  }
  FORMSET_RECORD& Root = gFormsets[RootIndex()];
  Root.FormsPackage = gRootFormsetBuffer;
  Root.HiiHandle = gFormsetCount > 1 ? gFormsets[0].HiiHandle : 0;
  Root.Parsed = 1;
  gFormsetHandles[RootIndex()] = reinterpret_cast<EFI_HII_HANDLE>(Root.HiiHandle);
  return EFI_SUCCESS;
}

VOID FillRef(UINT8* Ref, UINT16 Prompt, UINT16 Help) {
  MemZero(Ref, kRefSize);
  Ref[0] = EFI_IFR_REF_OP;
  Ref[1] = kRefSize;
  MemCopy(Ref + 2, &Prompt, 2);
  MemCopy(Ref + 4, &Help, 2);
}

// Root links of the database's top-level pages: one REF opcode slot each,
// filled for the pages whose formset is present. *Slots receives the
// formset of each slot (the root's index when absent).
EFI_STATUS FillRootRefs(UINTN* Slots, UINTN* SlotCount) {
  UINTN K = 0;
  for (UINTN J = 1; J < DbPageCount(); J++) {
    DB_PAGE P = DbPage(J);
    if (P.Page->ParentPageId != 0) continue;
    UINTN F = PageFormset(J);
    Slots[K] = F;
    if (F != RootIndex()) {
      const UINT8* FormSet = gFormsets[F].FormsPackage + sizeof(EFI_HII_PACKAGE_HEADER);
      FillRef(gRootFormsetBuffer + kRootFormsetHeader + kRefSize * K, IfrU16(FormSet, 18), IfrU16(FormSet, 20));
    }
    K++;
  }
  *SlotCount = K;
  return EFI_SUCCESS;
}

EFI_STATUS AppendDatabaseVariablesAndClasses() {
  const SETUP_DATA_LIST* Vars = gSetupDatabase.VariableList;
  if (Vars != nullptr) {
    EFI_STATUS Status = AppendVariableList(Vars);
    if (EFI_ERROR(Status)) return Status;
  }
  const SETUP_DATA_LIST* Classes = gSetupDatabase.FormsetClassList;
  for (UINTN I = 0; Classes != nullptr && I < Classes->Count; I++) {
    EFI_STATUS Status = AppendFormsetClassRecord(DbClass(I));
    if (EFI_ERROR(Status)) return Status;
  }
  // Room for a GUID per page comes with the root formset's block.
  UINTN Pages = DbPageCount();
  gDatabaseFormsetGuidCount = 0;
  for (UINTN J = 0; gDatabaseFormsetGuids != nullptr && J < Pages; J++) {
    const FORMSET_CLASS_RECORD* Class = DbClass(DbPage(J).Page->FormsetClassIndex);
    if (Class != nullptr) gDatabaseFormsetGuids[gDatabaseFormsetGuidCount++] = ClassRecordGuid(Class);
  }
  return EFI_SUCCESS;
}

// True when every control of the database page names whole opcodes of the
// package: its opcode offset, and its condition from the opcode (or the
// package), each the start of an opcode of the package's stream, so that
// the question readers never leave the package. A condition usually
// encloses its question and so lies before it: the offset from the opcode
// wraps around, as the relocation's addition does.
// The bytes the page's controls take in the control table (each at an
// 8-byte slot) go to *Bytes when they all fit, for the load's reserve; and
// to *Run the bytes from the first control's start to the last one's end
// when all of them follow one another in the control block at 8-byte
// slots from an 8-byte slot (one run for AppendControlsOfPage), else 0.
BOOLEAN ControlsFitPackage(const PAGE_RECORD* Page, const UINT64* Map, UINT32 Length, UINT64* Bytes, UINT64* Run) {
  UINT64 Slots = 0;
  UINT64 First = Page->ControlCount != 0 ? PageControlOffset(Page, 0) : 0;
  UINT64 End = First;  // of the run so far
  BOOLEAN OneRun = (First & 7) == 0;
  for (UINTN I = 0; I < Page->ControlCount; I++) {
    UINT64 At = PageControlOffset(Page, I);
    const CONTROL_RECORD* C = reinterpret_cast<const CONTROL_RECORD*>(gSetupDatabase.ControlBlock + At);
    if (C->Opcode != 0 && !IfrOpcodeMapped(Map, Length, C->Opcode)) return FALSE;
    UINT64 Condition = C->Opcode + C->Condition;  // from the package start
    if (C->Condition != 0 && !IfrOpcodeMapped(Map, Length, Condition)) return FALSE;
    UINT64 Size = ControlRecordSize(C);
    OneRun = OneRun && At == ControlRecordSlot(End);
    End = At + Size;
    Slots += ControlRecordSlot(Size);
  }
  *Bytes = Slots;
  *Run = OneRun ? End - First : 0;
  return TRUE;
}

// The bytes of page J's controls in the control table (ControlsFitPackage
// counted them for most pages).
UINT64 PageControlBytes(UINTN J) {
  if (gLoad.ControlBytes[J] != kControlBytesUnknown) return gLoad.ControlBytes[J];
  const PAGE_RECORD* Page = DbPage(J).Page;
  UINT64 Slots = 0;
  for (UINTN I = 0; I < Page->ControlCount; I++) Slots += ControlRecordSlot(ControlRecordSize(DbControl(Page, I)));
  return Slots;
}

// True when the class record names formset F: its GUID, class and subclass.
BOOLEAN ClassNamesFormset(const FORMSET_CLASS_RECORD* Class, const EFI_GUID& Guid, const FORMSET_RECORD& F) {
  return Class != nullptr && IfrGuidEqual(ClassRecordGuid(Class), Guid) && Class->Class == F.Class &&
         Class->Subclass == F.Subclass;
}

// Whether every class record that names the formset scanned (ClassNames)
// keeps its package's build-time length.
BOOLEAN PackageLengthKept(UINT32 Length) {
  const SETUP_DATA_LIST* Classes = gSetupDatabase.FormsetClassList;
  for (UINTN I = 1; Classes != nullptr && I < Classes->Count; I++) {
    if (!gLoad.ClassNames[I]) continue;
    SETUP_AUX_ENTRY Aux;
    MemCopy(&Aux, gSetupDatabase.AuxBlock + (I - 1) * sizeof Aux, sizeof Aux);
    if (Aux.PackageLength != Length) return FALSE;
  }
  return TRUE;
}

// Finds the pages of formset F: every page not taken by an earlier formset
// whose class names F and whose form F's stream holds (a FORM or FORM_MAP
// of its id) becomes F's, as FormsetFindIndex finds it. The forms come
// from the map of F's FORM and FORM_MAP opcodes that the check of its
// stream made when it was exported. Then F's pages may be used (state 1)
// when its class records keep the package's length and every control of
// those pages names whole opcodes of it; else F is parsed (state 2).
VOID ScanFormset(UINTN F) {
  const FORMSET_RECORD& Formset = gFormsets[F];
  if (Formset.FormsPackage == nullptr) return;
  UINT32 Length = PackageLength(Formset.FormsPackage);
  if (Length <= sizeof(EFI_HII_PACKAGE_HEADER)) return;
  EFI_GUID Guid = IfrGuid(Formset.FormsPackage + sizeof(EFI_HII_PACKAGE_HEADER), 2);
  // Each class record is compared once, not once a page.
  UINTN Classes = gSetupDatabase.FormsetClassList != nullptr ? gSetupDatabase.FormsetClassList->Count : 0;
  for (UINTN I = 0; I < Classes; I++) gLoad.ClassNames[I] = ClassNamesFormset(DbClass(I), Guid, Formset);
  UINTN Count = 0;
  for (UINTN J = 1; J < DbPageCount(); J++) {
    const PAGE_RECORD* Page = DbPage(J).Page;
    if (gLoad.PageFormsets[J] == kPageFormsetUnknown && Page->FormsetClassIndex < Classes &&
        gLoad.ClassNames[Page->FormsetClassIndex]) {
      gLoad.CandidateForms[Count] = Page->FormId;
      gLoad.Candidates[Count++] = J;
    }
  }
  if (Count == 0) return;  // no page of the database: nothing to decide
  const UINT8* Package = Formset.FormsPackage;
  const UINTN Words = IfrOpcodeMapWords(Length);
  const UINT64* Map = Formset.OpcodeStarts;
  const UINT64* Forms = Map != nullptr ? FormsetFormStarts(Map, Length) : nullptr;
  if (Map == nullptr) {
    // A package exported without its maps (validated all the same).
    MemZero(gLoad.Map, 2 * Words * sizeof(UINT64));
    const UINTN Header = sizeof(EFI_HII_PACKAGE_HEADER);
    IfrStreamValidMapped(Package + Header, Length - Header, gLoad.Map, Header, gLoad.Map + Words);
    Map = gLoad.Map;
    Forms = gLoad.Map + Words;
  }
  // Candidates [0, Open) have no formset yet: a page found is swapped
  // past them.
  UINTN Open = Count;
  for (UINTN Word = 0; Word < Words && Open != 0; Word++) {
    for (UINT64 Bits = Forms[Word]; Bits != 0 && Open != 0; Bits &= Bits - 1) {
      const UINT8* Op = Package + Word * 64 + static_cast<UINTN>(__builtin_ctzll(Bits));
      if (IfrOpCode(Op) != EFI_IFR_FORM_OP && IfrOpCode(Op) != EFI_IFR_FORM_MAP_OP) continue;
      UINT16 FormId = IfrU16(Op, 2);
      for (UINTN K = 0; K < Open;) {
        if (gLoad.CandidateForms[K] != FormId) {
          K++;
          continue;
        }
        UINTN J = gLoad.Candidates[K];
        gLoad.PageFormsets[J] = F;
        Open--;
        gLoad.Candidates[K] = gLoad.Candidates[Open];
        gLoad.CandidateForms[K] = gLoad.CandidateForms[Open];
        gLoad.Candidates[Open] = J;
      }
    }
  }
  BOOLEAN Unchanged = PackageLengthKept(Length);
  for (UINTN K = Open; Unchanged && K < Count; K++) {
    UINTN J = gLoad.Candidates[K];
    if (!ControlsFitPackage(DbPage(J).Page, Map, Length, &gLoad.ControlBytes[J], &gLoad.RunBytes[J])) {
      Unchanged = FALSE;
    }
  }
  gLoad.FormsetStates[F] = Unchanged ? 1 : 2;
}

// The load's scratch laid out over Block (8-byte aligned) when it is not
// null; its size in bytes. The sizes come from the validated database and
// the exported packages.
UINTN LayLoadScratch(UINT8* Block) {
  UINTN Pages = DbPageCount();
  UINTN LargestPackage = 0;
  BOOLEAN Unmapped = FALSE;
  for (UINTN F = 0; F < RootIndex(); F++) {
    if (gFormsets[F].FormsPackage == nullptr) continue;
    UINT32 Length = PackageLength(gFormsets[F].FormsPackage);
    if (Length > LargestPackage) LargestPackage = Length;
    if (gFormsets[F].OpcodeStarts == nullptr) Unmapped = TRUE;
  }
  UINTN LargestPage = DbPage(0).Size;  // only the root page is copied here
  CONTROL_RECORD First{};
  MemCopy(&First, gSetupDatabase.ControlBlock, sizeof First);
  UINTN SpareSize = static_cast<UINTN>(ControlRecordSize(First.Width, 0));
  UINTN Classes = gSetupDatabase.FormsetClassList != nullptr ? gSetupDatabase.FormsetClassList->Count : 0;
  UINTN Lists = 3 * Pages * sizeof(UINTN) + 2 * Pages * sizeof(UINT64) + Aligned8(Pages * sizeof(UINT16));
  // Maps (of the opcodes and of the forms) only for packages exported
  // without them.
  UINTN Map = Unmapped ? 2 * IfrOpcodeMapWords(LargestPackage) * sizeof(UINT64) : 0;
  UINTN Bytes = Lists + Map + Aligned8(LargestPage) + Aligned8(SpareSize) + gFormsetCount + Classes + Pages;
  if (Block == nullptr) return Bytes;
  gLoad.PageFormsets = reinterpret_cast<UINTN*>(Block);
  gLoad.Slots = gLoad.PageFormsets + Pages;
  gLoad.Candidates = gLoad.Slots + Pages;
  gLoad.ControlBytes = reinterpret_cast<UINT64*>(gLoad.Candidates + Pages);
  gLoad.RunBytes = gLoad.ControlBytes + Pages;
  gLoad.CandidateForms = reinterpret_cast<UINT16*>(gLoad.RunBytes + Pages);
  gLoad.Map = reinterpret_cast<UINT64*>(Block + Lists);
  gLoad.PageCopy = reinterpret_cast<PAGE_RECORD*>(Block + Lists + Map);
  gLoad.Spare = reinterpret_cast<CONTROL_RECORD*>(Block + Lists + Map + Aligned8(LargestPage));
  gLoad.SpareSize = SpareSize;
  gLoad.FormsetStates = Block + Lists + Map + Aligned8(LargestPage) + Aligned8(SpareSize);
  gLoad.ClassNames = gLoad.FormsetStates + gFormsetCount;
  gLoad.SpecialLinks = gLoad.ClassNames + Classes;
  // The first record of the control block, with its extra defaults
  // dropped (it fits: the database was checked).
  MemCopy(gLoad.Spare, gSetupDatabase.ControlBlock, SpareSize);
  gLoad.Spare->ExtraDefaultCount = 0;
  MemZero(gLoad.FormsetStates, gFormsetCount);
  return Bytes;
}

// The formset of every database page and the state of every formset with
// pages (LOAD_SCRATCH).
EFI_STATUS FormsetScan() {
  if (DbPageCount() == 0) return EFI_SUCCESS;
  for (UINTN J = 0; J < DbPageCount(); J++) {
    gLoad.PageFormsets[J] = kPageFormsetUnknown;
    gLoad.ControlBytes[J] = kControlBytesUnknown;
    gLoad.RunBytes[J] = 0;
  }
  for (UINTN F = 0; F < RootIndex(); F++) ScanFormset(F);
  for (UINTN J = 0; J < DbPageCount(); J++) {
    if (gLoad.PageFormsets[J] == kPageFormsetUnknown) gLoad.PageFormsets[J] = RootIndex();
  }
  return EFI_SUCCESS;
}

VOID ClosePageFormsets() {
  gLoad = LOAD_SCRATCH{};
  // The maps are the load's: a formset given a new package later has none.
  for (UINTN F = 0; gFormsets != nullptr && F < gFormsetCount; F++) gFormsets[F].OpcodeStarts = nullptr;
}

// Whether the database's pages of formset F may be used (FormsetScan).
BOOLEAN FormsetUnchanged(UINTN F) { return gLoad.FormsetStates[F] == 1; }

// The REFRESH_ID, whole before End, in the scope of the control's opcode.
const UINT8* FindRefreshId(const UINT8* Op, const UINT8* End) {
  UINTN Length = IfrScopeLength(Op, End);
  for (const UINT8* At = Op; At < Op + Length; At += IfrOpLength(At)) {
    if (IfrOpCode(At) == EFI_IFR_REFRESH_ID_OP && QuestionOpFits(At, End)) return At;
  }
  return nullptr;
}

// True for a question opcode, whole before End, whose header names a
// varstore (the cheap tests first).
BOOLEAN IsStorageQuestion(const UINT8* Op, const UINT8* End) {
  if (Op >= End || End - Op < 11 || IfrOpLength(Op) < 11 || IfrOpLength(Op) > End - Op) return FALSE;
  return IfrU16(Op, 8) != 0 && IsQuestionOpcode(IfrOpCode(Op));
}

// What the relocation of a page's database controls into formset F's
// package copy reads, taken once for the page: the copy, its end and list
// handle, and the variable table (which no control of the page moves);
// and the variable the last control with storage bound.
struct RELOCATION {
  const UINT8* Package;
  const UINT8* End;
  UINT64 HiiHandle;
  UINT32 VariableCount;
  const UINT8* VariableList;
  UINT8* VariableBlock;
  UINT32 BoundVariable;
};

RELOCATION RelocationInto(UINTN F) {
  const FORMSET_RECORD& Formset = gFormsets[F];
  return {Formset.FormsPackage, Formset.FormsPackage + PackageLength(Formset.FormsPackage), Formset.HiiHandle,
          SetupTableListCount(gVariableList), gVariableList.Base, gVariableBlock.Base, ~static_cast<UINT32>(0)};
}

// Relocates C, a copy of the database control Source, into a formset's
// package copy. The fields are read from Source: the copy was only just
// written.
VOID RelocateControl(CONTROL_RECORD* C, const CONTROL_RECORD* Source, RELOCATION& R) {
  const UINT8* End = R.End;
  C->HiiHandle = R.HiiHandle;
  const UINT8* Op = Source->Opcode != 0 ? R.Package + Source->Opcode : nullptr;
  C->Opcode = reinterpret_cast<UINT64>(Op);
  if (Op != nullptr && (Source->Flags & CONTROL_FLAG_REFRESH_ID)) {
    const UINT8* Refresh = FindRefreshId(Op, End);
    if (Refresh != nullptr) {
      EFI_GUID Group = IfrGuid(Refresh, 2);
      ControlRegisterRefreshEvent(C, &Group);
    }
  }
  if (Op != nullptr && IfrOpCode(Op) == EFI_IFR_CHECKBOX_OP) {
    C->Type = static_cast<UINT16>((Source->Type & ~kControlTypeMask) | CheckboxControlType(Op, End));
  }
  if (Source->Condition != 0) {
    C->Condition = Source->Condition + (Op != nullptr ? reinterpret_cast<UINT64>(Op) : reinterpret_cast<UINT64>(R.Package));
  }
  // Index 0 stands for "no storage" as well: only a question that names a
  // varstore binds variable 0.
  UINT32 Index = Source->VariableIndex;
  BOOLEAN HasStorage = Index != 0 || (Op != nullptr && IsStorageQuestion(Op, End));
  // The variable the last one bound names a handle already: the controls
  // of a page mostly share one.
  if (HasStorage && Index < R.VariableCount && Index != R.BoundVariable) {
    R.BoundVariable = Index;
    UINT32 Offset;
    MemCopy(&Offset, R.VariableList + 4 + 4 * Index, sizeof Offset);
    VARIABLE_RECORD* V = reinterpret_cast<VARIABLE_RECORD*>(R.VariableBlock + Offset);
    if (V->HiiHandle == 0) V->HiiHandle = R.HiiHandle;
  }
}

// Binds a root-page control to the root link whose REF it names. A
// control of type 0 (a spacer) takes the handle of the formsets of the
// links as well, so that its record never looks free to a dynamic update.
// The root formset holds only its REFs: a stored condition leads nowhere.
VOID BindRootControl(CONTROL_RECORD* C, const UINTN* Slots, UINTN SlotCount) {
  C->Flags &= ~CONTROL_FLAG_PARSED;
  C->Condition = 0;
  BOOLEAN Spacer = ControlTypeOf(C) == ControlType::None;
  UINT64 Stored = C->Opcode;
  C->Opcode = 0;  // unless its formset is present: no opcode to point at
  for (UINTN K = 0; K < SlotCount; K++) {
    if (Slots[K] == RootIndex()) continue;
    if (Spacer) C->HiiHandle = gFormsets[Slots[K]].HiiHandle;
    if (Stored != kRootFormsetHeader + kRefSize * K) continue;
    C->Opcode = reinterpret_cast<UINT64>(gRootFormsetBuffer + kRootFormsetHeader + kRefSize * K);
    C->HiiHandle = gFormsets[Slots[K]].HiiHandle;
    if (!Spacer) return;
  }
}

// A control of a page whose formset nobody published: its opcode and
// condition offsets lead into no package, so it keeps neither.
VOID DetachControl(CONTROL_RECORD* C) {
  C->Opcode = 0;
  C->Condition = 0;
}

BOOLEAN IsSpecialPage(const PAGE_RECORD* Page) {
  const FORMSET_CLASS_RECORD* Class = DbClass(Page->FormsetClassIndex);
  if (Class == nullptr || !IfrGuidEqual(ClassRecordGuid(Class), gSpecialPagesFormsetGuid)) return FALSE;
  for (UINT16 Id : kSpecialFormIds) {
    if (Id == Page->FormId) return TRUE;
  }
  return FALSE;
}

// RootPageAddLink for a special page's link, written in place when the
// room the load reserved holds it (the root page's record grows by its
// zeros and the link's offset, the control table by the link's record):
// the same bytes, without the appends' checks and copies.
EFI_STATUS AddSpecialPageLink(UINT64 HiiHandle, UINT16 Destination, UINT64 Opcode, UINT16 Prompt) {
  ROOT_PAGE_BUFFER& R = gRootPage;
  UINTN Zeros = R.LinkCount == 7 ? 2 : 1;
  UINTN Start = static_cast<UINTN>(ControlRecordSlot(gControlTable.Used));
  if (gSetupDynamicUpdate || R.Buffer == nullptr || R.Used < kPageRecordHeaderSize || R.Used > R.Allocated ||
      R.Allocated - R.Used < 4 * (Zeros + 1) || Start + kControlRecordHeaderSize >= gControlTable.Allocated) {
    return RootPageAddLink(HiiHandle, Destination, Opcode, Prompt);
  }
  CONTROL_RECORD* Link = reinterpret_cast<CONTROL_RECORD*>(gControlTable.Base + Start);
  MemZero(gControlTable.Base + gControlTable.Used, Start + kControlRecordHeaderSize - gControlTable.Used);
  Link->HiiHandle = HiiHandle;
  Link->Type = static_cast<UINT16>(ControlType::Goto);
  Link->DestinationPageId = Destination;
  Link->Flags = CONTROL_FLAG_PARSED;
  Link->Opcode = Opcode;
  Link->PromptStringId = Prompt;
  gControlTable.Used = Start + kControlRecordHeaderSize;
  UINT8* Record = static_cast<UINT8*>(R.Buffer);
  UINT32 Offset = static_cast<UINT32>(Start);
  MemZero(Record + R.Used, 4 * Zeros);
  MemCopy(Record + R.Used + 4 * Zeros, &Offset, sizeof Offset);
  R.Used += 4 * (Zeros + 1);
  reinterpret_cast<PAGE_RECORD*>(Record)->ControlCount += static_cast<UINT32>(Zeros + 1);
  R.LinkCount++;
  return EFI_SUCCESS;
}

// Appends the controls of the database page from control I on that follow
// one another in the control block, each at the next 8-byte slot, in one
// copy (a single record during a dynamic update, which may reuse a free
// one); *Count of them, the first at *Start of the control table. The
// caller zeroes the padding between them (ClearRunPadding), as single
// appends leave it. Whole, when not 0, is the bytes of all the page's
// controls as one run (ControlsFitPackage found it).
EFI_STATUS AppendControlsOfPage(const PAGE_RECORD* Page, UINTN I, UINT64 Whole, UINTN* Count, UINT32* Start) {
  UINT64 First = PageControlOffset(Page, I);
  BOOLEAN OneRun = I == 0 && Whole != 0 && !gSetupDynamicUpdate;
  UINT64 End = OneRun ? First + Whole : First + ControlRecordSize(DbControl(Page, I));
  // A run starts at an 8-byte slot of the block, so that its records keep
  // their slots in the table.
  BOOLEAN Run = !OneRun && !gSetupDynamicUpdate && (First & 7) == 0;
  UINTN N = OneRun ? Page->ControlCount : 1;
  while (Run && I + N < Page->ControlCount && PageControlOffset(Page, I + N) == ControlRecordSlot(End)) {
    End = PageControlOffset(Page, I + N) + ControlRecordSize(DbControl(Page, I + N));
    N++;
  }
  const UINT8* Records = gSetupDatabase.ControlBlock + First;
  UINTN Bytes = static_cast<UINTN>(End - First);
  UINTN Used = gControlTable.Used;
  UINTN At = static_cast<UINTN>(ControlRecordSlot(Used));
  if (!gSetupDynamicUpdate && gControlTable.Base != nullptr && At + Bytes < gControlTable.Allocated) {
    // In the room the load reserved, as AppendControlRun appends: the
    // padding zeroed (8 bytes from the used end: the copy writes the rest).
    __builtin_memset(gControlTable.Base + Used, 0, 8);
    MemCopy(gControlTable.Base + At, Records, Bytes);
    gControlTable.Used = At + Bytes;
    *Start = static_cast<UINT32>(At);
    *Count = N;
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = N == 1 ? AppendControlRecord(reinterpret_cast<const CONTROL_RECORD*>(Records), Bytes, Start)
                             : AppendControlRun(Records, Bytes, Start);
  if (EFI_ERROR(Status)) return Status;
  *Count = N;
  return EFI_SUCCESS;
}

// Zeroes the padding after Record (Size bytes, copied with the records of
// its run) up to the next record, Slot bytes from its start.
VOID ClearRunPadding(UINT8* Record, UINT64 Size, UINT64 Slot) {
  // The last 8 bytes before the next record (a record is longer) hold
  // the padding at their end.
  UINT64 Kept = Size + 8 - Slot;
  if (Kept == 8) return;
  UINT8* Tail = Record + Slot - 8;
  UINT64 Bytes;
  __builtin_memcpy(&Bytes, Tail, sizeof Bytes);
  Bytes &= (static_cast<UINT64>(1) << (8 * Kept)) - 1;  // little-endian: the record's bytes come first
  __builtin_memcpy(Tail, &Bytes, sizeof Bytes);
}

// Copies database page J with its controls into the working tables: the
// root page into Copy, a buffer of at least its record's size, and then
// into the root page's buffer; any other page in place at the end of the
// page block. The control offsets are all written anew.
EFI_STATUS LoadDatabasePage(UINTN J, const UINTN* Slots, UINTN SlotCount, PAGE_RECORD* Copy) {
  DB_PAGE P = DbPage(J);
  UINTN F = PageFormset(J);
  BOOLEAN Own = F != RootIndex() && FormsetUnchanged(F);
  // A page of a formset that is parsed again drops its controls: the
  // parser makes the formset's pages.
  UINT32 Controls = F != RootIndex() && !Own ? 0 : P.Page->ControlCount;
  UINTN Size = static_cast<UINTN>(PageRecordSize(Controls));
  EFI_STATUS Status = J != 0 ? AppendPageRecordSpace(Size, &Copy) : EFI_SUCCESS;
  if (EFI_ERROR(Status)) return Status;
  MemCopy(Copy, P.Page, kPageRecordHeaderSize);
  Copy->HiiHandle = Own ? gFormsets[F].HiiHandle : kPageHandleNone;
  if (Own) gFormsets[F].Parsed = 1;
  Copy->ControlCount = Controls;
  RELOCATION Relocation = Own ? RelocationInto(F) : RELOCATION{};
  for (UINTN I = 0; I < Copy->ControlCount && !EFI_ERROR(Status);) {
    // A run of records is copied into the control table at once and each
    // adjusted there (the table moves only on the next append).
    UINTN Count = 0;
    UINT32 Start = 0;
    Status = AppendControlsOfPage(P.Page, I, gLoad.RunBytes[J], &Count, &Start);
    if (EFI_ERROR(Status)) break;
    UINT32 From = PageControlOffset(P.Page, I);
    for (UINTN K = I; K < I + Count; K++) {
      UINT32 At = PageControlOffset(P.Page, K) - From;
      UINT32 Offset = Start + At;
      CONTROL_RECORD* C = reinterpret_cast<CONTROL_RECORD*>(gControlTable.Base + Offset);
      const CONTROL_RECORD* Source = DbControl(P.Page, K);
      if (K + 1 < I + Count) {
        ClearRunPadding(reinterpret_cast<UINT8*>(C), ControlRecordSize(Source),
                        PageControlOffset(P.Page, K + 1) - From - At);
      }
      if (Own) RelocateControl(C, Source, Relocation);
      if (J == 0) BindRootControl(C, Slots, SlotCount);
      if (J != 0 && !Own) DetachControl(C);
      MemCopy(reinterpret_cast<UINT8*>(Copy) + kPageRecordHeaderSize + 4 * K, &Offset, sizeof Offset);
    }
    I += Count;
  }
  if (!EFI_ERROR(Status) && Copy->ControlCount == 0) {
    // A page without controls keeps a copy of the first record in the block.
    UINT32 Offset = 0;
    Status = AppendControlRecord(gLoad.Spare, gLoad.SpareSize, &Offset);
  }
  if (!EFI_ERROR(Status) && J == 0) {
    Status = AppendToBufferWithRoom(&gRootPage.Buffer, &gRootPage.Allocated, &gRootPage.Used, Copy, Size,
                                    gLoad.RootRoom);
    gRootPage.LinkCount = SlotCount;
  }
  if (!EFI_ERROR(Status) && gLoad.SpecialLinks[J]) {
    UINT8* Ref = gSpecialLinkBuffer + kRefSize * gSpecialLinkCount++;
    FillRef(Ref, Copy->TitleStringId, 0);
    Status = AddSpecialPageLink(Copy->HiiHandle, static_cast<UINT16>(J), reinterpret_cast<UINT64>(Ref),
                                Copy->TitleStringId);
  }
  return Status;
}

// True when page J keeps its controls: it is the root page or its
// formset's database pages are used.
BOOLEAN PageKeepsControls(UINTN J) {
  UINTN F = PageFormset(J);
  return F == RootIndex() || FormsetUnchanged(F);
}

EFI_STATUS LoadDatabasePages() {
  UINTN Pages = DbPageCount();
  if (Pages == 0) return EFI_SUCCESS;
  UINTN SlotCount = 0;
  EFI_STATUS Status = FillRootRefs(gLoad.Slots, &SlotCount);
  // Room for the controls of the pages, with the spare record of each page
  // left without any, the link record of each special page and the
  // controls of the pages the parser makes again: the table is copied
  // once, not at every step.
  UINT64 Bytes = 0;
  UINTN SpecialLinks = 0;
  for (UINTN J = 0; J < Pages; J++) {
    DB_PAGE P = DbPage(J);
    UINT64 Controls = PageControlBytes(J);
    BOOLEAN Kept = PageKeepsControls(J);
    BOOLEAN Spare = P.Page->ControlCount == 0 || !Kept;
    Bytes += Controls + (Spare ? ControlRecordSlot(gLoad.SpareSize) : 0);
    BOOLEAN Own = PageFormset(J) != RootIndex() && Kept;
    gLoad.SpecialLinks[J] = J != 0 && Own && SpecialLinks < kSpecialLinks && IsSpecialPage(P.Page);
    SpecialLinks += gLoad.SpecialLinks[J];
  }
  Bytes += SpecialLinks * ControlRecordSlot(kControlRecordHeaderSize);
  // Each link adds a zero and its offset to the root page's record, one
  // link two zeros (RootPageAddLink).
  gLoad.RootRoom = SpecialLinks != 0 ? SpecialLinks * 8 + 4 : 0;
  if (!EFI_ERROR(Status) && Bytes <= kMaxControlReserve) ReserveControlRecords(static_cast<UINTN>(Bytes));
  UINT64 PageBytes = 0;
  for (UINTN J = 1; J < Pages; J++) PageBytes += DbPage(J).Size;
  if (!EFI_ERROR(Status) && PageBytes <= kMaxPageReserveBytes) ReservePageRecords(static_cast<UINTN>(PageBytes));
  for (UINTN J = 0; J < Pages && !EFI_ERROR(Status); J++) {
    Status = LoadDatabasePage(J, gLoad.Slots, SlotCount, gLoad.PageCopy);
  }
  return Status;
}

EFI_STATUS ParseRemainingFormsets() {
  gDynamicPageCount = 0;
  for (UINTN F = 0; F + 1 < gFormsetCount; F++) {
    if (gFormsets[F].Parsed || gFormsets[F].FormsPackage == nullptr) continue;
    EFI_STATUS Status = FormsetParse(&gFormsets[F]);
    if (Status == EFI_OUT_OF_RESOURCES) return Status;
    if (!EFI_ERROR(Status)) gDynamicPageCount++;
  }
  StoreDynamicPageCount();
  return EFI_SUCCESS;
}

BOOLEAN LoaderInUse() {
  return gControlTable.Base != nullptr || gPageList.Base != nullptr || gVariableList.Base != nullptr ||
         gClassList.Base != nullptr || gFormsets != nullptr || gRootPage.Buffer != nullptr ||
         gMergedPageTable != nullptr;
}

}  // namespace

BOOLEAN InRootFormsetBlock(const VOID* Address) {
  const UINT8* At = static_cast<const UINT8*>(Address);
  return gRootFormsetBuffer != nullptr && gSpecialLinkBuffer != nullptr && At >= gRootFormsetBuffer &&
         At < gSpecialLinkBuffer + kSpecialLinks * kRefSize;
}

EFI_STATUS SetupTablesRelease() {
  ClosePageFormsets();
  UnregisterNotifications();
  ReleaseRefreshEvents();
  for (UINTN F = 0; F + 1 < gFormsetCount; F++) PoolFree(gFormsets[F].FormsPackage);
  FormsPackagesRetiredFree();
  FreePoolAndClear(&gFormsets);
  FreePoolAndClear(&gFormsetHandles);
  gFormsetCount = 0;
  // The root formset's block holds the special links and the GUIDs.
  FreePoolAndClear(&gRootFormsetBuffer);
  gSpecialLinkBuffer = nullptr;
  gRootFormsetSize = gSpecialLinkCount = 0;
  gDatabaseFormsetGuids = nullptr;
  gDatabaseFormsetGuidCount = 0;
  RootPageFree();
  SetupTablesFree();
  SetupMergedTablesFree();
  gSetupPageTable = nullptr;
  gSetupPageBlob = nullptr;
  gSetupControlBlob = nullptr;
  gSetupVariableTable = nullptr;
  gFormsetClassList = nullptr;
  gFirstFormsetClassRecord = nullptr;
  return SetupDataRelease();
}

EFI_STATUS SetupDataLoad() {
  if (LoaderInUse()) SetupTablesRelease();
  EFI_STATUS Status = RegisterNotifications();
  if (EFI_ERROR(Status)) return Status;
  Status = BuildFormsetTable();
  if (!EFI_ERROR(Status)) Status = BuildRootFormset();
  if (!EFI_ERROR(Status)) Status = FormsetScan();
  if (!EFI_ERROR(Status)) Status = AppendDatabaseVariablesAndClasses();
  if (!EFI_ERROR(Status)) Status = LoadDatabasePages();
  if (!EFI_ERROR(Status)) SetupTablesClearSlack();
  ClosePageFormsets();
  if (!EFI_ERROR(Status)) Status = ParseRemainingFormsets();
  if (!EFI_ERROR(Status) && gRootPage.Buffer == nullptr) {
    PAGE_RECORD Empty{};
    Status = AppendToBuffer(&gRootPage.Buffer, &gRootPage.Allocated, &gRootPage.Used, &Empty, kPageRecordHeaderSize);
  }
  if (!EFI_ERROR(Status)) Status = MergeFormsetClassTables();
  if (!EFI_ERROR(Status)) Status = MergeVariableTables();
  if (!EFI_ERROR(Status)) Status = MergePageTables();
  if (EFI_ERROR(Status)) SetupTablesRelease();
  return Status;
}

EFI_STATUS SetupDataLoadOnce() {
  UINTN count = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  for (UINTN id = 1; id < count; ++id) {
    PAGE_RECORD* page = nullptr;
    if (!EFI_ERROR(GetPageRecord(id, &page)) && page != nullptr && page->HiiHandle != kPageHandleNone) {
      return EFI_SUCCESS;
    }
  }
  EFI_HII_DATABASE_PROTOCOL* database = HiiDatabaseProtocol();
  UINTN size = 0;
  if (database == nullptr ||
      database->ListPackageLists(database, EFI_HII_PACKAGE_FORMS, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return EFI_SUCCESS;
  }
  return SetupDataLoad();
}
