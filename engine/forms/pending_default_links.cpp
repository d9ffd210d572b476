// Neutral stand-ins for the legacy BIOS's BBS table (see the header).
#include "engine/forms/pending_default_links.h"

// Counts each call and answers device lookups from a replaceable global table, while the presence
// query reports FALSE whatever that table holds.
PENDING_DEFAULT_LINK_CALLS gPendingDefaultLinkCalls;

BOOLEAN LegacyBiosPresent() {
  gPendingDefaultLinkCalls.LegacyBiosPresent++;
  return FALSE;
}

EFI_HANDLE* gStandInBbsDevices;
UINTN gStandInBbsDeviceCount;

EFI_STATUS LegacyBbsDeviceHandle(UINTN BbsIndex, EFI_HANDLE* Handle) {
  gPendingDefaultLinkCalls.LegacyBbsDeviceHandle++;
  // With a count of 2, index 2 already fails; *Handle stays unwritten on failure.
  if (Handle == nullptr || gStandInBbsDevices == nullptr || BbsIndex >= gStandInBbsDeviceCount ||
      gStandInBbsDevices[BbsIndex] == nullptr)
    return EFI_NOT_FOUND;
  *Handle = gStandInBbsDevices[BbsIndex];
  return EFI_SUCCESS;
}
