// Little-endian field access, alignment and the 8- and 16-bit checksums of
// firmware volume records, over raw bytes that may be unaligned; hex text
// for the messages about them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace emu {

inline uint16_t ReadLe16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe24(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16); }
inline uint32_t ReadLe32(const uint8_t* p) { return ReadLe24(p) | ((uint32_t)p[3] << 24); }
inline uint64_t ReadLe64(const uint8_t* p) { return (uint64_t)ReadLe32(p) | ((uint64_t)ReadLe32(p + 4) << 32); }

// Rounds v up to a multiple of the power of two a; false when that overflows.
inline bool AlignUp(uint64_t v, uint64_t a, uint64_t* out) {
  uint64_t r = (v + (a - 1)) & ~(a - 1);
  if (r < v) return false;
  *out = r;
  return true;
}

// Byte sum modulo 256; a record whose checksum field balances it sums to 0.
inline uint8_t Sum8(const uint8_t* p, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; i++) s = (uint8_t)(s + p[i]);
  return s;
}

// Sum of little-endian 16-bit words modulo 65536 (n is even).
inline uint16_t Sum16(const uint8_t* p, size_t n) {
  uint16_t s = 0;
  for (size_t i = 0; i + 1 < n; i += 2) s = (uint16_t)(s + ReadLe16(p + i));
  return s;
}

// "0x..." for messages about offsets and sizes.
inline std::string HexText(uint64_t v) {
  char buf[24];
  snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)v);
  return buf;
}

}  // namespace emu
