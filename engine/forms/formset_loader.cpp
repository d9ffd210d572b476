// The formset table's sources: forms packages exported from the HII
// database and checked, the handles to load, a formset's class and
// subclass, the formset that holds a database page, and package lists by
// GUID.
#include "engine/forms/formset_loader.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/ifr_walk.h"
#include "uefi/hii/hii_forms_package.h"
#include "uefi/protocol/hii_database.h"

FORMSET_RECORD* gFormsets;
UINTN gFormsetCount;
EFI_HII_HANDLE* gFormsetHandles;
UINT64 gDynamicPageCount;
EFI_HII_HANDLE* gSendFormHandles;
UINTN gSendFormHandleCount;

namespace {

constexpr UINTN kMinExportSize = 21;
constexpr UINTN kExportTries = 4;

EFI_HII_DATABASE_PROTOCOL* Database() {
  VOID* Db = nullptr;
  if (gBS == nullptr || EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, &Db))) {
    return nullptr;
  }
  return static_cast<EFI_HII_DATABASE_PROTOCOL*>(Db);
}

// Exports Handle's package list into *Buffer, which grows (a new pool
// block) when the list does not fit; *Size the list's size. The first try
// of an empty buffer only asks for the size.
BOOLEAN ExportInto(EFI_HII_DATABASE_PROTOCOL* Db, EFI_HII_HANDLE Handle, EXPORT_BUFFER* Buffer, UINTN* Size) {
  for (UINTN Try = 0; Try < kExportTries; Try++) {
    UINTN Needed = Buffer->Size;
    EFI_STATUS Status =
        Db->ExportPackageLists(Db, Handle, &Needed, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(Buffer->Base));
    if (!EFI_ERROR(Status) && Needed <= Buffer->Size) {
      *Size = Needed;
      return TRUE;
    }
    if (Status != EFI_BUFFER_TOO_SMALL || Needed <= Buffer->Size) return FALSE;
    // Only the Needed bytes the export writes are read: no clearing.
    UINT8* Bigger = static_cast<UINT8*>(PoolAlloc(Needed));
    if (Bigger == nullptr) return FALSE;
    PoolFree(Buffer->Base);
    Buffer->Base = Bigger;
    Buffer->Size = Needed;
  }
  return FALSE;
}

// The exported package list of Handle in a new buffer; *Size its size.
UINT8* ExportList(EFI_HII_DATABASE_PROTOCOL* Db, EFI_HII_HANDLE Handle, UINTN* Size) {
  EXPORT_BUFFER Buffer{};
  if (ExportInto(Db, Handle, &Buffer, Size)) return Buffer.Base;
  PoolFree(Buffer.Base);
  return nullptr;
}

// The first forms package of an exported list, checked (its stream only
// when Walk is TRUE: the caller walks it otherwise); null when none.
const UINT8* FindFormsPackage(const UINT8* List, UINTN Size, BOOLEAN Walk = TRUE) {
  EFI_HII_PACKAGE_LIST_HEADER Header{};
  MemCopy(&Header, List, sizeof Header);
  UINTN End = Header.PackageLength < Size ? Header.PackageLength : Size;
  UINTN At = sizeof Header;
  while (At + sizeof(EFI_HII_PACKAGE_HEADER) <= End) {
    EFI_HII_PACKAGE_HEADER Package;
    MemCopy(&Package, List + At, sizeof Package);
    if (Package.Type == EFI_HII_PACKAGE_END) return nullptr;
    if (Package.Length < sizeof Package || Package.Length > End - At) return nullptr;
    if (Package.Type == EFI_HII_PACKAGE_FORMS) {
      const UINT8* Ops = List + At + sizeof Package;
      UINTN Length = Package.Length - sizeof Package;
      if (Length < 2 || IfrOpCode(Ops) != EFI_IFR_FORM_SET_OP || (Walk && !IfrStreamValid(Ops, Length))) return nullptr;
      return List + At;
    }
    At += Package.Length;
  }
  return nullptr;
}

UINT32 PackageLength(const UINT8* Package) {
  EFI_HII_PACKAGE_HEADER Header;
  MemCopy(&Header, Package, sizeof Header);
  return Header.Length;
}

// The form ids of each formset of the table, in stream order, while an
// index is open (FormsetFormIndexOpen): slot I holds formset I's package
// pointer and its ids, so that a formset replaced since is walked again.
struct FORM_ID_LIST {
  const UINT8* Package;
  UINT16* Ids;
  UINTN Count;
};
FORM_ID_LIST* gFormIdLists;
UINTN gFormIdListCount;

// Calls Visit(Id) for every FORM and FORM_MAP of the formset's stream until
// it returns TRUE; TRUE then.
template <typename VISIT>
BOOLEAN ForEachFormId(const FORMSET_RECORD& Formset, VISIT Visit) {
  const UINT8* Ops = Formset.FormsPackage + sizeof(EFI_HII_PACKAGE_HEADER);
  const UINT8* End = Formset.FormsPackage + PackageLength(Formset.FormsPackage);
  for (const UINT8* Op = Ops; Op < End; Op += IfrOpLength(Op)) {
    UINT8 Code = IfrOpCode(Op);
    if ((Code == EFI_IFR_FORM_OP || Code == EFI_IFR_FORM_MAP_OP) && Visit(IfrU16(Op, 2))) return TRUE;
  }
  return FALSE;
}

const FORM_ID_LIST* IndexedFormIds(UINTN I) {
  if (I >= gFormIdListCount || gFormIdLists[I].Package != gFormsets[I].FormsPackage) return nullptr;
  return &gFormIdLists[I];
}

BOOLEAN HoldsForm(UINTN I, UINT16 FormId) {
  const FORM_ID_LIST* List = IndexedFormIds(I);
  if (List == nullptr) return ForEachFormId(gFormsets[I], [&](UINT16 Id) { return Id == FormId; });
  for (UINTN K = 0; K < List->Count; K++) {
    if (List->Ids[K] == FormId) return TRUE;
  }
  return FALSE;
}

}  // namespace

UINT8* FormsetExportFormsInto(EXPORT_BUFFER* Buffer, EFI_HII_HANDLE Handle, UINT64* Size,
                              const UINT64** OpcodeStarts) {
  EFI_HII_DATABASE_PROTOCOL* Db = Database();
  UINTN ListSize = 0;
  if (Buffer == nullptr || Db == nullptr || !ExportInto(Db, Handle, Buffer, &ListSize)) return nullptr;
  const UINT8* Forms = ListSize >= kMinExportSize ? FindFormsPackage(Buffer->Base, ListSize, FALSE) : nullptr;
  if (Forms == nullptr) return nullptr;
  UINT32 Length = PackageLength(Forms);
  // The maps, when asked for, follow the package in the copy's block.
  UINTN MapAt = (Length + 7) & ~static_cast<UINTN>(7);
  UINTN MapBytes = OpcodeStarts != nullptr ? 2 * IfrOpcodeMapWords(Length) * sizeof(UINT64) : 0;
  UINT8* Copy = static_cast<UINT8*>(PoolAlloc(MapAt + MapBytes));
  if (Copy == nullptr) return nullptr;
  UINT64* Map = OpcodeStarts != nullptr ? reinterpret_cast<UINT64*>(Copy + MapAt) : nullptr;
  MemZero(Map, MapBytes);
  UINT64* FormMap = Map != nullptr ? Map + IfrOpcodeMapWords(Length) : nullptr;
  const UINTN Header = sizeof(EFI_HII_PACKAGE_HEADER);
  if (!IfrStreamValidMapped(Forms + Header, Length - Header, Map, Header, FormMap)) {
    PoolFree(Copy);
    return nullptr;
  }
  MemCopy(Copy, Forms, Length);
  if (Size != nullptr) *Size = ListSize;
  if (OpcodeStarts != nullptr) *OpcodeStarts = Map;
  return Copy;
}

UINT8* FormsetExportForms(EFI_HII_HANDLE Handle, UINT64* Size) {
  EFI_HII_DATABASE_PROTOCOL* Db = Database();
  if (Db == nullptr) return nullptr;
  UINTN ListSize = 0;
  UINT8* List = ExportList(Db, Handle, &ListSize);
  if (List == nullptr) return nullptr;
  UINT8* Copy = nullptr;
  const UINT8* Forms = ListSize >= kMinExportSize ? FindFormsPackage(List, ListSize) : nullptr;
  if (Forms != nullptr) {
    UINT32 Length = PackageLength(Forms);
    if (Length >= ListSize / 2) {
      // The forms are most of the list: moved to its start, the list's
      // buffer is the copy.
      MemCopy(List, Forms, Length);
      Copy = List;
      List = nullptr;
    } else {
      Copy = static_cast<UINT8*>(PoolAlloc(Length));
      if (Copy != nullptr) MemCopy(Copy, Forms, Length);
    }
  }
  PoolFree(List);
  if (Copy != nullptr && Size != nullptr) *Size = ListSize;
  return Copy;
}

VOID FormsetReadClass(FORMSET_RECORD* Formset) {
  if (Formset == nullptr || Formset->FormsPackage == nullptr) return;
  Formset->Class = Formset->Subclass = 0;
  const UINT8* Ops = Formset->FormsPackage + sizeof(EFI_HII_PACKAGE_HEADER);
  const UINT8* End = Formset->FormsPackage + PackageLength(Formset->FormsPackage);
  // One walk over the FORM_SET's scope as IfrScopeLength bounds it: whole
  // opcodes only, up to the END that closes the scope.
  UINTN Depth = 0;
  for (const UINT8* Op = Ops; End - Op >= 2 && IfrOpLength(Op) >= 2 && IfrOpLength(Op) <= End - Op;
       Op += IfrOpLength(Op)) {
    if (Op != Ops && Depth == 0) return;  // the FORM_SET had no scope
    if (IfrOpCode(Op) == EFI_IFR_END_OP && Depth > 0 && --Depth == 0) return;
    if (IfrOpScope(Op)) Depth++;
    if (IfrOpCode(Op) != EFI_IFR_GUID_OP) continue;
    if (IfrU8(Op, 18) == 3) Formset->Class = IfrU16(Op, 19);
    if (IfrU8(Op, 18) == 4) {
      Formset->Subclass = IfrU16(Op, 19);
      return;
    }
  }
}

EFI_STATUS FormsetGetTitleAndHelp(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID* Title, EFI_STRING_ID* Help) {
  if (Title == nullptr || Help == nullptr) return EFI_INVALID_PARAMETER;
  UINT64 Handle = reinterpret_cast<UINT64>(HiiHandle);
  // The root formset (last) has no title of its own.
  for (UINTN I = 0; I + 1 < gFormsetCount; I++) {
    const FORMSET_RECORD& F = gFormsets[I];
    if (F.HiiHandle != Handle || F.FormsPackage == nullptr) continue;
    if (PackageLength(F.FormsPackage) < sizeof(EFI_HII_PACKAGE_HEADER) + 2) continue;
    const UINT8* FormSet = F.FormsPackage + sizeof(EFI_HII_PACKAGE_HEADER);
    if (IfrOpCode(FormSet) != EFI_IFR_FORM_SET_OP) continue;
    *Title = IfrU16(FormSet, 18);
    *Help = IfrU16(FormSet, 20);
    return EFI_SUCCESS;
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS FormsetCollectHandles(EFI_HII_HANDLE** Handles, UINTN* Count) {
  if (Handles == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  if (gSendFormRunning) {
    UINTN Bytes = gSendFormHandleCount * sizeof(EFI_HII_HANDLE);
    EFI_HII_HANDLE* Copy = static_cast<EFI_HII_HANDLE*>(PoolAllocZeroed(Bytes ? Bytes : 1));
    if (Copy == nullptr) return EFI_OUT_OF_RESOURCES;
    if (Bytes != 0) MemCopy(Copy, gSendFormHandles, Bytes);
    *Handles = Copy;
    *Count = gSendFormHandleCount;
    return EFI_SUCCESS;
  }
  EFI_HII_DATABASE_PROTOCOL* Db = Database();
  if (Db == nullptr) return EFI_NOT_FOUND;
  UINTN Length = 16 * sizeof(EFI_HII_HANDLE);
  for (UINTN Try = 0; Try < kExportTries; Try++) {
    EFI_HII_HANDLE* Buffer = static_cast<EFI_HII_HANDLE*>(PoolAllocZeroed(Length));
    if (Buffer == nullptr) return EFI_OUT_OF_RESOURCES;
    UINTN Needed = Length;
    EFI_STATUS Status = Db->ListPackageLists(Db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Needed, Buffer);
    if (!EFI_ERROR(Status) && Needed <= Length) {
      *Handles = Buffer;
      *Count = Needed / sizeof(EFI_HII_HANDLE);
      return EFI_SUCCESS;
    }
    PoolFree(Buffer);
    if (Status == EFI_NOT_FOUND) {
      *Handles = nullptr;
      *Count = 0;
      return EFI_SUCCESS;
    }
    if (Status != EFI_BUFFER_TOO_SMALL || Needed <= Length) return Status;
    Length = Needed;
  }
  return EFI_BUFFER_TOO_SMALL;
}

UINTN FormsetFindIndex(const FORMSET_CLASS_RECORD* ClassRecord, UINT16 Class, UINT16 Subclass, UINT16 FormId) {
  UINTN Root = gFormsetCount == 0 ? 0 : gFormsetCount - 1;
  if (ClassRecord == nullptr) return Root;
  for (UINTN I = 0; I < Root; I++) {
    const FORMSET_RECORD& F = gFormsets[I];
    if (F.FormsPackage == nullptr || PackageLength(F.FormsPackage) <= sizeof(EFI_HII_PACKAGE_HEADER)) continue;
    const UINT8* FormSet = F.FormsPackage + sizeof(EFI_HII_PACKAGE_HEADER);
    if (!IfrGuidEqual(IfrGuid(FormSet, 2), ClassRecordGuid(ClassRecord))) continue;
    if (F.Class != Class || F.Subclass != Subclass) continue;
    if (HoldsForm(I, FormId)) return I;
  }
  return Root;
}

VOID FormsetFormIndexClose() {
  for (UINTN I = 0; I < gFormIdListCount; I++) PoolFree(gFormIdLists[I].Ids);
  FreePoolAndClear(&gFormIdLists);
  gFormIdListCount = 0;
}

VOID FormsetFormIndexOpen() {
  FormsetFormIndexClose();
  UINTN Count = gFormsetCount == 0 ? 0 : gFormsetCount - 1;  // not the root
  if (Count == 0) return;
  gFormIdLists = static_cast<FORM_ID_LIST*>(PoolAllocZeroed(Count * sizeof(FORM_ID_LIST)));
  if (gFormIdLists == nullptr) return;
  gFormIdListCount = Count;
  for (UINTN I = 0; I < Count; I++) {
    FORM_ID_LIST& List = gFormIdLists[I];
    const FORMSET_RECORD& F = gFormsets[I];
    if (F.FormsPackage == nullptr || PackageLength(F.FormsPackage) <= sizeof(EFI_HII_PACKAGE_HEADER)) continue;
    // One slot per two bytes (the shortest opcode) holds every form: one
    // walk fills the list.
    UINTN Slots = PackageLength(F.FormsPackage) / 2 + 1;
    List.Ids = static_cast<UINT16*>(PoolAlloc(Slots * sizeof(UINT16)));
    if (List.Ids == nullptr) continue;  // walked on each look-up
    ForEachFormId(F, [&](UINT16 Id) {
      if (List.Count < Slots) List.Ids[List.Count++] = Id;
      return FALSE;
    });
    List.Package = F.FormsPackage;
  }
}

EFI_HII_HANDLE HiiFindListByGuid(UINTN* Occurrence) {
  EFI_HII_HANDLE None = reinterpret_cast<EFI_HII_HANDLE>(~static_cast<UINTN>(0));
  EFI_HII_DATABASE_PROTOCOL* Db = Database();
  if (Occurrence == nullptr || Db == nullptr) return None;
  UINTN Length = 0;
  EFI_STATUS Status = Db->ListPackageLists(Db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Length, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL || Length == 0) return None;
  EFI_HII_HANDLE* Handles = static_cast<EFI_HII_HANDLE*>(PoolAllocZeroed(Length));
  if (Handles == nullptr) return None;
  EFI_HII_HANDLE Found = None;
  if (!EFI_ERROR(Db->ListPackageLists(Db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Length, Handles))) {
    UINTN Seen = 0;
    for (UINTN I = 0; I < Length / sizeof(EFI_HII_HANDLE) && Found == None; I++) {
      UINTN Size = 0;
      UINT8* List = ExportList(Db, Handles[I], &Size);
      BOOLEAN Match = List != nullptr && Size >= sizeof(EFI_HII_PACKAGE_LIST_HEADER) &&
                      MemCompare(List, &gSetupPackageListGuid, sizeof(EFI_GUID)) == 0;
      PoolFree(List);
      if (Match && Seen++ == *Occurrence) Found = Handles[I];
    }
  }
  PoolFree(Handles);
  if (Found != None) (*Occurrence)++;
  return Found;
}
