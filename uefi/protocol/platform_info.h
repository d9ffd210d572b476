// PLATFORM_INFO_PROTOCOL: the board's clock and memory summary. The
// interface is a record with no operations; readers take the fields below.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gPlatformInfoProtocolGuid = {
    0xC95F8BD2, 0x6C07, 0x488D, {0x95, 0xD3, 0x60, 0x35, 0x97, 0xAC, 0xFA, 0xBF}};

struct PLATFORM_INFO_PROTOCOL {
  UINT32 Revision;
  UINT32 ReferenceClock;   // units of 100 Hz
  UINT32 Reserved;
  UINT32 MemoryFrequency;  // MHz
  UINT32 TotalMemory;      // MB
};
static_assert(sizeof(PLATFORM_INFO_PROTOCOL) == 20, "PLATFORM_INFO_PROTOCOL layout");
