// CRC-32: see crc32.h.
#include "emu/core/crc32.h"

namespace emu {

namespace {

// Computes the CRC byte by byte from a 256-entry table built on the first call; each entry is its
// index carried through eight shift-and-xor steps, so one lookup replaces eight bit steps.
struct Crc32Table {
  uint32_t Entries[256];
  Crc32Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
      Entries[i] = c;
    }
  }
};

}  // namespace

uint32_t Crc32(const void* data, size_t size) {
  static const Crc32Table table;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table.Entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace emu
