// Neutral stand-ins for the legacy BIOS's BBS table (see the header).
#include "engine/forms/pending_default_links.h"

PENDING_DEFAULT_LINK_CALLS gPendingDefaultLinkCalls;

BOOLEAN LegacyBiosPresent() {
  gPendingDefaultLinkCalls.LegacyBiosPresent++;
  return FALSE;
}

EFI_STATUS LegacyBbsDeviceHandle(UINTN BbsIndex, EFI_HANDLE* Handle) {
  (VOID) BbsIndex;
  (VOID) Handle;
  gPendingDefaultLinkCalls.LegacyBbsDeviceHandle++;
  return EFI_NOT_FOUND;
}
