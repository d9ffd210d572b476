// The setup database: the section search in the driver's firmware file,
// the bounds check of every table, and the bound table pointers.
#include "engine/forms/setup_database.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/special_control_record.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/loaded_image.h"

// Holds one setup database at a time as a pool buffer: a GUID followed by tables that refer to
// each other by offset. SetupDataLoadFromFv finds the section and hands it to
// SetupDataLoadFromBuffer, which takes ownership and validates it before replacing the current
// one. SetupDataBindTables must come next: it turns the header offsets into pointers and copies
// them to the globals below, which the variable lookups read. Later code follows offsets without
// bounds checks, relying on the validation done at load.
SETUP_DATABASE gSetupDatabase;
UINT8* gSetupPageBlob;
SETUP_DATA_LIST* gSetupPageTable;
UINT8* gSetupControlBlob;
SETUP_DATA_LIST* gSetupVariableTable;
SETUP_DATA_LIST* gFormsetClassList;
FORMSET_CLASS_RECORD* gFirstFormsetClassRecord;

namespace {

// Section instances tried before the search gives up on a volume that
// never stops answering.
constexpr UINTN kMaxSectionInstances = 0x10000;

// A bounds-checked view of the database from its base.
class DatabaseView {
 public:
  DatabaseView(const UINT8* Base, UINT64 Size) : Base_(Base), Size_(Size) {}

  // Subtracting from Size_ instead of adding Offset and Length keeps huge values from wrapping.
  // With Size_ 100, offset 96 and length 4 fit, while offset 97 leaves 3 bytes and fails. Offset
  // 100 passes only with length 0.
  bool Fits(UINT64 Offset, UINT64 Length) const { return Offset <= Size_ && Length <= Size_ - Offset; }
  UINT32 U32(UINT64 Offset) const {
    UINT32 Value;
    // Copied bytewise because the file's offsets need not be aligned. The caller must have checked
    // the range already.
    __builtin_memcpy(&Value, Base_ + Offset, sizeof Value);
    return Value;
  }
  const UINT8* At(UINT64 Offset) const { return Base_ + Offset; }

  // A list at Offset: its count when the count and every offset fit.
  bool List(UINT64 Offset, UINT32* Count) const {
    if (!Fits(Offset, 4)) return false;
    UINT32 N = U32(Offset);
    // The count is widened before the multiplication so that it cannot wrap in 32 bits. A count of
    // 3 at offset 0x20 needs entries from 0x24 up to 0x30; an empty list passes.
    if (!Fits(Offset + 4, static_cast<UINT64>(N) * 4)) return false;
    *Count = N;
    return true;
  }
  // Entry I of the list at Offset (checked by List).
  UINT32 ListEntry(UINT64 Offset, UINT32 I) const { return U32(Offset + 4 + static_cast<UINT64>(I) * 4); }

 private:
  const UINT8* Base_;
  UINT64 Size_;
};

// List lengths gathered before any record is examined, so that indexes from one table into another
// can be checked.
struct DatabaseShape {
  UINT32 PageCount;
  UINT32 VariableCount;
  UINT32 ClassCount;
};

// Looks at no more than Chars characters, so a name that fills its field without a terminator is
// rejected instead of being read past its end.
bool NameTerminated(const CHAR16* Name, UINTN Chars) {
  for (UINTN I = 0; I < Chars; I++) {
    CHAR16 C;
    __builtin_memcpy(&C, Name + I, sizeof C);
    if (C == 0) return true;
  }
  return false;
}

bool CheckControl(const DatabaseView& Db, UINT64 ControlBlock, UINT64 Offset, const DatabaseShape& Shape) {
  UINT64 At = ControlBlock + Offset;
  // The sum above may have wrapped, so it is tested before At is used for any read.
  if (Offset > ~static_cast<UINT64>(0) - ControlBlock || !Db.Fits(At, kControlRecordHeaderSize)) return false;
  CONTROL_RECORD Header;
  __builtin_memcpy(&Header, Db.At(At), sizeof Header);
  // The full size is computed from the header, hence two checks: first the header, then the whole
  // record.
  if (!Db.Fits(At, ControlRecordSize(&Header))) return false;
  // Index 0 is accepted even when the variable list is empty; any other index must name an
  // existing entry.
  if (Header.VariableIndex != 0 && Header.VariableIndex >= Shape.VariableCount) return false;
  if (Header.DestinationPageId != kNoDestinationPage && Header.DestinationPageId >= Shape.PageCount) return false;
  return true;
}

bool CheckPages(const DatabaseView& Db, const SETUP_DATA_HEADER& H, const DatabaseShape& Shape) {
  if (Shape.PageCount == 0) return false;  // page 0, the root page, must exist
  for (UINT32 P = 0; P < Shape.PageCount; P++) {
    // Page entries count from the database base, unlike the variable and class entries, which
    // count from the start of their own list.
    UINT64 At = Db.ListEntry(H.PageListOffset, P);
    if (!Db.Fits(At, kPageRecordHeaderSize)) return false;
    PAGE_RECORD Page;
    __builtin_memcpy(&Page, Db.At(At), kPageRecordHeaderSize);
    // Covers the array of control offsets behind the header, which the loop below reads.
    if (!Db.Fits(At, PageRecordSize(Page.ControlCount))) return false;
    // Since page 0 must exist and name a class, a database without formset classes never passes.
    if (Page.FormsetClassIndex >= Shape.ClassCount) return false;
    for (UINT32 C = 0; C < Page.ControlCount; C++) {
      if (!CheckControl(Db, H.ControlBlockOffset, Db.U32(At + kPageRecordHeaderSize + 4ull * C), Shape)) return false;
    }
  }
  return true;
}

// Expects a list already accepted by List, and takes its entries as offsets from the list itself.
bool CheckRecords(const DatabaseView& Db, UINT64 ListOffset, UINT32 Count, UINT64 RecordSize) {
  for (UINT32 I = 0; I < Count; I++) {
    if (!Db.Fits(ListOffset + Db.ListEntry(ListOffset, I), RecordSize)) return false;
  }
  return true;
}

bool CheckVariables(const DatabaseView& Db, UINT64 ListOffset, UINT32 Count) {
  // Must run first: the loop below reads names from the records without further bounds checks.
  if (!CheckRecords(Db, ListOffset, Count, sizeof(VARIABLE_RECORD))) return false;
  for (UINT32 I = 0; I < Count; I++) {
    const UINT8* Record = Db.At(ListOffset + Db.ListEntry(ListOffset, I));
    if (!NameTerminated(reinterpret_cast<const CHAR16*>(Record + offsetof(VARIABLE_RECORD, Name)),
                        kVariableNameChars)) {
      return false;
    }
  }
  return true;
}

bool CheckDatabase(const DatabaseView& Db) {
  if (!Db.Fits(0, sizeof(SETUP_DATA_HEADER))) return false;
  SETUP_DATA_HEADER H;
  __builtin_memcpy(&H, Db.At(0), sizeof H);
  if (!Db.Fits(H.ScreenDefaultsOffset, kScreenDefaultsUsedSize)) return false;
  DatabaseShape Shape{};
  UINT32 SpecialCount = 0;
  // These calls fill Shape, so they have to precede the control and page checks. AuxBlockEndOffset
  // is both the end of the aux block and the start of the special control list.
  if (!Db.List(H.PageListOffset, &Shape.PageCount) || !Db.List(H.VariableListOffset, &Shape.VariableCount) ||
      !Db.List(H.FormsetClassListOffset, &Shape.ClassCount) || !Db.List(H.AuxBlockEndOffset, &SpecialCount)) {
    return false;
  }
  // The control block starts with a record: pages without controls and the
  // root links copy it.
  if (!CheckControl(Db, H.ControlBlockOffset, 0, Shape)) return false;
  if (H.AuxBlockOffset > H.AuxBlockEndOffset || !Db.Fits(H.AuxBlockOffset, H.AuxBlockEndOffset - H.AuxBlockOffset)) {
    return false;
  }
  // The aux block needs one entry fewer than there are classes: 5 classes require 4 entries.
  // Testing for zero first keeps ClassCount - 1 from wrapping.
  if (Shape.ClassCount > 0 &&
      H.AuxBlockEndOffset - H.AuxBlockOffset < static_cast<UINT64>(Shape.ClassCount - 1) * sizeof(SETUP_AUX_ENTRY)) {
    return false;
  }
  return CheckRecords(Db, H.FormsetClassListOffset, Shape.ClassCount, sizeof(FORMSET_CLASS_RECORD)) &&
         CheckRecords(Db, H.AuxBlockEndOffset, SpecialCount, sizeof(SPECIAL_CONTROL_RECORD)) &&
         CheckVariables(Db, H.VariableListOffset, Shape.VariableCount) && CheckPages(Db, H, Shape);
}

VOID ForgetDatabase() {
  MemZero(&gSetupDatabase, sizeof gSetupDatabase);
  gSetupPageBlob = nullptr;
  gSetupPageTable = nullptr;
  gSetupControlBlob = nullptr;
  gSetupVariableTable = nullptr;
  gFormsetClassList = nullptr;
  gFirstFormsetClassRecord = nullptr;
}

VOID PointCurrentTablesAtDatabase() {
  gSetupPageBlob = gSetupDatabase.Base;
  gSetupPageTable = gSetupDatabase.PageList;
  gSetupControlBlob = gSetupDatabase.ControlBlock;
  gSetupVariableTable = gSetupDatabase.VariableList;
  gFormsetClassList = gSetupDatabase.FormsetClassList;
  gFirstFormsetClassRecord = gSetupDatabase.FirstFormsetClass;
}

// The GUID of the firmware file the loaded image came from.
EFI_STATUS DriverFileName(EFI_LOADED_IMAGE_PROTOCOL* Image, EFI_GUID* Name) {
  const EFI_DEVICE_PATH_PROTOCOL* Node = Image->FilePath;
  // Only the first node of the path is considered. The length check ensures that the GUID behind
  // the node header is really there.
  if (Node == nullptr || (Node->Type & 0x7F) != MEDIA_DEVICE_PATH || Node->SubType != MEDIA_PIWG_FW_FILE_DP ||
      DevicePathNodeLength(Node) < sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)) {
    return EFI_NOT_FOUND;
  }
  __builtin_memcpy(Name, reinterpret_cast<const UINT8*>(Node) + sizeof(EFI_DEVICE_PATH_PROTOCOL), sizeof *Name);
  return EFI_SUCCESS;
}

}  // namespace

// EFI_NOT_FOUND means the data is not a setup database at all; EFI_VOLUME_CORRUPTED means the GUID
// matched but a table check failed. Offsets count from behind the 16-byte GUID, so a 0x1000-byte
// section holds a 0xFF0-byte database.
EFI_STATUS SetupDataValidate(const UINT8* Data, UINTN Size) {
  if (Data == nullptr || Size < sizeof(EFI_GUID)) return EFI_NOT_FOUND;
  if (MemCompare(Data, &gSetupDatabaseSectionGuid, sizeof(EFI_GUID)) != 0) return EFI_NOT_FOUND;
  DatabaseView Db(Data + sizeof(EFI_GUID), Size - sizeof(EFI_GUID));
  return CheckDatabase(Db) ? EFI_SUCCESS : EFI_VOLUME_CORRUPTED;
}

// Owns Section from the call on, and frees it if validation fails.
EFI_STATUS SetupDataLoadFromBuffer(UINT8* Section, UINTN SectionSize) {
  if (Section == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status = SetupDataValidate(Section, SectionSize);
  if (EFI_ERROR(Status)) {
    PoolFree(Section);
    return Status;
  }
  // Reached only after the new section has passed, so a bad one leaves the current database in
  // place.
  SetupDataFree();
  SETUP_DATABASE& D = gSetupDatabase;
  D.Section = Section;
  D.SectionSize = SectionSize;
  D.Base = Section + sizeof(EFI_GUID);
  D.Size = SectionSize - sizeof(EFI_GUID);
  D.Header = reinterpret_cast<SETUP_DATA_HEADER*>(D.Base);
  // Remembered so that SetupDataFree can tell whether the section belongs to the current driver
  // start.
  D.StartCount = gDriverStartCount;
  // Only this global is set here; the others stay null until SetupDataBindTables, so
  // GetVariableCount returns 0 until then.
  gSetupPageBlob = D.Base;
  return EFI_SUCCESS;
}

EFI_STATUS SetupDataLoadFromFv(EFI_HANDLE ImageHandle) {
  EFI_LOADED_IMAGE_PROTOCOL* Image = nullptr;
  EFI_STATUS Status =
      gBS->HandleProtocol(ImageHandle, GuidPtr(gEfiLoadedImageProtocolGuid), reinterpret_cast<VOID**>(&Image));
  if (EFI_ERROR(Status)) return Status;
  if (Image == nullptr) return EFI_NOT_FOUND;
  EFI_FIRMWARE_VOLUME2_PROTOCOL* Fv = nullptr;
  Status = gBS->HandleProtocol(Image->DeviceHandle, GuidPtr(gEfiFirmwareVolume2ProtocolGuid),
                               reinterpret_cast<VOID**>(&Fv));
  if (EFI_ERROR(Status)) return Status;
  if (Fv == nullptr) return EFI_NOT_FOUND;
  EFI_GUID FileName;
  Status = DriverFileName(Image, &FileName);
  if (EFI_ERROR(Status)) return Status;
  for (UINTN Instance = 0; Instance < kMaxSectionInstances; Instance++) {
    // A null buffer asks ReadSection to allocate one from pool, which is then ours to free or pass
    // on.
    VOID* Buffer = nullptr;
    UINTN Size = 0;
    UINT32 Authentication = 0;
    Status = Fv->ReadSection(Fv, &FileName, kSetupDatabaseSectionType, Instance, &Buffer, &Size, &Authentication);
    // Running out of instances also ends the loop here, with the volume's own status.
    if (EFI_ERROR(Status)) return Status;
    if (Buffer != nullptr && Size >= sizeof(EFI_GUID) &&
        MemCompare(Buffer, &gSetupDatabaseSectionGuid, sizeof(EFI_GUID)) == 0) {
      // The first section with the right GUID decides the result; if it is corrupt, later
      // instances are not tried.
      return SetupDataLoadFromBuffer(static_cast<UINT8*>(Buffer), Size);
    }
    PoolFree(Buffer);
  }
  return EFI_NOT_FOUND;
}

// Each call allocates a new zeroed state buffer and returns it without keeping a pointer to it.
// Null is returned when no database is loaded.
VOID* SetupDataBindTables() {
  SETUP_DATABASE& D = gSetupDatabase;
  if (D.Base == nullptr) return nullptr;
  const SETUP_DATA_HEADER* H = D.Header;
  D.ScreenDefaults = reinterpret_cast<SETUP_SCREEN_DEFAULTS*>(D.Base + H->ScreenDefaultsOffset);
  D.PageList = reinterpret_cast<SETUP_DATA_LIST*>(D.Base + H->PageListOffset);
  D.ControlBlock = D.Base + H->ControlBlockOffset;
  // Extends to the end of the database, not to the next table.
  D.ControlBlockSize = D.Size - H->ControlBlockOffset;
  D.VariableList = reinterpret_cast<SETUP_DATA_LIST*>(D.Base + H->VariableListOffset);
  D.FormsetClassList = reinterpret_cast<SETUP_DATA_LIST*>(D.Base + H->FormsetClassListOffset);
  D.FirstFormsetClass = nullptr;
  if (D.FormsetClassList->Count > 0) {
    D.FirstFormsetClass = reinterpret_cast<FORMSET_CLASS_RECORD*>(reinterpret_cast<UINT8*>(D.FormsetClassList) +
                                                                  SetupListEntry(D.FormsetClassList, 0));
  }
  D.AuxBlock = D.Base + H->AuxBlockOffset;
  D.AuxBlockSize = H->AuxBlockEndOffset - H->AuxBlockOffset;
  D.GuidKeyedList = reinterpret_cast<SETUP_DATA_LIST*>(D.Base + H->AuxBlockEndOffset);
  PointCurrentTablesAtDatabase();
  return PoolAllocZeroed(kPostScreenStateSize);
}

// Frees nothing: it points the globals back at the loaded database's tables. Before
// SetupDataBindTables has run, PageList is null and the globals are left alone.
EFI_STATUS SetupDataRelease() {
  if (gSetupDatabase.PageList != nullptr) PointCurrentTablesAtDatabase();
  return EFI_SUCCESS;
}

VOID SetupDataFree() {
  // A section of an earlier start belongs to a pool that is gone.
  if (gSetupDatabase.Section != nullptr && gSetupDatabase.StartCount == gDriverStartCount) {
    PoolFree(gSetupDatabase.Section);
  }
  // Done even when the section was not freed, so that no pointer into it remains in these globals.
  ForgetDatabase();
}

// Looks in the table the global currently points to and returns a pointer into it, not a copy, so
// a record from the loaded database is invalid after SetupDataFree. With 10 variables, index 9 is
// the last; index 10 gives null.
VARIABLE_RECORD* GetVariableRecord(UINTN Index) {
  SETUP_DATA_LIST* Table = gSetupVariableTable;
  if (Table == nullptr || Index >= Table->Count) return nullptr;
  return reinterpret_cast<VARIABLE_RECORD*>(reinterpret_cast<UINT8*>(Table) + SetupListEntry(Table, Index));
}

UINTN GetVariableCount() { return gSetupVariableTable == nullptr ? 0 : gSetupVariableTable->Count; }
