// The platform's ACPI tables: an ACPI 2.0 RSDP pointing at an XSDT with no
// entries, both with valid checksums, for the ACPI 2.0 configuration table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

// The tables for placement at `address`: the RSDP first, the XSDT after it.
std::vector<uint8_t> BuildAcpiTables(uint64_t address);

// Byte sum, for checksum checks (a valid table sums to 0).
uint8_t AcpiByteSum(const uint8_t* bytes, size_t size);

}  // namespace emu
