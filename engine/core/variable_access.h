// Reading UEFI variables into pool buffers: a fresh buffer of the right
// size, or a caller's buffer that grows when the variable does not fit.
#pragma once

#include "uefi/uefi_base.h"

// Reads the variable into a new zeroed buffer of its size + 1 bytes (so that
// UTF-16 and ASCII contents end terminated) and sets *Size to the data size.
// *Size must be 0 on entry. Attributes (optional) go in and come back as
// GetVariable reports them. Null when the variable is missing or cannot be
// read, or without pool; *Size is then left as it was.
VOID* GetVariableAlloc(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Attributes, UINTN* Size);

// GetVariable into *Buffer (*Size bytes; a null *Buffer counts as 0 bytes).
// When it is too small, the old buffer is freed, one of the needed size is
// allocated into *Buffer and GetVariable is repeated; any other result is
// returned as it is.
// @retval EFI_OUT_OF_RESOURCES   no pool for the larger buffer (*Buffer is
//                                then null and *Size the needed size).
// @retval EFI_INVALID_PARAMETER  Name, Guid, Size or Buffer null.
EFI_STATUS ReadVariableAlloc(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Attributes, UINTN* Size,
                             VOID** Buffer);
