// The parser's working tables (control block, page block and list, root
// page, variable and class blocks and lists) with their appends, the limits
// and their messages, and the merge of the working tables into the current
// tables of pages, controls, variables and formset classes.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/formset_class_record.h"
#include "engine/forms/page_record.h"
#include "engine/forms/setup_data_header.h"
#include "engine/forms/variable_record.h"

// A growable table: base, allocated and used sizes.
struct SETUP_WORK_TABLE {
  UINT8* Base;
  UINTN Allocated;
  UINTN Used;
};

struct SETUP_WORK_TABLES {
  SETUP_WORK_TABLE ControlBlock;
  SETUP_WORK_TABLE PageBlock;
  SETUP_WORK_TABLE PageList;  // SETUP_DATA_LIST, slot 0 left for the root page
  SETUP_WORK_TABLE RootPage;  // PAGE_RECORD built with AppendToBuffer
  SETUP_WORK_TABLE VariableBlock;
  SETUP_WORK_TABLE VariableList;
  SETUP_WORK_TABLE ClassBlock;
  SETUP_WORK_TABLE ClassList;
  UINTN LastVariableIndex;  // index of the variable appended last
};
extern SETUP_WORK_TABLES gSetupWork;

// Blocks the merge made; the current tables point into them.
extern UINT8* gMergedPageTable;
extern UINT8* gMergedVariableTable;
extern UINT8* gMergedClassTable;

// Set while formsets are added or removed at run time: control records of
// the same size are reused from free records.
extern BOOLEAN gSetupDynamicUpdate;

// Limits that are reported (ReportFatalSetupError), not enforced.
constexpr UINTN kMaxSupportedVariables = 299;
constexpr UINTN kMaxSupportedControls = 65533;

// True when any working table holds something.
BOOLEAN SetupWorkTablesInUse();
// Frees every working table.
VOID SetupWorkTablesFree();
// Frees the merged blocks (the current tables must not point into them
// afterwards; SetupDataRelease points them back at the database).
VOID SetupMergedTablesFree();

// Entries of the working lists (0 before the first append).
UINTN WorkPageCount();     // 1 once the list exists: slot 0 is the root page
UINTN WorkVariableCount();
UINTN WorkClassCount();
// Records of the working tables; null past the count.
VARIABLE_RECORD* WorkVariable(UINTN Index);
FORMSET_CLASS_RECORD* WorkClass(UINTN Index);
PAGE_RECORD* WorkPage(UINTN PageId);  // page 0: the root page
CONTROL_RECORD* WorkControl(UINT32 Offset);

// Appends Size bytes of Record to the control block at 8-byte alignment
// (or reuses a free record of the same size during a dynamic update).
// @retval EFI_SUCCESS           *Offset is the record's offset.
// @retval EFI_INVALID_PARAMETER Record null or Size below the header.
// @retval EFI_OUT_OF_RESOURCES  No pool.
EFI_STATUS AppendControlRecord(const CONTROL_RECORD* Record, UINTN Size, UINT32* Offset);
// Appends the page record (Size bytes) to the page block and its offset to
// the page list; the page's id is the list slot it gets.
EFI_STATUS AppendPageRecord(const PAGE_RECORD* Page, UINTN Size);
// Appends a VARIABLE_RECORD; gSetupWork.LastVariableIndex becomes its index.
// From the 300th variable on the limit message is shown after the append.
EFI_STATUS AppendVariableRecord(const VARIABLE_RECORD* Record);
// Appends a FORMSET_CLASS_RECORD; *Index (optional) its index.
EFI_STATUS AppendFormsetClassRecord(const FORMSET_CLASS_RECORD* Record, UINTN* Index);

// Appends to a page record under construction. The first call (*Buffer
// null) copies Size bytes of Data (a page header with or without offsets)
// into a new buffer of exactly that size; its used size is Size when the
// header holds controls, else the header alone. Later calls append Data (a
// u32 control offset), growing by 128 bytes, and count the control.
EFI_STATUS AppendToBuffer(UINT8** Buffer, UINTN* Allocated, UINTN* Used, const VOID* Data, UINTN Size);

// Shows Message in a POST information box titled " Unrecoverable Error"
// for 20 seconds, or on the console output when no box can be shown.
VOID ReportFatalSetupError(const CHAR16* Message);
// Number of messages shown since the last reset (tests).
extern UINTN gFatalSetupErrorCount;

// The three merges: classes, then variables (growing the value caches when
// the count changed), then pages. Each frees the working parts it used.
EFI_STATUS MergeFormsetClassTables();
EFI_STATUS MergeVariableTables();
EFI_STATUS MergePageTables();
