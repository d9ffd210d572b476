// The special-control record of the setup database's GUID-keyed list: the
// record that a special control's condition names (a firmware-volume file
// GUID or the key GUID of the list, a list of file names, flags and a kind).
// The list has the list form (u32 count, u32 offsets counting from the
// list's start).
#pragma once

#include "uefi/uefi_base.h"

// Flags byte.
constexpr UINT8 SPECIAL_CONTROL_RUN_KIND_ACTION = 0x01;
constexpr UINT8 SPECIAL_CONTROL_LAUNCH_FV_FILE = 0x02;
constexpr UINT8 SPECIAL_CONTROL_LAUNCH_FROM_LIST = 0x04;
constexpr UINT8 SPECIAL_CONTROL_EXPAND_WITH_DRIVER = 0x08;

constexpr UINTN kSpecialControlFileNameChars = 40;

#pragma pack(push, 1)
struct SPECIAL_CONTROL_RECORD {
  EFI_GUID Guid;  // the key of the list; for a launch, the firmware-volume file
  CHAR16 FileNames[kSpecialControlFileNameChars];  // names separated by '|', ended by 0
  UINT8 Flags;
  UINT8 Reserved[3];
  UINT32 Kind;
};
#pragma pack(pop)
static_assert(sizeof(SPECIAL_CONTROL_RECORD) == 104, "SPECIAL_CONTROL_RECORD is 104 bytes");
static_assert(offsetof(SPECIAL_CONTROL_RECORD, FileNames) == 16, "file names at 16");
static_assert(offsetof(SPECIAL_CONTROL_RECORD, Flags) == 96, "flags at 96");
static_assert(offsetof(SPECIAL_CONTROL_RECORD, Kind) == 100, "kind at 100");
