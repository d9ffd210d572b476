// A variable as a whole: which store it lives in (GetVariable/SetVariable
// or HII configuration routing, by its flags and index), reading it into a
// new buffer and writing it back.
#pragma once

#include "engine/forms/variable_record.h"

// True when the variable is read and written with GetVariable/SetVariable:
// its record has the EFI-varstore flag, or its index is 1-15, 22-25 or
// 47-54.
BOOLEAN IsDirectVariable(UINTN Index, const VARIABLE_RECORD* Record);

// The variable's value as stored, in a new buffer (the caller frees it),
// with *Size; null with *Size 0 when it cannot be read or Index is not
// below the variable count.
VOID* ReadVariableByIndex(UINTN Index, UINTN* Size);

// Stores the variable (unless it is never stored) and reads it back into
// gCurrentValues. A memory-only or never-stored variable takes a copy of
// Data in the cache instead.
// @retval EFI_SUCCESS           Stored and re-read.
// @retval EFI_INVALID_PARAMETER Data is null or Index is not below the count.
// @retval other                 The store's failure; the cache is unchanged.
EFI_STATUS WriteVariableByIndex(UINTN Index, const VOID* Data, UINTN Size);
