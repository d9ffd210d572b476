// What the parser and the loader take from parts of the engine that are
// not built yet, under the names those parts give them: the HII package
// notification of run-time formset changes and the page under which the
// graphical setup places added formsets. Each counts its calls for the
// tests.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/hii_database.h"

// SuppressIfCompareValue and RefreshEventNotify.
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_value.h"
// The HII Database notification of forms packages. Not built yet: counts,
// EFI_SUCCESS.
EFI_STATUS EFIAPI HiiPackageNotify(UINT8 PackageType, CONST EFI_GUID* PackageGuid,
                                   CONST EFI_HII_PACKAGE_HEADER* Package, EFI_HII_HANDLE Handle,
                                   EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);
// The page id under which added formsets' top-level pages go.
extern UINT16 gAddedFormsetParentPage;

struct PENDING_IFR_CALLS {
  UINTN HiiPackageNotify;
  UINTN LastNotifyType;
};
extern PENDING_IFR_CALLS gPendingIfrCalls;
