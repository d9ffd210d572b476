// EFI_EDID_ACTIVE_PROTOCOL: the EDID of the display in use, as the
// graphics driver settled on it.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiEdidActiveProtocolGuid = {
    0xBD8C1056, 0x9F36, 0x44EC, {0x92, 0xA8, 0xA6, 0x33, 0x7F, 0x81, 0x79, 0x86}};

struct EFI_EDID_ACTIVE_PROTOCOL {
  UINT32 SizeOfEdid;
  UINT8* Edid;
};

static_assert(offsetof(EFI_EDID_ACTIVE_PROTOCOL, Edid) == 8, "EDID active order");
static_assert(sizeof(EFI_EDID_ACTIVE_PROTOCOL) == 16, "EDID active size");
