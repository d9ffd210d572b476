// The "Secure Boot Violation" box: shown when the platform's image
// verification refused a boot image or a legacy boot.
#pragma once

#include "uefi/uefi_base.h"

// After a legacy boot failed: the box, only for EFI_SECURITY_VIOLATION.
VOID ShowLegacyBootViolation(EFI_STATUS Status);
// After loading a boot image failed: the box, only for
// EFI_SECURITY_VIOLATION and EFI_ACCESS_DENIED; PostState is 5 while it is
// shown, and the boot-logo table is marked as no longer shown.
VOID ShowImageLoadViolation(EFI_STATUS Status);
