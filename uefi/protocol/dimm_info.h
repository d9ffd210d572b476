// DIMM_INFO_PROTOCOL: what sits in each of the eight memory slots. Called
// without an instance pointer.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gDimmInfoProtocolGuid = {
    0x2B1A35EE, 0xE799, 0x40B4, {0xA7, 0xBB, 0xB3, 0xEA, 0x35, 0x35, 0xD1, 0xC7}};

constexpr UINTN DIMM_INFO_SLOTS = 8;
constexpr UINTN DIMM_INFO_TEXT_LENGTH = 52;  // characters, terminator included

struct DIMM_INFO_RECORD {
  CHAR16 ModuleText[DIMM_INFO_TEXT_LENGTH];
  UINT64 SizeMb;
  UINT64 SpeedMhz;
};
static_assert(sizeof(DIMM_INFO_RECORD) == 120, "DIMM_INFO_RECORD layout");

/**
  Fills *Record for Slot (0-7).

  @retval EFI_SUCCESS    A module sits in the slot.
  @retval EFI_NOT_FOUND  The slot is empty.
**/
typedef EFI_STATUS(EFIAPI* DIMM_INFO_GET_SLOT)(IN UINTN Slot, OUT DIMM_INFO_RECORD* Record);

struct DIMM_INFO_PROTOCOL {
  DIMM_INFO_GET_SLOT GetSlot;
};
