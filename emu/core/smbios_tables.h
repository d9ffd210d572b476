// The platform's SMBIOS tables: a 3.0 entry point and a structure table of
// BIOS (type 0), system (type 1) and baseboard (type 2) information and
// the end-of-table structure (type 127), naming the Velk Reference Board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

// Offset of the structure table behind the entry point.
constexpr size_t kSmbiosStructureOffset = 32;

// The entry point for placement at `address`, the structures after it.
std::vector<uint8_t> BuildSmbiosTables(uint64_t address);

}  // namespace emu
