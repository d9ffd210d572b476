// Little-endian reads and writes over byte buffers, for the HII package
// parsers and builders. Callers check bounds before reading.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu::hii {

inline uint16_t Rd16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t Rd24(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16); }
inline uint32_t Rd32(const uint8_t* p) { return Rd24(p) | ((uint32_t)p[3] << 24); }
inline EFI_GUID RdGuid(const uint8_t* p) {
  EFI_GUID g;
  std::memcpy(&g, p, sizeof g);
  return g;
}

inline void Put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
inline void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, (uint16_t)v);
  Put16(out, (uint16_t)(v >> 16));
}
inline void PutGuid(std::vector<uint8_t>& out, const EFI_GUID& g) {
  const uint8_t* p = (const uint8_t*)&g;
  out.insert(out.end(), p, p + sizeof g);
}
inline void PutUcs2(std::vector<uint8_t>& out, const std::u16string& s) {
  for (char16_t c : s) Put16(out, (uint16_t)c);
  Put16(out, 0);
}
inline void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = (uint8_t)v;
  out[at + 1] = (uint8_t)(v >> 8);
  out[at + 2] = (uint8_t)(v >> 16);
  out[at + 3] = (uint8_t)(v >> 24);
}
// A package header: 24-bit length, 8-bit type.
inline void PatchPackageHeader(std::vector<uint8_t>& out, size_t at, uint32_t length, uint8_t type) {
  Patch32(out, at, (length & 0xFFFFFF) | ((uint32_t)type << 24));
}

// A NUL-terminated UCS-2 string of at most maxBytes bytes starting at p:
// false when no terminator lies within the bound. *consumed counts the
// terminator.
inline bool ReadUcs2(const uint8_t* p, size_t maxBytes, std::u16string* out, size_t* consumed) {
  std::u16string s;
  for (size_t i = 0; i + 1 < maxBytes; i += 2) {
    char16_t c = (char16_t)Rd16(p + i);
    if (c == 0) {
      *out = std::move(s);
      *consumed = i + 2;
      return true;
    }
    s.push_back(c);
  }
  return false;
}

}  // namespace emu::hii
