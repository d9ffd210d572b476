// The walk over every variable name with GetNextVariableName: a name buffer
// that grows when the store asks for more, and a bounded name handed to the
// caller's visitor with its size and vendor GUID.
#pragma once

#include "uefi/uefi_base.h"

// Called once per name; NameSize counts the terminator. An error result
// ends the walk and is returned by WalkVariableNames.
typedef EFI_STATUS (*VARIABLE_NAME_VISITOR)(const CHAR16* Name, UINTN NameSize, const EFI_GUID* Guid, VOID* Context);

// Walks the names from the first. EFI_NOT_FOUND (the end), any other error
// of the store, a name without a terminator inside the buffer, a request
// for a buffer that is not larger or over 64 KiB, and more than 65536 names
// end the walk.
// @retval EFI_SUCCESS            the walk ended
// @retval EFI_INVALID_PARAMETER  no visitor
// @retval EFI_NOT_READY          no runtime services
// @retval EFI_OUT_OF_RESOURCES   no pool for the first name buffer
// @retval others                 the visitor's error
EFI_STATUS WalkVariableNames(VARIABLE_NAME_VISITOR Visitor, VOID* Context);
