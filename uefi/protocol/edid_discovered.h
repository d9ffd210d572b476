// EFI_EDID_DISCOVERED_PROTOCOL: the EDID read unmodified from the display.
#pragma once

#include "uefi/uefi_base.h"

// Pairs a byte count with a pointer to the raw EDID bytes; the asserts fix the 64-bit layout that
// producer and consumer must share.
inline constexpr EFI_GUID gEfiEdidDiscoveredProtocolGuid = {
    0x1C0C34F6, 0xD380, 0x41FA, {0xA0, 0x49, 0x8A, 0xD0, 0x6C, 0x1A, 0x66, 0xAA}};

struct EFI_EDID_DISCOVERED_PROTOCOL {
  UINT32 SizeOfEdid;
  UINT8* Edid;
};

static_assert(offsetof(EFI_EDID_DISCOVERED_PROTOCOL, Edid) == 8, "EDID discovered order");
static_assert(sizeof(EFI_EDID_DISCOVERED_PROTOCOL) == 16, "EDID discovered size");
