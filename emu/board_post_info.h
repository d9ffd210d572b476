// What the board's platform code shows at power-on, found the way a
// platform driver finds it: the board and firmware identity in the SMBIOS
// tables, the processor from CPUID and its P-state, and the memory size from
// the system-memory resource descriptors of the HOB list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "emu/board/cpu_model.h"
#include "uefi/system_table.h"

namespace emu {

class Board;

struct BoardPostInfo {
  std::string BoardName;        // baseboard product (type 2), else system product (type 1)
  std::string FirmwareVersion;  // BIOS version (type 0)
  std::string FirmwareDate;     // BIOS release date (type 0)
  std::string ProcessorBrand;   // CPUID 0x80000002-0x80000004, blanks trimmed
  unsigned ProcessorThreads = 0;
  uint64_t ProcessorMhz = 0;
  uint64_t MemoryBytes = 0;
};

// Everything at once, from the system table's configuration tables and the
// board's processor. What cannot be found stays empty or 0.
BoardPostInfo ReadBoardPostInfo(const EFI_SYSTEM_TABLE* st, Board& board);

// The identity strings of an SMBIOS 3 structure table of Size bytes. False
// (info untouched) when no BIOS or board structure could be read; a
// structure that runs past the table ends the walk.
bool ParseSmbiosIdentity(const uint8_t* table, size_t size, BoardPostInfo* info);
// Bytes of system memory that the HOB list at hobs (Size bytes at most)
// describes; 0 for a list that does not start with the hand-off table. A HOB
// shorter than its header or running past the list ends the walk.
uint64_t SystemMemoryFromHobs(const uint8_t* hobs, size_t size);
// The brand string of the three CPUID leaves 0x80000002-0x80000004.
std::string BrandFromCpuid(const CpuidResult leaves[3]);

}  // namespace emu
