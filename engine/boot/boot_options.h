// Enumeration of the Boot#### and Driver#### load options into the engine's
// record arrays, the next free option numbers, lookups by number and the
// test that tells a legacy (BBS) option from the others.
#pragma once

#include "engine/core/boot_option_record.h"

inline constexpr EFI_GUID gBootFlowVariableGuid = {
    0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
inline constexpr CHAR16 kBootFlowVariableName[] = u"BootFlow";
// The boot flow in which only the first BootOrder entry is read and no
// order is rewritten.
constexpr UINT32 kBootFlowFirstOptionOnly = 7;

// Rebuilds gBootOptions and gDriverOptions from the Boot#### and Driver####
// variables of the EFI global-variable GUID, the free numbers, and (except in
// boot flow 7) BootOrder and DriverOrder. A malformed option is skipped; an
// option number met twice is kept once. The previous arrays are released.
// @retval EFI_SUCCESS       the arrays hold every well-formed option
// @retval EFI_UNSUPPORTED   an array could not grow (the records read so far
//                           are kept)
// @retval EFI_NOT_READY     no runtime services
EFI_STATUS EnumerateLoadOptions();

// Releases both arrays and resets the counts and free numbers (tear-down).
VOID FreeLoadOptions();


// The highest number, counting down from 0xFFFF, that none of the Count
// records uses.
UINT16 ComputeNextFreeOptionNumber(const BOOT_OPTION_RECORD* Records, UINTN Count);


// The name a list shows: a legacy option's first group member, else the
// description. Null for null or a legacy option without members.
const CHAR16* GetBootOptionDisplayName(const BOOT_OPTION_RECORD* Record);

// Parses one load option of Size bytes into *Record (zeroed first) with
// OptionNumber set. Record is written only on success.
// @retval EFI_SUCCESS            the record owns copies of the parts
// @retval EFI_BAD_BUFFER_SIZE    truncated head, description without its
//                                terminator, file-path list past the end
// @retval EFI_INVALID_PARAMETER  a null pointer, or a malformed device path
// @retval EFI_OUT_OF_RESOURCES   no pool for the copies
EFI_STATUS ParseLoadOptionRecord(UINT16 OptionNumber, const VOID* Data, UINTN Size, BOOT_OPTION_RECORD* Record);

// The option number of a variable name "Boot####" (Driver false) or
// "Driver####" (Driver true), case ignored, four hexadecimal digits and the
// terminator within NameSize bytes. False for any other name.
BOOLEAN ParseLoadOptionName(const CHAR16* Name, UINTN NameSize, BOOLEAN Driver, UINT16* OptionNumber);
