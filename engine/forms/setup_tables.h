// The growable working tables of the parser and the loader: the control
// block, the page block and list, the variable and class blocks and lists,
// their appends, the page record under construction and the reported
// limits.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/formset_class_record.h"
#include "engine/forms/page_record.h"
#include "engine/forms/setup_data_header.h"
#include "engine/forms/variable_record.h"

// A growable table: base, allocated and used sizes.
struct SETUP_TABLE {
  UINT8* Base;
  UINTN Allocated;
  UINTN Used;
};

extern SETUP_TABLE gControlTable;   // control records at 8-byte alignment
extern SETUP_TABLE gPageBlock;      // page records
extern SETUP_TABLE gPageList;       // u32 count, u32 offsets; slot 0 left for the root page
extern SETUP_TABLE gVariableBlock;  // VARIABLE_RECORDs
extern SETUP_TABLE gVariableList;
extern SETUP_TABLE gClassBlock;     // FORMSET_CLASS_RECORDs
extern SETUP_TABLE gClassList;

// Set while formsets are added or removed at run time: control records of
// the same size are reused from free records.
extern BOOLEAN gSetupDynamicUpdate;
// Index of the variable appended last.
extern UINTN gLastAppendedVariableIndex;
// Messages ReportFatalSetupError showed (tests).
extern UINTN gFatalSetupErrorCount;

// Limits that are reported, not enforced.
constexpr UINTN kMaxSupportedVariables = 299;
constexpr UINTN kMaxSupportedControls = 65533;
// Bounds of what the reserves above take ahead of the appends.
constexpr UINTN kMaxVariableReserve = 65536;
constexpr UINTN kMaxPageReserveBytes = 64u << 20;

// The count of a list table (0 before its first append).
UINT32 SetupTableListCount(const SETUP_TABLE& List);

// Appends Size bytes of Record at 8-byte alignment, or reuses a free record
// of the same size during a dynamic update; *Offset is its offset.
// @retval EFI_INVALID_PARAMETER Record or Offset null, Size below the record's size.
// @retval EFI_OUT_OF_RESOURCES  No pool.
EFI_STATUS AppendControlRecord(const CONTROL_RECORD* Record, UINTN Size, UINT32* Offset);
// Appends Bytes of control records laid out as the control block holds
// them (each record at 8-byte alignment from the first; the caller has
// checked them) in one copy, the first at 8-byte alignment; *Offset is its
// offset. Never reuses a free record: not for a dynamic update.
// @retval EFI_INVALID_PARAMETER Records or Offset null, Bytes below one record header.
// @retval EFI_OUT_OF_RESOURCES  No pool.
EFI_STATUS AppendControlRun(const UINT8* Records, UINTN Bytes, UINT32* Offset);
// The reserves below grow a table ahead, to exactly the size a known set
// of appends needs, so that the appends copy it at most once. The room
// they add is not cleared (the appends write it): SetupTablesClearSlack
// clears what the appends leave.
//
// Grows the control table to hold Bytes more than it uses.
// @retval EFI_OUT_OF_RESOURCES  No pool (the table is as it was).
EFI_STATUS ReserveControlRecords(UINTN Bytes);
// Grows the variable block and list (opening the list) to hold Count more
// records, at most kMaxVariableReserve.
// @retval EFI_OUT_OF_RESOURCES  Count too large or no pool (the tables hold what they held).
EFI_STATUS ReserveVariableRecords(UINTN Count);
// Grows the page block to hold Bytes more (at most kMaxPageReserveBytes);
// the page list is left as it is.
// @retval EFI_OUT_OF_RESOURCES  Too large or no pool (the block holds what it held).
EFI_STATUS ReservePageRecords(UINTN Bytes);
// Zeroes every table's bytes past its used end, as the tables grown by
// appends alone have them.
VOID SetupTablesClearSlack();
// Appends a page record (Size bytes) to the page block and its offset to
// the page list (which starts with slot 0 for the root page).
EFI_STATUS AppendPageRecord(const PAGE_RECORD* Record, UINTN Size);
// As AppendPageRecord, without a record to copy: *Record points at the
// Size bytes it appended, for the caller to fill in place (they stay put
// until the next page record is appended).
EFI_STATUS AppendPageRecordSpace(UINTN Size, PAGE_RECORD** Record);
// Appends a 128-byte VARIABLE_RECORD; gLastAppendedVariableIndex becomes its
// index. From the 300th variable on the limit message is shown.
EFI_STATUS AppendVariableRecord(const VARIABLE_RECORD* Record);
// Appends the VARIABLE_RECORDs of a database list (each at its entry's
// offset from List, checked by the caller) as AppendVariableRecord does
// one by one, the tables grown once for all of them.
// @retval EFI_INVALID_PARAMETER List is null.
// @retval EFI_OUT_OF_RESOURCES  No pool.
EFI_STATUS AppendVariableList(const SETUP_DATA_LIST* List);
// Appends a 20-byte FORMSET_CLASS_RECORD.
EFI_STATUS AppendFormsetClassRecord(const FORMSET_CLASS_RECORD* Record);

// Appends to a page record under construction. The first call (*Buffer
// null) copies Size bytes of Data (a page header, with its offsets when it
// holds controls) into a buffer of exactly that size; the used size is Size
// when the header holds controls, else the header alone. Later calls append
// Data (a u32 control offset), growing by 128 bytes, and count the control.
EFI_STATUS AppendToBuffer(VOID** Buffer, UINTN* Allocated, UINTN* Used, const VOID* Data, UINTN Size);
// As AppendToBuffer; the first call's buffer also holds Room zeroed bytes
// past Size, so that appends of that many bytes in all do not move it.
EFI_STATUS AppendToBufferWithRoom(VOID** Buffer, UINTN* Allocated, UINTN* Used, const VOID* Data, UINTN Size,
                                  UINTN Room);

// Shows Message under the title " Unrecoverable Error" in the POST
// manager's information box, which closes itself after 20 seconds; without
// the POST manager, or when the box cannot be shown, the two lines go to
// the console. Returns; the caller goes on.
VOID ReportFatalSetupError(const CHAR16* Message);
// Reports "Reached ORU Maximum supported Controls" when a parsed page holds
// more than kMaxSupportedControls controls.
VOID CheckPageControlLimit(UINTN ControlCount);

// Frees every working table.
VOID SetupTablesFree();
