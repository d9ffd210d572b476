// What the default builder and the save take from the boot layer
// (engine/boot), under the names it gives them: the compatibility BIOS's
// BBS table and the rebuild of the legacy device order.
#pragma once

#include "engine/forms/variable_cache.h"
#include "uefi/uefi_base.h"

// True when the legacy BIOS protocol is present and gives a BBS table.
BOOLEAN LegacyBiosPresent();
// The device handle of BBS table entry BbsIndex (the one the compatibility
// BIOS keeps in the entry).
// @retval EFI_NOT_FOUND  no such entry, or the entry has no handle
// @retval others         locating the protocol or GetBbsInfo failed
EFI_STATUS LegacyBbsDeviceHandle(UINTN BbsIndex, EFI_HANDLE* Handle);
// Rebuilds the cached legacy device order Target from the default Source
// in the order of BootOrder (see engine/boot/legacy_order_sync.h).
VOID RebuildLegacyDevOrder(VARIABLE_CACHE_ENTRY* Target, const VARIABLE_CACHE_ENTRY* Source);
