// The names of the UEFI and PI status codes, as the '%r' conversion of the
// wide formatter prints them.
#pragma once

#include "uefi/uefi_base.h"

// The ASCII name of Status ("EFI_SUCCESS", "EFI_NOT_FOUND", ...), or null
// when the value has no name.
const CHAR8* EfiStatusName(EFI_STATUS Status);
