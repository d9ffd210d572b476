// A package list as the HII database keeps it: the list GUID, the packages
// in publication order with their bytes as published, decoded string and
// image packages beside them, and the END package. Parse() validates the
// list and every package in it before anything is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "emu/hii/image_package.h"
#include "emu/hii/string_package.h"
#include "uefi/hii/hii_package.h"

namespace emu::hii {

struct HiiPackage {
  std::vector<uint8_t> Bytes;              // header included
  std::shared_ptr<StringPackage> Strings;  // string packages
  std::shared_ptr<ImagePackage> Images;    // image packages

  uint8_t Type() const { return Bytes[3]; }
  // The GUID of a GUID package, null for other types.
  const EFI_GUID* Guid() const {
    return Type() == EFI_HII_PACKAGE_TYPE_GUID ? (const EFI_GUID*)(Bytes.data() + 4) : nullptr;
  }
  const EFI_HII_PACKAGE_HEADER* Header() const { return (const EFI_HII_PACKAGE_HEADER*)Bytes.data(); }

  // Validates and decodes one package of `size` bytes (its stated length).
  // @retval EFI_INVALID_PARAMETER  The package is malformed.
  static EFI_STATUS Parse(const uint8_t* p, size_t size, HiiPackage* out);
};

class PackageList {
 public:
  // Validates the list at data, reading at most `available` bytes (the
  // list's PackageLength must fit in them): every package length is at
  // least a header and inside the list, the list ends with exactly one END
  // package and each package's contents are well formed.
  // @retval EFI_INVALID_PARAMETER  The list or one of its packages is malformed.
  static EFI_STATUS Parse(const uint8_t* data, size_t available, PackageList* out);

  EFI_GUID Guid = {};
  std::vector<HiiPackage> Packages;  // END excluded
  std::vector<uint8_t> End;          // the END package as published

  size_t Size() const;
  // Writes Size() bytes: the list header, the packages and END.
  void WriteTo(uint8_t* out) const;
  std::vector<uint8_t> Bytes() const;
};

}  // namespace emu::hii
