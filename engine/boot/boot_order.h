// BootOrder and DriverOrder rebuilt from the option arrays: stored order
// first, then new active options, inactive ones and hidden ones at the back;
// and the variable names of the options.
#pragma once

#include "engine/core/boot_option_record.h"

inline constexpr EFI_GUID gBootManagerVariableGuid = {
    0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
inline constexpr EFI_GUID gDriverManagerVariableGuid = {
    0xC0B4FB05, 0x15E5, 0x4588, {0x9F, 0xE9, 0xB3, 0xD3, 0x9C, 0x06, 0x77, 0x15}};
inline constexpr EFI_GUID gBootNowCountVariableGuid = {
    0x052E6EB0, 0xF240, 0x42C5, {0x83, 0x09, 0x45, 0x87, 0x45, 0x45, 0xC6, 0xB4}};

// "Boot%04X" or "Driver%04X" into Name (at least 11 characters).
VOID BootOptionVariableName(BOOLEAN Driver, UINT16 OptionNumber, CHAR16* Name);

// Builds the order of the Count records from Stored (StoredSize bytes; a
// trailing odd byte is ignored; null for none) into Order (Count entries):
// stored entries whose option exists and is active (each once), then the
// other active options and then the inactive ones in record order, hidden
// options sunk to the back.
VOID BuildOptionOrder(const BOOT_OPTION_RECORD* Records, UINTN Count, const UINT8* Stored, UINTN StoredSize,
                      UINT16* Order);

// Moves the hidden options of Order (Count entries naming records of the
// boot or driver array) behind the others; non-hidden ones keep their order.
VOID SinkHiddenOptions(BOOLEAN Driver, UINT16* Order, UINTN Count);

// Rewrites "BootOrder" from gBootOptions and the stored order, refreshes the
// cached BootOrder and LegacyDevOrder and writes "BootManager" (the option
// count) and "BootNowCount" (the boot devices). Write errors are ignored.
VOID RebuildBootOrder();

// Rewrites "DriverOrder" likewise, refreshes its cached copy and writes
// "DriverManager".
VOID RebuildDriverOrder();
