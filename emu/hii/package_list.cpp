// Package list validation and export.
#include "emu/hii/package_list.h"

#include <cstring>

#include "emu/hii/byte_io.h"
#include "emu/hii/config_string.h"
#include "uefi/hii/hii_font_package.h"
#include "uefi/protocol/hii_database.h"

namespace emu::hii {

namespace {

// IFR records: each at least an opcode header and inside the package.
bool ValidForms(const uint8_t* p, size_t size) {
  // Starts after the package header, so a forms package with no records is accepted.
  size_t at = sizeof(EFI_HII_PACKAGE_HEADER);
  while (at < size) {
    if (size - at < 2) return false;
    // The top bit of this byte is the scope flag, not length: 0x82 is a 2-byte record that opens a
    // scope.
    size_t len = p[at + 1] & 0x7F;
    if (len < 2 || len > size - at) return false;
    at += len;
  }
  return true;
}

// Walks the counted layouts. Each length is checked against the bytes left before at moves, so
// size - at cannot wrap. Bytes after the last layout are allowed.
bool ValidKeyboard(const uint8_t* p, size_t size) {
  if (size < sizeof(EFI_HII_KEYBOARD_PACKAGE_HDR)) return false;
  size_t count = Rd16(p + 4), at = sizeof(EFI_HII_KEYBOARD_PACKAGE_HDR);
  for (size_t i = 0; i < count; ++i) {
    if (size - at < sizeof(EFI_HII_KEYBOARD_LAYOUT)) return false;
    size_t len = Rd16(p + at);
    size_t descriptors = p[at + 22];
    // The length must cover its descriptors: with a count of 1 at least 23 + 16 = 39 bytes.
    if (len < sizeof(EFI_HII_KEYBOARD_LAYOUT) + descriptors * sizeof(EFI_KEY_DESCRIPTOR) || len > size - at)
      return false;
    at += len;
  }
  return true;
}

// Font packages: the header and its family name inside the package, the
// glyph blocks starting inside it. The glyphs themselves are kept, not drawn.
bool ValidFont(const uint8_t* p, size_t size) {
  if (size < sizeof(EFI_HII_FONT_PACKAGE_HDR) + 1) return false;
  uint32_t hdr = Rd32(p + 4), blocks = Rd32(p + 8);
  // Both values are offsets from the start of the package. The header must hold at least one
  // 2-byte character of the family name, and the blocks may not overlap it.
  return hdr >= offsetof(EFI_HII_FONT_PACKAGE_HDR, FontFamily) + 2 && hdr <= size && blocks >= hdr && blocks < size;
}

bool ValidSimpleFont(const uint8_t* p, size_t size) {
  if (size < sizeof(EFI_HII_SIMPLE_FONT_PACKAGE_HDR)) return false;
  uint64_t need = sizeof(EFI_HII_SIMPLE_FONT_PACKAGE_HDR) + (uint64_t)Rd16(p + 4) * sizeof(EFI_NARROW_GLYPH) +
                  (uint64_t)Rd16(p + 6) * sizeof(EFI_WIDE_GLYPH);
  return need <= size;
}

}  // namespace

// Checks one package by its type and keeps a copy of its bytes; string and image packages are also
// decoded. out is written only on success.
EFI_STATUS HiiPackage::Parse(const uint8_t* p, size_t size, HiiPackage* out) {
  if (!p || size < sizeof(EFI_HII_PACKAGE_HEADER) || Rd24(p) != size) return EFI_INVALID_PARAMETER;
  HiiPackage pkg;
  pkg.Bytes.assign(p, p + size);
  switch (p[3]) {
    case EFI_HII_PACKAGE_TYPE_GUID:
      if (size < sizeof(EFI_HII_GUID_PACKAGE_HDR)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_HII_PACKAGE_FORMS:
      if (!ValidForms(p, size)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_HII_PACKAGE_STRINGS: {
      auto s = std::make_shared<StringPackage>();
      if (EFI_ERROR(StringPackage::Parse(p, size, s.get()))) return EFI_INVALID_PARAMETER;
      pkg.Strings = std::move(s);
      break;
    }
    case EFI_HII_PACKAGE_IMAGES: {
      auto s = std::make_shared<ImagePackage>();
      if (EFI_ERROR(ImagePackage::Parse(p, size, s.get()))) return EFI_INVALID_PARAMETER;
      pkg.Images = std::move(s);
      break;
    }
    case EFI_HII_PACKAGE_KEYBOARD_LAYOUT:
      if (!ValidKeyboard(p, size)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_HII_PACKAGE_FONTS:
      if (!ValidFont(p, size)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_HII_PACKAGE_SIMPLE_FONTS:
      if (!ValidSimpleFont(p, size)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_HII_PACKAGE_DEVICE_PATH:
      // The path must fill the body exactly: an empty body, a missing end node or bytes after the
      // end are refused.
      if (size == sizeof(EFI_HII_PACKAGE_HEADER) ||
          DevicePathSize(p + sizeof(EFI_HII_PACKAGE_HEADER), size - sizeof(EFI_HII_PACKAGE_HEADER)) !=
              size - sizeof(EFI_HII_PACKAGE_HEADER))
        return EFI_INVALID_PARAMETER;
      break;
    // ALL is a wildcard for searches and cannot be the type of a stored package.
    case EFI_HII_PACKAGE_TYPE_ALL:
      return EFI_INVALID_PARAMETER;
    default:
      break;  // kept as published
  }
  *out = std::move(pkg);
  return EFI_SUCCESS;
}

// Walks the packages up to END and changes out only when the whole list is valid, so callers can
// rely on a refusal having no effect.
EFI_STATUS PackageList::Parse(const uint8_t* data, size_t available, PackageList* out) {
  constexpr size_t kHdr = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  if (!data || available < kHdr) return EFI_INVALID_PARAMETER;
  uint32_t length = Rd32(data + 16);
  // The smallest list is 24 bytes: the 20-byte header and an END package. The buffer may be longer
  // than the list.
  if (length < kHdr + sizeof(EFI_HII_PACKAGE_HEADER) || length > available) return EFI_INVALID_PARAMETER;
  PackageList list;
  list.Guid = RdGuid(data);
  size_t at = kHdr;
  while (at < length) {
    if (length - at < sizeof(EFI_HII_PACKAGE_HEADER)) return EFI_INVALID_PARAMETER;
    uint32_t pkgLen = Rd24(data + at);
    // The minimum keeps the walk moving, and comparing with length - at keeps at from passing
    // length.
    if (pkgLen < sizeof(EFI_HII_PACKAGE_HEADER) || pkgLen > length - at) return EFI_INVALID_PARAMETER;
    if (data[at + 3] == EFI_HII_PACKAGE_END) {
      if (at + pkgLen != length) return EFI_INVALID_PARAMETER;  // END must close the list
      // END is kept apart from Packages, so packages can be appended without moving it, and its
      // own bytes are exported unchanged.
      list.End.assign(data + at, data + at + pkgLen);
      *out = std::move(list);
      return EFI_SUCCESS;
    }
    HiiPackage pkg;
    if (EFI_ERROR(HiiPackage::Parse(data + at, pkgLen, &pkg))) return EFI_INVALID_PARAMETER;
    list.Packages.push_back(std::move(pkg));
    at += pkgLen;
  }
  return EFI_INVALID_PARAMETER;  // no END package
}

size_t PackageList::Size() const {
  size_t n = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + End.size();
  for (const HiiPackage& p : Packages) n += p.Bytes.size();
  return n;
}

// Needs Size() bytes at out. The length is computed afresh rather than kept from parsing, because
// packages may have been replaced since.
void PackageList::WriteTo(uint8_t* out) const {
  std::memcpy(out, &Guid, sizeof Guid);
  uint32_t len = (uint32_t)Size();
  std::memcpy(out + 16, &len, 4);
  size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  for (const HiiPackage& p : Packages) {
    std::memcpy(out + at, p.Bytes.data(), p.Bytes.size());
    at += p.Bytes.size();
  }
  std::memcpy(out + at, End.data(), End.size());
}

std::vector<uint8_t> PackageList::Bytes() const {
  std::vector<uint8_t> b(Size());
  WriteTo(b.data());
  return b;
}

}  // namespace emu::hii
