// Lays out a firmware volume from a VolumeSpec: the header with its block
// map and checksum, the extended header (FvName) in a leading pad file, FFS
// files with header and data checksums and erase-polarity state bits, pad
// files for data alignment, large-file headers, and every section kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosttools/fvbuild/volume_spec.h"

namespace fvbuild {

class FvBuilder {
 public:
  // Builds spec into *out (replaced only on success); false with *error set
  // when the volume description cannot be laid out (size, alignment, file system).
  static bool Build(const VolumeSpec& spec, std::vector<uint8_t>* out, std::string* error);

  // The section stream of sections, 4-byte aligned from its start.
  static bool BuildSections(const std::vector<SectionSpec>& sections, std::vector<uint8_t>* out, std::string* error);
};

}  // namespace fvbuild
