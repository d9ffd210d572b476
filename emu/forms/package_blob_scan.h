// HII packages found in a driver image's data: the runs of packages that a
// firmware build places behind a 32-bit length (a formset's forms package,
// a module's string packages), recognised by plausible headers, with every
// length checked against the image; and the package list built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uefi/uefi_base.h"

namespace emu::forms {

struct PackageBlob {
  size_t Offset = 0;                // of the 32-bit length in the image
  uint8_t Type = 0;                 // of the first package: forms or strings
  std::vector<uint8_t> Packages;    // the packages, headers included
};

// Every run in data[0..size) of the form: a u32 length L, then packages
// that fill exactly L - 4 bytes, all forms packages whose opcodes chain to
// their end starting with FORM_SET, or all string packages with a
// well-formed header and language. Runs do not overlap.
std::vector<PackageBlob> FindPackageBlobs(const uint8_t* data, size_t size);

// A package list: its header (Guid, total length), the packages of each
// blob in order, the end package.
std::vector<uint8_t> BuildPackageList(const EFI_GUID& guid, const std::vector<const PackageBlob*>& blobs);

}  // namespace emu::forms
