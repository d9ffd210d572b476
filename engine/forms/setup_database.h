// The setup database: finding its section in the driver's own firmware
// file, checking every offset and count of it against the section, and the
// two sets of table pointers (the database's own and the current ones that
// the formset loader replaces by merged tables).
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/formset_class_record.h"
#include "engine/forms/page_record.h"
#include "engine/forms/setup_data_header.h"
#include "engine/forms/variable_record.h"

// The database as loaded, never replaced while the driver runs.
struct SETUP_DATABASE {
  UINT8* Section;     // the section data as ReadSection returned it (owned)
  UINTN SectionSize;
  UINT8* Base;        // Section + 16: every table offset counts from here
  UINTN Size;         // SectionSize - 16
  SETUP_DATA_HEADER* Header;
  SETUP_SCREEN_DEFAULTS* ScreenDefaults;
  SETUP_DATA_LIST* PageList;
  UINT8* ControlBlock;
  UINTN ControlBlockSize;  // from the block to the end of the section
  SETUP_DATA_LIST* VariableList;
  SETUP_DATA_LIST* FormsetClassList;
  FORMSET_CLASS_RECORD* FirstFormsetClass;  // null for an empty class list
  UINT8* AuxBlock;
  UINTN AuxBlockSize;
  SETUP_DATA_LIST* GuidKeyedList;
  UINTN StartCount;  // gDriverStartCount when it was loaded
};
extern SETUP_DATABASE gSetupDatabase;

// The current tables: the database's at first, the merged ones after the
// formset loader ran.
extern UINT8* gSetupPageBlob;                // the block that page offsets count from
extern SETUP_DATA_LIST* gSetupPageTable;     // page list
extern UINT8* gSetupControlBlob;             // control block
extern SETUP_DATA_LIST* gSetupVariableTable;  // variable list (offsets from the list)
extern SETUP_DATA_LIST* gFormsetClassList;    // class list (offsets from the list)
extern FORMSET_CLASS_RECORD* gFirstFormsetClassRecord;

// Checks a database section (Data points at the subtype GUID, Size bytes):
// the header, every table offset and count, every page, control, variable,
// class and special-control record lie inside it, names are terminated,
// page class indices, control variable indices and destinations name
// existing entries, the control block starts with a record and the
// auxiliary block has an entry per class record from index 1 on.
// @retval EFI_SUCCESS           The database fits its section.
// @retval EFI_NOT_FOUND         Data does not start with the database GUID.
// @retval EFI_VOLUME_CORRUPTED  An offset, count or record lies outside it.
EFI_STATUS SetupDataValidate(const UINT8* Data, UINTN Size);

// Takes Section (a pool buffer of SectionSize bytes that starts with the
// database GUID) as the database when it passes SetupDataValidate; frees it
// otherwise. A database loaded before in this start is freed first.
// @retval EFI_SUCCESS           The database is loaded, gSetupPageBlob is its base.
// @retval EFI_INVALID_PARAMETER Section is null.
// @retval EFI_NOT_FOUND / EFI_VOLUME_CORRUPTED  As SetupDataValidate.
EFI_STATUS SetupDataLoadFromBuffer(UINT8* Section, UINTN SectionSize);

// Finds the database section in the driver's own firmware file: the file
// named by the firmware-file node of ImageHandle's Loaded Image, read
// through the Firmware Volume 2 protocol of its device handle, trying
// freeform subtype-GUID sections in order until one carries the database
// GUID.
// @retval EFI_SUCCESS           Loaded (see SetupDataLoadFromBuffer).
// @retval EFI_NOT_FOUND         The file path has no firmware-file node, or
//                               no section carries the database GUID.
// @retval EFI_VOLUME_CORRUPTED  The database section does not hold together.
// @retval other                 The HandleProtocol or ReadSection status.
EFI_STATUS SetupDataLoadFromFv(EFI_HANDLE ImageHandle);

// Points both sets of table pointers at the loaded database and allocates
// the zero-filled 80-byte state record of the POST screen, which it
// returns (the caller owns it). Null when no database is loaded or the
// allocation fails; the pointers are bound either way when one is loaded.
VOID* SetupDataBindTables();
constexpr UINTN kPostScreenStateSize = 80;

// Points the current tables back at the database's own.
EFI_STATUS SetupDataRelease();

// Frees the database section and clears every table pointer (driver
// unload; the tests between platforms).
VOID SetupDataFree();

// The variable record at Index of the current variable table; null past
// its count or without a table.
VARIABLE_RECORD* GetVariableRecord(UINTN Index);
// Entries of the current variable table (0 without one).
UINTN GetVariableCount();
