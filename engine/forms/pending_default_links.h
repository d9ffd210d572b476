// What the default builder takes from parts of the engine that are not
// built yet, under the names those parts give them: the legacy BIOS's BBS
// table. The definitions in pending_default_links.cpp hold neutral values
// (no legacy BIOS) until the owning code takes them over; each counts its
// calls for the tests.
#pragma once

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
// in the order of BootOrder. Not built yet: without the legacy BIOS
// (always, here) it does nothing.
VOID RebuildLegacyDevOrder(VOID* Target, const VOID* Source);

struct PENDING_DEFAULT_LINK_CALLS {
  UINTN LegacyBiosPresent;
  UINTN LegacyBbsDeviceHandle;
  UINTN RebuildLegacyDevOrder;
};
extern PENDING_DEFAULT_LINK_CALLS gPendingDefaultLinkCalls;
