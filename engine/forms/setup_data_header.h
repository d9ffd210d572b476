// The setup database as the firmware build stores it: the subtype GUID of
// its freeform section, the header of u32 table offsets, the list form of
// its page, variable, class and special-control lists, and the record of
// the text screen's defaults.
#pragma once

#include "uefi/uefi_base.h"

// Subtype GUID of the freeform section (type 0x18) that holds the database.
inline constexpr EFI_GUID gSetupDatabaseSectionGuid = {
    0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};

// Section type of a freeform subtype-GUID section.
constexpr UINT8 kSetupDatabaseSectionType = 0x18;

#pragma pack(push, 1)

// The database base: the section data plus 16. Every table offset counts
// from here.
struct SETUP_DATA_HEADER {
  UINT8 BuildInfo[20];             // not read by the engine (signature, version, size)
  EFI_GUID RootFormsetGuid;        // the synthetic root formset's GUID
  UINT32 Reserved;                 // not read by the engine
  UINT32 ScreenDefaultsOffset;     // SETUP_SCREEN_DEFAULTS
  UINT32 PageListOffset;           // list of PAGE_RECORD offsets (from the base)
  UINT32 ControlBlockOffset;       // the CONTROL_RECORDs that pages point into
  UINT32 VariableListOffset;       // list of VARIABLE_RECORD offsets (from the list)
  UINT32 AuxBlockOffset;           // one 8-byte entry per class record from index 1 on
  UINT32 AuxBlockEndOffset;        // end of the auxiliary block = the GUID-keyed list
  UINT32 FormsetClassListOffset;   // list of FORMSET_CLASS_RECORD offsets (from the list)
};
static_assert(sizeof(SETUP_DATA_HEADER) == 68, "SETUP_DATA_HEADER is 68 bytes");
static_assert(offsetof(SETUP_DATA_HEADER, RootFormsetGuid) == 20, "root formset GUID at 20");
static_assert(offsetof(SETUP_DATA_HEADER, ScreenDefaultsOffset) == 40, "screen defaults at 40");
static_assert(offsetof(SETUP_DATA_HEADER, PageListOffset) == 44, "page list at 44");
static_assert(offsetof(SETUP_DATA_HEADER, ControlBlockOffset) == 48, "control block at 48");
static_assert(offsetof(SETUP_DATA_HEADER, VariableListOffset) == 52, "variable list at 52");
static_assert(offsetof(SETUP_DATA_HEADER, AuxBlockOffset) == 56, "auxiliary block at 56");
static_assert(offsetof(SETUP_DATA_HEADER, AuxBlockEndOffset) == 60, "GUID-keyed list at 60");
static_assert(offsetof(SETUP_DATA_HEADER, FormsetClassListOffset) == 64, "class list at 64");

// The first bytes of BuildInfo as the setup-database builder writes them:
// "VELKSDB" and a NUL, a u32 format version, the u32 size of the database
// from its base. The engine checks none of them.
constexpr UINT32 kSetupDatabaseFormatVersion = 1;

// A list: a u32 count, then count u32 offsets.
struct SETUP_DATA_LIST {
  UINT32 Count;
  UINT32 Offsets[1];  // Count entries
};
static_assert(offsetof(SETUP_DATA_LIST, Offsets) == 4, "list offsets follow the count");

// The defaults of the text screen: three string ids of the engine's own
// package list. The driver entry rewrites them to 3, 4 and 22.
struct SETUP_SCREEN_DEFAULTS {
  UINT8 Reserved[8];
  UINT16 TitleStringId;
  UINT16 SubtitleStringId;
  UINT16 ThirdLineStringId;
  UINT16 Reserved2;
};
static_assert(sizeof(SETUP_SCREEN_DEFAULTS) == 16, "SETUP_SCREEN_DEFAULTS is 16 bytes");
static_assert(offsetof(SETUP_SCREEN_DEFAULTS, TitleStringId) == 8, "title at 8");
static_assert(offsetof(SETUP_SCREEN_DEFAULTS, SubtitleStringId) == 10, "subtitle at 10");
static_assert(offsetof(SETUP_SCREEN_DEFAULTS, ThirdLineStringId) == 12, "third line at 12");

// The bytes of SETUP_SCREEN_DEFAULTS that the engine reads and writes.
constexpr UINT32 kScreenDefaultsUsedSize = 14;

// One entry of the auxiliary block (class records from index 1 on).
struct SETUP_AUX_ENTRY {
  UINT32 PackageLength;  // the formset's forms package length at build time
  UINT32 Reserved;
};
static_assert(sizeof(SETUP_AUX_ENTRY) == 8, "SETUP_AUX_ENTRY is 8 bytes");

#pragma pack(pop)

// Entry Index of a list (the caller keeps Index below the count).
inline UINT32 SetupListEntry(const SETUP_DATA_LIST* List, UINTN Index) {
  UINT32 Value;
  __builtin_memcpy(&Value, reinterpret_cast<const UINT8*>(List) + 4 + 4 * Index, sizeof Value);
  return Value;
}
inline VOID SetSetupListEntry(SETUP_DATA_LIST* List, UINTN Index, UINT32 Value) {
  __builtin_memcpy(reinterpret_cast<UINT8*>(List) + 4 + 4 * Index, &Value, sizeof Value);
}
