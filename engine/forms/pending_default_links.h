// What the default builder takes from parts of the engine that are not
// built yet, under the names those parts give them: the legacy BIOS's BBS
// table. The definitions in pending_default_links.cpp hold neutral values
// (no legacy BIOS) until the owning code takes them over; each counts its
// calls for the tests. The rebuild of the legacy device order is the boot
// layer's (engine/boot/legacy_order_sync.cpp).
#pragma once

#include "engine/forms/variable_cache.h"
#include "uefi/uefi_base.h"

// True when the legacy BIOS protocol is present and gives a BBS table.
// Not built yet: FALSE.
BOOLEAN LegacyBiosPresent();
// The device handle of BBS table entry BbsIndex.
// Not built yet: the handle of gStandInBbsDevices[BbsIndex] when the
// caller filled that table (tests), else EFI_NOT_FOUND, *Handle untouched.
EFI_STATUS LegacyBbsDeviceHandle(UINTN BbsIndex, EFI_HANDLE* Handle);
extern EFI_HANDLE* gStandInBbsDevices;
extern UINTN gStandInBbsDeviceCount;
// Rebuilds the cached legacy device order Target from the default Source
// in the order of BootOrder (see engine/boot/legacy_order_sync.h).
VOID RebuildLegacyDevOrder(VARIABLE_CACHE_ENTRY* Target, const VARIABLE_CACHE_ENTRY* Source);

struct PENDING_DEFAULT_LINK_CALLS {
  UINTN LegacyBiosPresent;
  UINTN LegacyBbsDeviceHandle;
};
extern PENDING_DEFAULT_LINK_CALLS gPendingDefaultLinkCalls;
