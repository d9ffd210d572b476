// The sections of one firmware file, flattened in search order: every
// section of the file's stream, each encapsulation followed by the sections
// it holds (LZMA GUID-defined sections decoded, unknown GUID-defined
// sections without PROCESSING_REQUIRED and uncompressed compression sections
// searched in place). Parsing checks every length against its container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "uefi/pi/firmware_section.h"

namespace emu {

// One section: where its bytes are (in the file or in a decoded buffer).
struct SectionRef {
  EFI_SECTION_TYPE Type = 0;
  const uint8_t* Bytes = nullptr;  // the section, header first
  size_t Size = 0;                 // header included
  size_t HeaderSize = 0;           // the common header: 4, or 8 for the large form
  unsigned Depth = 0;              // 0 for the file's own stream

  const uint8_t* Body() const { return Bytes + HeaderSize; }
  size_t BodySize() const { return Size - HeaderSize; }
};

class SectionTree {
 public:
  static constexpr unsigned kMaxDepth = 16;
  // Bound on everything decoded for one file.
  static constexpr uint64_t kMaxDecodedBytes = 256ull * 1024 * 1024;

  SectionTree() = default;
  SectionTree(const SectionTree&) = delete;
  SectionTree& operator=(const SectionTree&) = delete;

  // Parses the section stream data[0..size), which must stay alive and
  // unchanged while the tree is used.
  // @retval EFI_SUCCESS           Sections() lists every section.
  // @retval EFI_VOLUME_CORRUPTED  A length, offset or stream is bad (*error).
  // @retval EFI_OUT_OF_RESOURCES  Decoding would pass the bounds above.
  EFI_STATUS Parse(const uint8_t* data, size_t size, std::string* error);

  const std::vector<SectionRef>& Sections() const { return Sections_; }

  // The instance-th section (from 0) of the type in search order;
  // EFI_SECTION_ALL matches every section. nullptr when there is none.
  const SectionRef* Find(EFI_SECTION_TYPE type, size_t instance) const;

 private:
  EFI_STATUS ParseStream(const uint8_t* data, size_t size, unsigned depth, std::string* error);
  EFI_STATUS ParseOne(const uint8_t* data, size_t avail, unsigned depth, size_t* consumed, std::string* error);
  EFI_STATUS Encapsulated(const SectionRef& s, std::string* error);
  EFI_STATUS GuidDefined(const SectionRef& s, std::string* error);

  std::vector<SectionRef> Sections_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> Decoded_;
  uint64_t DecodedBytes_ = 0;
};

}  // namespace emu
