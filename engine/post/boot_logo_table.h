// The boot-logo ACPI table (BGRT) that tells the operating system where the
// power-on logo was drawn: building the 56-byte table and publishing it
// through the ACPI Table protocol.
#pragma once

#include "uefi/protocol/acpi_table.h"

constexpr UINT32 kBootLogoTableLength = 56;

// Fills Table with the boot-logo table of the BMP at Image drawn at (X, Y):
// status 1 when Displayed is set, the bytes summing to 0.
VOID BuildBootLogoTable(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE* Table, const VOID* Image, UINT32 X, UINT32 Y,
                        BOOLEAN Displayed);
// Installs a new table; on success the engine keeps the new copy and its
// key (gBootLogoTable, gBootLogoTableKey), otherwise the earlier ones stay.
// Nothing happens without the ACPI Table protocol.
VOID PublishBootLogoTable(const VOID* Image, UINT32 X, UINT32 Y, BOOLEAN Displayed);
