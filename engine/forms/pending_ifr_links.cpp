// Neutral definitions of what the parser and the loader take from parts of
// the engine that are not built yet (see pending_ifr_links.h).
#include "engine/forms/pending_ifr_links.h"

PENDING_IFR_CALLS gPendingIfrCalls;
UINT16 gAddedFormsetParentPage;

EFI_STATUS EFIAPI HiiPackageNotify(UINT8 PackageType, CONST EFI_GUID* PackageGuid,
                                   CONST EFI_HII_PACKAGE_HEADER* Package, EFI_HII_HANDLE Handle,
                                   EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  gPendingIfrCalls.HiiPackageNotify++;
  gPendingIfrCalls.LastNotifyType = NotifyType;
  return EFI_SUCCESS;
}
