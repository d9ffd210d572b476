// The board's power-on information: see board_post_info.h.
#include "emu/board_post_info.h"

#include <cstring>

#include "emu/board/board.h"
#include "uefi/pi/hob.h"

namespace emu {

namespace {

// Collects what a power-on screen shows about the board: its name and firmware from the SMBIOS
// table, the memory size from the HOB list, and the processor's brand, threads and clock from the
// board. ReadBoardPostInfo runs the steps; the first two look up their table by GUID in the system
// table's configuration tables, check its bounds and pass it to the public parsers. A source that
// is missing or malformed leaves its fields at their defaults or holds what was read up to the
// fault, and the other steps still run.
constexpr size_t kSmbiosEntryLength = 24;
constexpr size_t kMaxSmbiosTable = 64 * 1024;
constexpr size_t kMaxHobList = 1024 * 1024;
constexpr uint32_t kCpuidBrandFirst = 0x80000002;
constexpr uint32_t kCpuidBrandLast = 0x80000004;

// Builds the value byte by byte, lowest first, so the address needs no alignment: 34 12 reads as
// 0x1234.
uint16_t Read16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) { return (uint32_t)Read16(p) | ((uint32_t)Read16(p + 2) << 16); }
uint64_t Read64(const uint8_t* p) { return (uint64_t)Read32(p) | ((uint64_t)Read32(p + 4) << 32); }

std::string Trimmed(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// One SMBIOS structure: its formatted part and its string set.
struct SmbiosStructure {
  // Points into the table itself, so it is valid only as long as the table is; the strings are
  // copies.
  const uint8_t* Formatted = nullptr;
  uint8_t Length = 0;
  std::string Strings[8];  // strings 1..8 (index 0 is string 1)

  // A field past the structure's length reads as 0, which String takes as "no string".
  uint8_t Byte(size_t offset) const { return offset < Length ? Formatted[offset] : 0; }
  std::string String(size_t offset) const {
    // The byte is a string number counted from 1: 3 selects Strings[2], and 0 means none.
    uint8_t n = Byte(offset);
    return n >= 1 && n <= 8 ? Trimmed(Strings[n - 1]) : "";
  }
};

// Reads the structure at *at; advances *at past its string set. False when
// it does not fit the table.
bool NextStructure(const uint8_t* table, size_t size, size_t* at, SmbiosStructure* out) {
  if (size - *at < 4) return false;
  const uint8_t* p = table + *at;
  if (p[1] < 4 || p[1] > size - *at) return false;
  out->Formatted = p;
  out->Length = p[1];
  size_t i = *at + p[1];
  unsigned index = 0;
  // Strings until the double NUL; a structure without strings has two NULs.
  if (size - i >= 2 && table[i] == 0 && table[i + 1] == 0) {
    *at = i + 2;
    return true;
  }
  while (i < size) {
    size_t start = i;
    while (i < size && table[i] != 0) ++i;
    if (i >= size) return false;
    // Strings after the eighth are still walked over, because the end of the set must be found to
    // reach the next structure.
    if (index < 8) out->Strings[index] = std::string((const char*)table + start, i - start);
    ++index;
    ++i;
    // An empty string ends the set: in "A", NUL, "B", NUL, NUL the second NUL in a row stops the
    // loop, and *at lands just behind it.
    if (i < size && table[i] == 0) {
      *at = i + 1;
      return true;
    }
  }
  return false;
}

const void* ConfigurationTable(const EFI_SYSTEM_TABLE* st, const EFI_GUID& guid) {
  if (st == nullptr || st->ConfigurationTable == nullptr) return nullptr;
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
    if (memcmp(&st->ConfigurationTable[i].VendorGuid, &guid, sizeof guid) == 0)
      return st->ConfigurationTable[i].VendorTable;
  return nullptr;
}

void ReadSmbios(const EFI_SYSTEM_TABLE* st, BoardPostInfo* info) {
  const uint8_t* entry = static_cast<const uint8_t*>(ConfigurationTable(st, gEfiSmbios3TableGuid));
  // The 24 bytes cover the last field read here, the 8-byte table address at offset 16.
  if (entry == nullptr || memcmp(entry, "_SM3_", 5) != 0 || entry[6] < kSmbiosEntryLength) return;
  uint32_t size = Read32(entry + 12);
  uint64_t address = Read64(entry + 16);
  if (address == 0 || size == 0 || size > kMaxSmbiosTable) return;
  ParseSmbiosIdentity(reinterpret_cast<const uint8_t*>(address), size, info);
}

void ReadMemory(const EFI_SYSTEM_TABLE* st, BoardPostInfo* info) {
  const uint8_t* hobs = static_cast<const uint8_t*>(ConfigurationTable(st, gEfiHobListGuid));
  if (hobs == nullptr) return;
  // The hand-off table says where the list ends (the end HOB included).
  EFI_HOB_HANDOFF_INFO_TABLE phit;
  memcpy(&phit, hobs, sizeof phit);
  uint64_t start = (uint64_t)(uintptr_t)hobs;
  // The end must lie above the start before the two are subtracted, or the unsigned difference
  // would wrap.
  if (phit.Header.HobType != EFI_HOB_TYPE_HANDOFF || phit.EfiEndOfHobList <= start ||
      phit.EfiEndOfHobList - start > kMaxHobList)
    return;
  info->MemoryBytes = SystemMemoryFromHobs(hobs, (size_t)(phit.EfiEndOfHobList - start));
}

}  // namespace

bool ParseSmbiosIdentity(const uint8_t* table, size_t size, BoardPostInfo* info) {
  if (table == nullptr || info == nullptr) return false;
  std::string board, system, version, date;
  bool found = false;
  size_t at = 0;
  SmbiosStructure s;
  while (NextStructure(table, size, &at, &s)) {
    uint8_t type = s.Byte(0);
    if (type == 127) break;
    if (type == 0) version = s.String(5), date = s.String(8), found = true;
    if (type == 1) system = s.String(5);
    if (type == 2) board = s.String(5), found = true;
    // NextStructure writes only the strings it finds, so without this reset a structure could show
    // strings of the one before it.
    s = SmbiosStructure{};
  }
  if (!found && system.empty()) return false;
  // The baseboard's product name (type 2) is preferred, and the system's (type 1) stands in when
  // it is empty.
  info->BoardName = board.empty() ? system : board;
  info->FirmwareVersion = version;
  info->FirmwareDate = date;
  return true;
}

uint64_t SystemMemoryFromHobs(const uint8_t* hobs, size_t size) {
  if (hobs == nullptr || size < sizeof(EFI_HOB_GENERIC_HEADER)) return 0;
  if (Read16(hobs) != EFI_HOB_TYPE_HANDOFF) return 0;
  uint64_t total = 0;
  for (size_t at = 0; size - at >= sizeof(EFI_HOB_GENERIC_HEADER);) {
    uint16_t type = Read16(hobs + at), length = Read16(hobs + at + 2);
    if (type == EFI_HOB_TYPE_END_OF_HOB_LIST) break;
    // A length below the header size, zero above all, would stall the walk or misalign it.
    // Stopping here keeps the sum so far, and the upper bound keeps "size - at" from wrapping.
    if (length < sizeof(EFI_HOB_GENERIC_HEADER) || length > size - at) break;
    if (type == EFI_HOB_TYPE_RESOURCE_DESCRIPTOR && length >= sizeof(EFI_HOB_RESOURCE_DESCRIPTOR)) {
      EFI_HOB_RESOURCE_DESCRIPTOR r;
      memcpy(&r, hobs + at, sizeof r);
      if (r.ResourceType == EFI_RESOURCE_SYSTEM_MEMORY) total += r.ResourceLength;
    }
    at += length;
  }
  return total;
}

std::string BrandFromCpuid(const CpuidResult leaves[3]) {
  // Three leaves of four registers with four characters each make 48, plus a terminator. Each
  // register holds its first character in the lowest byte: 0x44434241 is "ABCD".
  char brand[49] = {};
  for (int i = 0; i < 3; ++i) {
    const uint32_t regs[4] = {leaves[i].Eax, leaves[i].Ebx, leaves[i].Ecx, leaves[i].Edx};
    for (int r = 0; r < 4; ++r)
      for (int b = 0; b < 4; ++b) brand[i * 16 + r * 4 + b] = (char)(regs[r] >> (8 * b));
  }
  return Trimmed(std::string(brand, strnlen(brand, 48)));
}

BoardPostInfo ReadBoardPostInfo(const EFI_SYSTEM_TABLE* st, Board& board) {
  BoardPostInfo info;
  ReadSmbios(st, &info);
  ReadMemory(st, &info);
  // Leaf 0x80000000 returns the highest extended leaf, so the brand is read only if all three of
  // its leaves exist.
  if (board.Cpuid(0x80000000, 0).Eax >= kCpuidBrandLast) {
    CpuidResult leaves[3];
    for (uint32_t leaf = kCpuidBrandFirst; leaf <= kCpuidBrandLast; ++leaf)
      leaves[leaf - kCpuidBrandFirst] = board.Cpuid(leaf, 0);
    info.ProcessorBrand = BrandFromCpuid(leaves);
  }
  info.ProcessorThreads = (board.Cpuid(1, 0).Ebx >> 16) & 0xFF;
  info.ProcessorMhz = board.Cpu().CurrentMhz();
  return info;
}

}  // namespace emu
