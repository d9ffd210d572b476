// BOOT_LOGO_STATE_PROTOCOL: one method through which another driver tells
// the engine that the boot logo no longer shows.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gBootLogoStateProtocolGuid = {
    0x73905351, 0xEB4D, 0x4637, {0xA8, 0x3B, 0xD1, 0xBF, 0x6C, 0x1C, 0x48, 0xEB}};

typedef EFI_STATUS(EFIAPI* BOOT_LOGO_INVALIDATE)();

struct BOOT_LOGO_STATE_PROTOCOL {
  BOOT_LOGO_INVALIDATE BootLogoInvalidate;
};

// The engine's instance: BootLogoInvalidate invalidates the ACPI boot-logo
// table and succeeds.
extern BOOT_LOGO_STATE_PROTOCOL gBootLogoState;
