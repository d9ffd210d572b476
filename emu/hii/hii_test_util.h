// Builders of HII packages and package lists for the tests of emu/hii:
// every input the tests feed the database is made here at run time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/hii/byte_io.h"
#include "uefi/hii/hii_package.h"
#include "uefi/hii/hii_string_package.h"

namespace emu::hii::test {

using Bytes = std::vector<uint8_t>;

// Assembles binary HII packages and package lists as byte vectors. The block builders return
// single string blocks, which Cat joins in order into the body that StringPackageBytes wraps;
// PackageListBytes then puts finished packages behind a GUID and a length. Lengths are patched in
// last, once the buffer has its final size, so a builder's header matches its contents even when
// the body itself is malformed on purpose.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A package of `type` around `body` (header added).
inline Bytes Package(uint8_t type, const Bytes& body) {
  // Four zero bytes hold the place of the package header until the total size is known; that size
  // includes the header itself.
  Bytes b(4);
  b.insert(b.end(), body.begin(), body.end());
  PatchPackageHeader(b, 0, (uint32_t)b.size(), type);
  return b;
}

inline Bytes EndPackage() { return Package(EFI_HII_PACKAGE_END, {}); }

inline Bytes GuidPackage(const EFI_GUID& g, const Bytes& data) {
  Bytes body;
  PutGuid(body, g);
  body.insert(body.end(), data.begin(), data.end());
  return Package(EFI_HII_PACKAGE_TYPE_GUID, body);
}

// A string package in `language` with the given blocks (END appended).
inline Bytes StringPackageBytes(const std::string& language, const Bytes& blocks, uint16_t languageName = 0) {
  Bytes b;
  // The strings start after the fixed part, the language and its terminating zero, so "en-US" adds
  // 6 bytes. The fields written below must add up to the fixed size, or this offset would miss the
  // first block.
  uint32_t hdr = EFI_HII_STRING_PACKAGE_FIXED_SIZE + (uint32_t)language.size() + 1;
  // Placeholder for the package header, patched at the end.
  Put32(b, 0);
  // The same value is written twice because the header size and the offset of the string blocks
  // coincide here.
  Put32(b, hdr);
  Put32(b, hdr);
  for (int i = 0; i < 16; ++i) Put16(b, 0);
  Put16(b, languageName);
  b.insert(b.end(), language.begin(), language.end());
  b.push_back(0);
  b.insert(b.end(), blocks.begin(), blocks.end());
  b.push_back(EFI_HII_SIBT_END);
  PatchPackageHeader(b, 0, (uint32_t)b.size(), EFI_HII_PACKAGE_STRINGS);
  return b;
}

inline Bytes Ucs2Block(const std::u16string& s) {
  Bytes b{EFI_HII_SIBT_STRING_UCS2};
  PutUcs2(b, s);
  return b;
}
inline Bytes Ucs2FontBlock(uint8_t font, const std::u16string& s) {
  Bytes b{EFI_HII_SIBT_STRING_UCS2_FONT, font};
  PutUcs2(b, s);
  return b;
}
inline Bytes Ucs2Strings(const std::vector<std::u16string>& all, int font = -1) {
  // A negative font selects the block type without a font byte; 0 is a real font id and is
  // written.
  Bytes b{font >= 0 ? EFI_HII_SIBT_STRINGS_UCS2_FONT : EFI_HII_SIBT_STRINGS_UCS2};
  if (font >= 0) b.push_back((uint8_t)font);
  Put16(b, (uint16_t)all.size());
  for (const auto& s : all) PutUcs2(b, s);
  return b;
}
inline Bytes ScsuBlock(const std::string& s) {
  Bytes b{EFI_HII_SIBT_STRING_SCSU};
  b.insert(b.end(), s.begin(), s.end());
  // The zero ends the string, so a zero inside s would cut it short for a reader.
  b.push_back(0);
  return b;
}
inline Bytes ScsuStrings(const std::vector<std::string>& all) {
  Bytes b{EFI_HII_SIBT_STRINGS_SCSU};
  Put16(b, (uint16_t)all.size());
  for (const auto& s : all) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  return b;
}
inline Bytes Skip1(uint8_t n) { return {EFI_HII_SIBT_SKIP1, n}; }
inline Bytes Skip2(uint16_t n) {
  Bytes b{EFI_HII_SIBT_SKIP2};
  Put16(b, n);
  return b;
}
inline Bytes Duplicate(uint16_t id) {
  Bytes b{EFI_HII_SIBT_DUPLICATE};
  Put16(b, id);
  return b;
}
inline Bytes FontBlock(uint8_t id, uint16_t size, uint32_t style, const std::u16string& name) {
  Bytes b{EFI_HII_SIBT_EXT2, EFI_HII_SIBT_FONT};
  // The length covers the whole block: 2 type bytes, 2 length bytes, 1 for id, 2 for size and 4
  // for style make 11, then the name with its terminator. A two-letter name gives 11 + 6 = 17.
  Put16(b, (uint16_t)(11 + 2 * (name.size() + 1)));
  b.push_back(id);
  Put16(b, size);
  Put32(b, style);
  PutUcs2(b, name);
  return b;
}

// A package list: header with guid, the packages, END.
inline Bytes PackageListBytes(const EFI_GUID& guid, std::initializer_list<Bytes> packages, bool withEnd = true) {
  Bytes b;
  PutGuid(b, guid);
  Put32(b, 0);
  for (const Bytes& p : packages) b.insert(b.end(), p.begin(), p.end());
  if (withEnd) {
    Bytes e = EndPackage();
    b.insert(b.end(), e.begin(), e.end());
  }
  // The length sits right after the 16-byte GUID and counts everything, including END when
  // present. Without END it still matches the buffer.
  Patch32(b, 16, (uint32_t)b.size());
  return b;
}

inline EFI_GUID TestGuid(uint8_t n) {
  // n goes into the first field and the last byte, so different values of n give different GUIDs.
  return EFI_GUID{0x11223344u + n, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, n}};
}

}  // namespace emu::hii::test
