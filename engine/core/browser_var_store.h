// Pushing the bytes of a buffer varstore into the form browser's copy of
// it, through configuration strings.
#pragma once

#include "uefi/uefi_base.h"

// Removes every "&VALUE=..." element (up to the next '&') from the
// configuration string Text in place, which turns a result string into the
// request of the same elements.
VOID StripConfigValues(CHAR16* Text);

// Asks Form Browser 2 for its copy of the varstore Guid/Name, turns it into
// a request, converts Data (Size bytes) into a configuration string with
// Config Routing's BlockToConfig and hands that to the browser.
// @retval EFI_NOT_FOUND          no Form Browser 2 or no Config Routing.
// @retval EFI_INVALID_PARAMETER  Data, Guid or Name null.
// @retval EFI_OUT_OF_RESOURCES   no pool for the strings.
// @retval others                 the failing browser or routing call.
EFI_STATUS SetBrowserVarStoreData(UINTN Size, const UINT8* Data, const EFI_GUID* Guid, const CHAR16* Name);
