// Section stream parsing and the search over the flattened sections.
#include "emu/fv/image/section_tree.h"

#include "emu/fv/image/byte_order.h"
#include "emu/fv/image/lzma_decoder.h"

namespace emu {
namespace {

// Smallest size of a section of this type, common header included.
size_t MinimumSize(EFI_SECTION_TYPE type, bool large) {
  // The large form has a 4-byte extended size after the common header, which moves the type's own
  // fields back. A GUID-defined section thus needs 24 bytes, or 28 in the large form.
  size_t extra = large ? 4 : 0;
  switch (type) {
    case EFI_SECTION_COMPRESSION:
      return sizeof(EFI_COMPRESSION_SECTION) + extra;
    case EFI_SECTION_GUID_DEFINED:
      return sizeof(EFI_GUID_DEFINED_SECTION) + extra;
    case EFI_SECTION_FREEFORM_SUBTYPE_GUID:
      return sizeof(EFI_FREEFORM_SUBTYPE_GUID_SECTION) + extra;
    case EFI_SECTION_VERSION:
      // offsetof stops before the string, so none of its characters count towards the minimum.
      return offsetof(EFI_VERSION_SECTION, VersionString) + extra;
    default:
      return sizeof(EFI_COMMON_SECTION_HEADER) + extra;
  }
}

}  // namespace

// A tree can be parsed again: earlier results are dropped first, which invalidates every
// SectionRef pointer and decoded byte obtained from it before.
EFI_STATUS SectionTree::Parse(const uint8_t* data, size_t size, std::string* error) {
  Sections_.clear();
  Decoded_.clear();
  DecodedBytes_ = 0;
  EFI_STATUS st = ParseStream(data, size, 0, error);
  if (EFI_ERROR(st)) {
    // Sections found before the bad one are dropped too, so a caller sees either the complete list
    // or an empty one.
    Sections_.clear();
    Decoded_.clear();
  }
  return st;
}

// Recursion runs from here through ParseOne and Encapsulated back to here, one level deeper for
// each encapsulation. The depth check bounds the stack: depth 16 is parsed, 17 is refused.
EFI_STATUS SectionTree::ParseStream(const uint8_t* data, size_t size, unsigned depth, std::string* error) {
  if (depth > kMaxDepth) {
    *error = "sections nested deeper than " + std::to_string(kMaxDepth);
    return EFI_VOLUME_CORRUPTED;
  }
  size_t offset = 0;
  // Sections start 4-byte aligned; fewer than 4 bytes left are alignment.
  while (size - offset >= sizeof(EFI_COMMON_SECTION_HEADER)) {
    size_t consumed = 0;
    EFI_STATUS st = ParseOne(data + offset, size - offset, depth, &consumed, error);
    // Each level puts its own offset in front of the message, so a nested error reads from the
    // outermost section inwards. Offsets count from the start of the stream they belong to.
    if (EFI_ERROR(st)) {
      *error = "section at " + HexText(offset) + ": " + *error;
      return st;
    }
    uint64_t next = 0;
    // Alignment counts from the stream's start: 10 bytes at offset 0 lead to 12. If the stream is
    // only 10 bytes long the loop must end here, or size - offset would wrap in its condition.
    if (!AlignUp((uint64_t)offset + consumed, 4, &next) || next >= size) break;
    offset = (size_t)next;
  }
  return EFI_SUCCESS;
}

// The caller guarantees at least the 4 bytes of the common header. The section is checked in full
// before it is recorded, and only then opened.
EFI_STATUS SectionTree::ParseOne(const uint8_t* data, size_t avail, unsigned depth, size_t* consumed,
                                 std::string* error) {
  SectionRef s;
  s.Type = data[3];
  s.Bytes = data;
  s.Depth = depth;
  uint32_t size24 = ReadLe24(data);
  if (size24 == EFI_SECTION_SIZE_IN_EXTENDED) {
    if (avail < sizeof(EFI_COMMON_SECTION_HEADER2)) {
      *error = "large section header past its container";
      return EFI_VOLUME_CORRUPTED;
    }
    s.Size = ReadLe32(data + 4);
    s.HeaderSize = sizeof(EFI_COMMON_SECTION_HEADER2);
  } else {
    s.Size = size24;
    s.HeaderSize = sizeof(EFI_COMMON_SECTION_HEADER);
  }
  // The minimum size check would refuse zero as well. Testing it first gives it a message of its
  // own.
  if (s.Size == 0) {
    *error = "zero-length section";
    return EFI_VOLUME_CORRUPTED;
  }
  if (s.Size > avail) {
    *error = "section length " + HexText(s.Size) + " past its container (" + HexText(avail) + " bytes left)";
    return EFI_VOLUME_CORRUPTED;
  }
  // From here on the fixed fields of the type are known to be present, so Encapsulated and
  // GuidDefined read them without further checks.
  if (s.Size < MinimumSize(s.Type, s.HeaderSize != sizeof(EFI_COMMON_SECTION_HEADER))) {
    *error = "section of type " + HexText(s.Type) + " shorter than its header";
    return EFI_VOLUME_CORRUPTED;
  }
  // Recording the section before opening it puts it ahead of what it holds. The local s is passed
  // on, not the stored element, because nested sections may make the vector reallocate.
  Sections_.push_back(s);
  *consumed = s.Size;
  return Encapsulated(s, error);
}

// Adds the sections held by an encapsulation section, when it can be opened.
EFI_STATUS SectionTree::Encapsulated(const SectionRef& s, std::string* error) {
  switch (s.Type) {
    case EFI_SECTION_DISPOSABLE:
      return ParseStream(s.Body(), s.BodySize(), s.Depth + 1, error);
    case EFI_SECTION_COMPRESSION: {
      const uint8_t* fields = s.Body();  // UncompressedLength, CompressionType
      uint32_t length = ReadLe32(fields);
      uint8_t kind = fields[4];
      // Cannot wrap: the minimum size leaves at least these five field bytes in the body.
      size_t dataSize = s.BodySize() - 5;
      if (kind == EFI_STANDARD_COMPRESSION) return EFI_SUCCESS;  // not opened: its sections stay hidden
      if (kind != EFI_NOT_COMPRESSED) {
        *error = "unknown compression type " + HexText(kind);
        return EFI_VOLUME_CORRUPTED;
      }
      // A length shorter than the data is accepted, and the bytes after it are not parsed.
      if (length > dataSize) {
        *error = "uncompressed length " + HexText(length) + " past the compression section";
        return EFI_VOLUME_CORRUPTED;
      }
      return ParseStream(fields + 5, length, s.Depth + 1, error);
    }
    case EFI_SECTION_GUID_DEFINED:
      return GuidDefined(s, error);
    default:
      return EFI_SUCCESS;
  }
}

EFI_STATUS SectionTree::GuidDefined(const SectionRef& s, std::string* error) {
  const uint8_t* fields = s.Body();  // SectionDefinitionGuid, DataOffset, Attributes
  EFI_GUID guid;
  // A stream inside a compression section starts 9 bytes into it, so the GUID may be unaligned and
  // is copied out.
  memcpy(&guid, fields, sizeof guid);
  uint16_t dataOffset = ReadLe16(fields + 16);
  uint16_t attributes = ReadLe16(fields + 18);
  // The offset counts from the section's start, header included, so the least value is 24, or 28
  // in the large form. An offset equal to the size is allowed and means empty data.
  if (dataOffset < s.HeaderSize + 20 || dataOffset > s.Size) {
    *error = "GUID-defined section data offset " + HexText(dataOffset) + " outside the section";
    return EFI_VOLUME_CORRUPTED;
  }
  const uint8_t* data = s.Bytes + dataOffset;
  size_t dataSize = s.Size - dataOffset;
  if (guid == gLzmaCustomDecompressGuid) {
    auto decoded = std::make_unique<std::vector<uint8_t>>();
    // What is left for this file; it cannot go below zero because no decode may exceed it. With
    // 200 MiB already decoded, the next section may declare at most 56 MiB.
    uint64_t room = kMaxDecodedBytes - DecodedBytes_;
    EFI_STATUS st = DecodeLzmaSectionData(data, dataSize, room < kMaxLzmaDecodedSize ? room : kMaxLzmaDecodedSize,
                                          decoded.get(), error);
    if (EFI_ERROR(st)) return st;
    DecodedBytes_ += decoded->size();
    // The pointer and size are taken before the move, which leaves decoded null. Each buffer has
    // its own heap allocation, so the SectionRefs into it stay valid while Decoded_ grows.
    const uint8_t* base = decoded->data();
    size_t n = decoded->size();
    Decoded_.push_back(std::move(decoded));
    return ParseStream(base, n, s.Depth + 1, error);
  }
  // The section itself stays in the list; only its contents are left out.
  if (attributes & EFI_GUIDED_SECTION_PROCESSING_REQUIRED) return EFI_SUCCESS;  // cannot be opened here
  return ParseStream(data, dataSize, s.Depth + 1, error);
}

// Counts instance down over the matching sections, so the type is tested first. The pointer leads
// into Sections_ and lasts until the next Parse or the tree's end.
const SectionRef* SectionTree::Find(EFI_SECTION_TYPE type, size_t instance) const {
  for (const SectionRef& s : Sections_) {
    if (type != EFI_SECTION_ALL && s.Type != type) continue;
    if (instance == 0) return &s;
    instance--;
  }
  return nullptr;
}

}  // namespace emu
