// The growable working tables of the parser and the loader.
#include "engine/forms/setup_tables.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/setup_data_header.h"

SETUP_TABLE gControlTable;
SETUP_TABLE gPageBlock;
SETUP_TABLE gPageList;
SETUP_TABLE gVariableBlock;
SETUP_TABLE gVariableList;
SETUP_TABLE gClassBlock;
SETUP_TABLE gClassList;
BOOLEAN gSetupDynamicUpdate;
UINTN gLastAppendedVariableIndex;
UINTN gFatalSetupErrorCount;

namespace {
constexpr CHAR16 kFatalSetupErrorTitle[] = u" Unrecoverable Error";
constexpr UINTN kFatalSetupErrorSeconds = 20;
}  // namespace

namespace {

constexpr UINTN kPageListFirst = 512;
constexpr UINTN kListFirst = 128;
constexpr UINTN kListStep = 128;

// A table of this many steps or more at least doubles when it grows, so
// that a table of N records is copied O(N) times in all, not O(N^2).
constexpr UINTN kDoublingSteps = 4;

// Moves Table into a new block of Size bytes that holds what it held. The
// bytes past the old block are zeroed when Clear is TRUE; left as the pool
// gives them otherwise, for appends that are about to write them.
EFI_STATUS Resize(SETUP_TABLE* Table, UINTN Size, BOOLEAN Clear) {
  UINT8* Bigger = static_cast<UINT8*>(PoolAlloc(Size));
  if (Bigger == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Kept = Table->Allocated < Size ? Table->Allocated : Size;
  MemCopy(Bigger, Table->Base, Kept);
  if (Clear) MemZero(Bigger + Kept, Size - Kept);
  PoolFree(Table->Base);
  Table->Base = Bigger;
  Table->Allocated = Size;
  return EFI_SUCCESS;
}

// Grows Table to at least Needed bytes in steps of Step; a table already
// kDoublingSteps steps long grows to at least twice its size (still whole
// steps); Step 0 grows it to exactly Needed. The new room is zeroed
// unless Clear is FALSE.
EFI_STATUS GrowTo(SETUP_TABLE* Table, UINTN Needed, UINTN Step, BOOLEAN Clear = TRUE) {
  if (Needed <= Table->Allocated) return EFI_SUCCESS;
  UINTN Size = Step == 0 ? Needed : Table->Allocated;
  if (Step != 0 && Size / Step >= kDoublingSteps && Size <= ~static_cast<UINTN>(0) / 2) Size *= 2;
  while (Size < Needed) Size += Step;
  return Resize(Table, Size, Clear);
}

// A list starts with its first allocation (its slots zeroed unless Clear
// is FALSE); the page list keeps slot 0 for the root page.
EFI_STATUS OpenList(SETUP_TABLE* List, UINTN First, UINT32 InitialCount, BOOLEAN Clear = TRUE) {
  if (List->Base != nullptr) return EFI_SUCCESS;
  EFI_STATUS Status = GrowTo(List, First, First, Clear);
  if (EFI_ERROR(Status)) return Status;
  MemCopy(List->Base, &InitialCount, sizeof InitialCount);
  List->Used = 4 + 4 * static_cast<UINTN>(InitialCount);
  return EFI_SUCCESS;
}

EFI_STATUS ListAppend(SETUP_TABLE* List, UINT32 Offset) {
  EFI_STATUS Status = GrowTo(List, List->Used + 4, kListStep);
  if (EFI_ERROR(Status)) return Status;
  MemCopy(List->Base + List->Used, &Offset, sizeof Offset);
  List->Used += 4;
  UINT32 Count = SetupTableListCount(*List) + 1;
  MemCopy(List->Base, &Count, sizeof Count);
  return EFI_SUCCESS;
}

// Copies Size bytes to the table's used end and lists the offset.
EFI_STATUS AppendRecord(SETUP_TABLE* Block, UINTN Needed, UINTN Step, SETUP_TABLE* List, const VOID* Record,
                        UINTN Size) {
  EFI_STATUS Status = OpenList(List, kListFirst, 0);
  if (EFI_ERROR(Status)) return Status;
  Status = GrowTo(Block, Needed, Step);
  if (EFI_ERROR(Status)) return Status;
  UINTN Offset = Block->Used;
  Status = ListAppend(List, static_cast<UINT32>(Offset));
  if (EFI_ERROR(Status)) return Status;
  MemCopy(Block->Base + Offset, Record, Size);
  Block->Used = Offset + Size;
  return EFI_SUCCESS;
}

// A free control record of exactly Size bytes, walked record by record.
BOOLEAN FindFreeControl(UINTN Size, UINTN* Offset) {
  UINTN At = 0;
  while (At + kControlRecordHeaderSize <= gControlTable.Used) {
    const CONTROL_RECORD* Record = reinterpret_cast<const CONTROL_RECORD*>(gControlTable.Base + At);
    UINT64 RecordSize = ControlRecordSize(Record);
    if (RecordSize > gControlTable.Used - At) return FALSE;
    if (Record->HiiHandle == kControlHandleFree && RecordSize == Size) {
      *Offset = At;
      return TRUE;
    }
    At += static_cast<UINTN>(ControlRecordSlot(RecordSize));
  }
  return FALSE;
}

VOID FreeTable(SETUP_TABLE* Table) {
  FreePoolAndClear(&Table->Base);
  Table->Allocated = Table->Used = 0;
}

}  // namespace

UINT32 SetupTableListCount(const SETUP_TABLE& List) {
  if (List.Base == nullptr || List.Used < 4) return 0;
  UINT32 Count;
  MemCopy(&Count, List.Base, sizeof Count);
  return Count;
}

EFI_STATUS AppendControlRecord(const CONTROL_RECORD* Record, UINTN Size, UINT32* Offset) {
  if (Record == nullptr || Offset == nullptr || Size < ControlRecordSize(Record)) return EFI_INVALID_PARAMETER;
  UINTN At = 0;
  if (gSetupDynamicUpdate && FindFreeControl(Size, &At)) {
    MemCopy(gControlTable.Base + At, Record, Size);
    *Offset = static_cast<UINT32>(At);
    return EFI_SUCCESS;
  }
  return AppendControlRun(reinterpret_cast<const UINT8*>(Record), Size, Offset);
}

EFI_STATUS AppendControlRun(const UINT8* Records, UINTN Bytes, UINT32* Offset) {
  if (Records == nullptr || Offset == nullptr || Bytes < kControlRecordHeaderSize) return EFI_INVALID_PARAMETER;
  UINTN Start = static_cast<UINTN>(ControlRecordSlot(gControlTable.Used));
  // Grow by 4096 when used + padding + records would reach the allocation.
  if (Start + Bytes >= gControlTable.Allocated) {
    EFI_STATUS Status = GrowTo(&gControlTable, Start + Bytes + 1, 4096);
    if (EFI_ERROR(Status)) return Status;
  }
  MemZero(gControlTable.Base + gControlTable.Used, Start - gControlTable.Used);
  MemCopy(gControlTable.Base + Start, Records, Bytes);
  gControlTable.Used = Start + Bytes;
  *Offset = static_cast<UINT32>(Start);
  return EFI_SUCCESS;
}

EFI_STATUS ReserveControlRecords(UINTN Bytes) {
  UINTN Used = static_cast<UINTN>(ControlRecordSlot(gControlTable.Used));
  if (Bytes > ~static_cast<UINTN>(0) - Used - 1) return EFI_OUT_OF_RESOURCES;
  // An append grows the table when its end would reach the allocation.
  return GrowTo(&gControlTable, Used + Bytes + 1, 0, FALSE);
}

EFI_STATUS ReserveVariableRecords(UINTN Count) {
  if (Count > kMaxVariableReserve) return EFI_OUT_OF_RESOURCES;
  // A list not open yet opens at the size the records need.
  EFI_STATUS Status = OpenList(&gVariableList, 4 + 4 * Count, 0, FALSE);
  if (!EFI_ERROR(Status)) Status = GrowTo(&gVariableList, gVariableList.Used + 4 * Count, 0, FALSE);
  if (!EFI_ERROR(Status)) {
    Status = GrowTo(&gVariableBlock, gVariableBlock.Used + sizeof(VARIABLE_RECORD) * Count + 1, 0, FALSE);
  }
  return Status;
}

EFI_STATUS ReservePageRecords(UINTN Bytes) {
  if (Bytes > kMaxPageReserveBytes) return EFI_OUT_OF_RESOURCES;
  return GrowTo(&gPageBlock, gPageBlock.Used + Bytes, 0, FALSE);
}

VOID SetupTablesClearSlack() {
  SETUP_TABLE* Tables[] = {&gControlTable, &gPageBlock,  &gPageList, &gVariableBlock,
                           &gVariableList, &gClassBlock, &gClassList};
  for (SETUP_TABLE* Table : Tables) {
    if (Table->Base != nullptr && Table->Used < Table->Allocated) {
      MemZero(Table->Base + Table->Used, Table->Allocated - Table->Used);
    }
  }
}

EFI_STATUS AppendPageRecord(const PAGE_RECORD* Record, UINTN Size) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  PAGE_RECORD* At = nullptr;
  EFI_STATUS Status = AppendPageRecordSpace(Size, &At);
  if (!EFI_ERROR(Status)) MemCopy(At, Record, Size);
  return Status;
}

EFI_STATUS AppendPageRecordSpace(UINTN Size, PAGE_RECORD** Record) {
  if (Record == nullptr || Size < kPageRecordHeaderSize) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status = OpenList(&gPageList, kPageListFirst, 1);
  if (EFI_ERROR(Status)) return Status;
  UINTN Step = Size > 4096 ? (Size / 4096) * 4096 + 4096 : 4096;
  if (gPageBlock.Used + Size > gPageBlock.Allocated) {
    Status = GrowTo(&gPageBlock, gPageBlock.Allocated + Step, Step);
    if (EFI_ERROR(Status)) return Status;
  }
  UINTN Offset = gPageBlock.Used;
  Status = ListAppend(&gPageList, static_cast<UINT32>(Offset));
  if (EFI_ERROR(Status)) return Status;
  *Record = reinterpret_cast<PAGE_RECORD*>(gPageBlock.Base + Offset);
  gPageBlock.Used = Offset + Size;
  return EFI_SUCCESS;
}

EFI_STATUS AppendVariableRecord(const VARIABLE_RECORD* Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Needed = gVariableBlock.Used + sizeof(VARIABLE_RECORD) + 1;  // "would reach"
  EFI_STATUS Status = AppendRecord(&gVariableBlock, Needed, 256, &gVariableList, Record, sizeof(VARIABLE_RECORD));
  if (EFI_ERROR(Status)) return Status;
  UINT32 Count = SetupTableListCount(gVariableList);
  gLastAppendedVariableIndex = Count - 1;
  if (Count > kMaxSupportedVariables) ReportFatalSetupError(u"Reached ORU Maximum supported variables");
  return EFI_SUCCESS;
}

EFI_STATUS AppendVariableList(const SETUP_DATA_LIST* List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Count = List->Count;
  const UINT8* Records = reinterpret_cast<const UINT8*>(List);
  if (EFI_ERROR(ReserveVariableRecords(Count))) {
    // Too many for one reserve: the appends grow the tables themselves.
    for (UINTN I = 0; I < Count; I++) {
      EFI_STATUS Status = AppendVariableRecord(reinterpret_cast<const VARIABLE_RECORD*>(Records + SetupListEntry(List, I)));
      if (EFI_ERROR(Status)) return Status;
    }
    return EFI_SUCCESS;
  }
  if (Count == 0) return EFI_SUCCESS;
  // The reserve made room for every record and its list entry.
  UINT32 Listed = SetupTableListCount(gVariableList);
  for (UINTN I = 0; I < Count; I++) {
    UINT32 Offset = static_cast<UINT32>(gVariableBlock.Used);
    MemCopy(gVariableBlock.Base + Offset, Records + SetupListEntry(List, I), sizeof(VARIABLE_RECORD));
    gVariableBlock.Used += sizeof(VARIABLE_RECORD);
    MemCopy(gVariableList.Base + gVariableList.Used, &Offset, sizeof Offset);
    gVariableList.Used += sizeof Offset;
    if (++Listed > kMaxSupportedVariables) ReportFatalSetupError(u"Reached ORU Maximum supported variables");
  }
  MemCopy(gVariableList.Base, &Listed, sizeof Listed);
  gLastAppendedVariableIndex = Listed - 1;
  return EFI_SUCCESS;
}

EFI_STATUS AppendFormsetClassRecord(const FORMSET_CLASS_RECORD* Record) {
  if (Record == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Needed = gClassBlock.Used + sizeof(FORMSET_CLASS_RECORD) + 1;
  return AppendRecord(&gClassBlock, Needed, 256, &gClassList, Record, sizeof(FORMSET_CLASS_RECORD));
}

EFI_STATUS AppendToBuffer(VOID** Buffer, UINTN* Allocated, UINTN* Used, const VOID* Data, UINTN Size) {
  return AppendToBufferWithRoom(Buffer, Allocated, Used, Data, Size, 0);
}

EFI_STATUS AppendToBufferWithRoom(VOID** Buffer, UINTN* Allocated, UINTN* Used, const VOID* Data, UINTN Size,
                                  UINTN Room) {
  if (Buffer == nullptr || Allocated == nullptr || Used == nullptr || Data == nullptr) return EFI_INVALID_PARAMETER;
  if (*Buffer == nullptr) {
    if (Size < kPageRecordHeaderSize || Room > kMaxPageReserveBytes) return EFI_INVALID_PARAMETER;
    UINT8* Copy = static_cast<UINT8*>(PoolAlloc(Size + Room));
    if (Copy == nullptr) return EFI_OUT_OF_RESOURCES;
    MemCopy(Copy, Data, Size);
    MemZero(Copy + Size, Room);
    UINT32 Controls;
    MemCopy(&Controls, Copy + offsetof(PAGE_RECORD, ControlCount), sizeof Controls);
    *Buffer = Copy;
    *Allocated = Size + Room;
    *Used = (Controls != 0 && PageRecordSize(Controls) <= Size) ? Size : kPageRecordHeaderSize;
    return EFI_SUCCESS;
  }
  if (*Used < kPageRecordHeaderSize || *Used > *Allocated) return EFI_INVALID_PARAMETER;
  SETUP_TABLE Table{static_cast<UINT8*>(*Buffer), *Allocated, *Used};
  EFI_STATUS Status = GrowTo(&Table, Table.Used + Size, kListStep);
  if (EFI_ERROR(Status)) return Status;
  MemCopy(Table.Base + Table.Used, Data, Size);
  Table.Used += Size;
  PAGE_RECORD* Page = reinterpret_cast<PAGE_RECORD*>(Table.Base);
  Page->ControlCount++;
  *Buffer = Table.Base;
  *Allocated = Table.Allocated;
  *Used = Table.Used;
  return EFI_SUCCESS;
}

VOID ReportFatalSetupError(const CHAR16* Message) {
  gFatalSetupErrorCount++;
  if (gST == nullptr || gST->ConOut == nullptr || Message == nullptr) return;
  // The POST manager's information box, closed after 20 seconds; the
  // console's text when it cannot be shown.
  POST_MANAGER_PROTOCOL* manager = nullptr;
  EFI_EVENT timer = nullptr;
  if (gBS != nullptr &&
      !EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, (VOID**)&manager)) &&
      manager != nullptr && manager->PostInfoBox != nullptr &&
      !EFI_ERROR(manager->PostInfoBox(const_cast<CHAR16*>(kFatalSetupErrorTitle), const_cast<CHAR16*>(Message),
                                      kFatalSetupErrorSeconds, &timer)))
    return;
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16*>(kFatalSetupErrorTitle));
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16*>(u"\r\n"));
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16*>(Message));
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16*>(u"\r\n"));
}

VOID CheckPageControlLimit(UINTN ControlCount) {
  if (ControlCount > kMaxSupportedControls) ReportFatalSetupError(u"Reached ORU Maximum supported Controls");
}

VOID SetupTablesFree() {
  SETUP_TABLE* Tables[] = {&gControlTable, &gPageBlock,  &gPageList, &gVariableBlock,
                           &gVariableList, &gClassBlock, &gClassList};
  for (SETUP_TABLE* Table : Tables) FreeTable(Table);
  gLastAppendedVariableIndex = 0;
}
