// The engine's SETUP_EXTENSION_PROTOCOL instance: finding a setup variable's
// cached copy by name and GUID, and installing the interface when the
// graphical setup starts (the InstallSetupExtension hook handler).
#pragma once

#include "engine/forms/setup_extension_protocol.h"

// The cached copy of the first variable of the engine's list whose name
// equals Name (same length, same characters) and whose GUID is VendorGuid.
// @retval EFI_SUCCESS            *Buffer and *Size are set.
// @retval EFI_NOT_FOUND          No such variable, or it has no cached value.
// @retval EFI_INVALID_PARAMETER  A pointer is null.
EFI_STATUS EFIAPI SetupExtFindVariable(const CHAR16* Name, const EFI_GUID* VendorGuid, VOID** Buffer, UINTN* Size);

// The interface the engine installs on the driver's image handle (once;
// a later start of the graphical setup only signals its listeners again).
extern SETUP_EXTENSION_PROTOCOL gSetupExtension;
