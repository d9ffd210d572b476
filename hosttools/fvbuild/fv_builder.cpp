// Volume, file and section layout for velk-fvbuild.
#include "hosttools/fvbuild/fv_builder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "hosttools/fvbuild/guid_text.h"
#include "hosttools/fvbuild/lzma_encoder.h"
#include "uefi/pi/firmware_volume.h"

namespace fvbuild {
namespace {

// Builds a firmware volume image, or a bare section stream, in memory from a description. Stream
// and OneSection turn section specs into bytes and call each other for nested content; a volume
// image section leads back into BuildVolume, and one depth count limits the whole recursion.
// VolumeLayout wraps each file's bytes with FfsFile, places them at aligned offsets and fills in
// the volume header last. Errors travel as BuildError exceptions up to the two public FvBuilder
// methods, which turn them into false and a message.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr EFI_GUID kPadFileName = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
// Two block map entries: one describes all the blocks, the other stays zero and ends the map.
constexpr uint32_t kHeaderLength = EFI_FV_HEADER_FIXED_SIZE + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);
constexpr unsigned kMaxNesting = 8;

// Overwrites bytes in place, lowest first; the vector must already reach at + bytes. AppendLe is
// the growing counterpart.
void PutLe(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) v[at + i] = (uint8_t)(value >> (8 * i));
}
void AppendLe(std::vector<uint8_t>& v, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) v.push_back((uint8_t)(value >> (8 * i)));
}
void AppendGuid(std::vector<uint8_t>& v, const EFI_GUID& g) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&g);
  v.insert(v.end(), p, p + sizeof g);
}
uint8_t Sum8(const uint8_t* p, size_t n) {
  uint8_t s = 0;
  for (size_t i = 0; i < n; i++) s = (uint8_t)(s + p[i]);
  return s;
}
// The mask works only when a is a power of two: Align(13, 8) is 20 with the low three bits
// cleared, 16.
uint64_t Align(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }

// A section: the common header (large when the size needs it), extra header
// fields, then data.
std::vector<uint8_t> Section(EFI_SECTION_TYPE type, const std::vector<uint8_t>& fields,
                             const std::vector<uint8_t>& data) {
  uint64_t size = 4 + fields.size() + data.size();
  // The marker value itself cannot serve as a 24-bit size, hence >= and not >. A large section
  // carries the marker there and its real size, including the 4 extra bytes, in a field after the
  // type.
  bool large = size >= EFI_SECTION_SIZE_IN_EXTENDED;
  if (large) size += 4;
  if (size > 0xFFFFFFFFull) throw BuildError("section larger than 4 GiB");
  std::vector<uint8_t> s;
  s.reserve((size_t)size);
  AppendLe(s, large ? EFI_SECTION_SIZE_IN_EXTENDED : size, 3);
  s.push_back(type);
  if (large) AppendLe(s, size, 4);
  s.insert(s.end(), fields.begin(), fields.end());
  s.insert(s.end(), data.begin(), data.end());
  return s;
}

// Declared ahead because sections contain streams and volumes, which contain sections again.
std::vector<uint8_t> BuildVolume(const VolumeSpec& spec, unsigned depth);
std::vector<uint8_t> Stream(const std::vector<SectionSpec>& sections, unsigned depth);

// A GUID-defined section: DataOffset depends on whether the header is large.
std::vector<uint8_t> GuidDefined(const EFI_GUID& guid, uint16_t attributes, const std::vector<uint8_t>& data) {
  // The 20 bytes are the GUID, DataOffset and attributes appended below. This test must match the
  // one in Section, or DataOffset would point 4 bytes away from the data: it is 24 behind a small
  // header and 28 behind a large one.
  bool large = 4 + 20 + data.size() >= EFI_SECTION_SIZE_IN_EXTENDED;
  std::vector<uint8_t> fields;
  AppendGuid(fields, guid);
  AppendLe(fields, large ? sizeof(EFI_GUID_DEFINED_SECTION2) : sizeof(EFI_GUID_DEFINED_SECTION), 2);
  AppendLe(fields, attributes, 2);
  return Section(EFI_SECTION_GUID_DEFINED, fields, data);
}

std::vector<uint8_t> OneSection(const SectionSpec& s, unsigned depth) {
  switch (s.Kind) {
    case SectionKind::Leaf:
      return Section(s.Type, {}, s.Body);
    case SectionKind::Lzma: {
      // The children form a stream of their own, so their 4-byte alignment counts from its start
      // and not from the enclosing section.
      std::vector<uint8_t> plain = Stream(s.Children, depth + 1), packed;
      std::string error;
      if (!EncodeLzmaSectionData(plain.data(), plain.size(), &packed, &error)) throw BuildError(error);
      return GuidDefined(gLzmaCustomDecompressGuid, EFI_GUIDED_SECTION_PROCESSING_REQUIRED, packed);
    }
    case SectionKind::Guided:
      return GuidDefined(s.Guid, s.ProcessingRequired ? EFI_GUIDED_SECTION_PROCESSING_REQUIRED : 0,
                         Stream(s.Children, depth + 1));
    case SectionKind::Compress: {
      std::vector<uint8_t> inner = Stream(s.Children, depth + 1), fields;
      if (inner.size() > 0xFFFFFFFFull) throw BuildError("compression section content larger than 4 GiB");
      // The content is stored as it is, so the uncompressed length equals the length of the data
      // that follows.
      AppendLe(fields, inner.size(), 4);
      fields.push_back(EFI_NOT_COMPRESSED);
      return Section(EFI_SECTION_COMPRESSION, fields, inner);
    }
    case SectionKind::Disposable:
      return Section(EFI_SECTION_DISPOSABLE, {}, Stream(s.Children, depth + 1));
    case SectionKind::FvImage:
      if (!s.Volume) throw BuildError("firmware volume image section without a volume");
      return Section(EFI_SECTION_FIRMWARE_VOLUME_IMAGE, {}, BuildVolume(*s.Volume, depth + 1));
  }
  throw BuildError("unknown section kind");
}

std::vector<uint8_t> Stream(const std::vector<SectionSpec>& sections, unsigned depth) {
  // Depth 0 is the outermost level and 8 the last one accepted. The check also bounds the
  // recursion for deeply nested input.
  if (depth > kMaxNesting) throw BuildError("sections or volumes nested deeper than " + std::to_string(kMaxNesting));
  std::vector<uint8_t> out;
  for (const SectionSpec& s : sections) {
    // Padding goes in front of a section and is not counted in any section's size. After a 5-byte
    // section the next one starts at 8; nothing is padded after the last.
    out.resize(Align(out.size(), 4), 0);
    std::vector<uint8_t> bytes = OneSection(s, depth);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// FFS attribute bits for a data alignment.
uint8_t AlignmentAttributes(uint32_t alignment) {
  static constexpr uint32_t kSmall[8] = {1, 16, 128, 512, 1024, 4 * 1024, 32 * 1024, 64 * 1024};
  // The index goes into the attribute bits from bit 3 up. Each index is tried as a small alignment
  // and then with the extra bit that selects the large range: 4096 matches at index 5 and gives
  // 0x28.
  for (uint8_t i = 0; i < 8; i++) {
    if (kSmall[i] == alignment) return (uint8_t)(i << 3);
    if (FfsFileDataAlignment((uint8_t)((i << 3) | FFS_ATTRIB_DATA_ALIGNMENT_2)) == alignment)
      return (uint8_t)((i << 3) | FFS_ATTRIB_DATA_ALIGNMENT_2);
  }
  throw BuildError("file alignment " + std::to_string(alignment) +
                   " is not one of 1, 16, 128, 512, 1K, 4K, 32K, 64K, 128K ... 16M");
}

// An FFS file: header (large when needed), checksums, state for the polarity.
std::vector<uint8_t> FfsFile(const EFI_GUID& name, EFI_FV_FILETYPE type, uint8_t attributes, bool checksum,
                             const std::vector<uint8_t>& data, bool polarity, bool allowLarge) {
  uint64_t size = sizeof(EFI_FFS_FILE_HEADER) + data.size();
  // Decided with the small header's size. PlaceFile repeats this test to predict the header
  // length, so the two must stay the same.
  bool large = size > FFS_MAX_SMALL_FILE_SIZE;
  if (large && !allowLarge) throw BuildError("file " + GuidText(name) + " needs a large header, volume is FFS2");
  size_t headerSize = large ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
  if (large) size += 8;
  std::vector<uint8_t> f(headerSize);
  memcpy(f.data(), &name, sizeof name);
  f[offsetof(EFI_FFS_FILE_HEADER, Type)] = type;
  f[offsetof(EFI_FFS_FILE_HEADER, Attributes)] =
      (uint8_t)(attributes | (large ? FFS_ATTRIB_LARGE_FILE : 0) | (checksum ? FFS_ATTRIB_CHECKSUM : 0));
  // In a large file the 3-byte Size stays zero and ExtendedSize holds the full length, the longer
  // header included.
  if (large) {
    PutLe(f, offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize), size, 8);
  } else {
    PutLe(f, offsetof(EFI_FFS_FILE_HEADER, Size), size, 3);
  }
  // The header checksum is taken with State and the file checksum at zero.
  f[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck)] = (uint8_t)-Sum8(f.data(), headerSize);
  // The file checksum covers the data alone. It and State are written only after the header sum
  // was taken, which counts both as zero.
  f[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) + 1] =
      checksum ? (uint8_t)-Sum8(data.data(), data.size()) : FFS_FIXED_CHECKSUM;
  uint8_t state = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;
  // With erase polarity 1 an unset bit reads as one, so the state bits are stored inverted.
  f[offsetof(EFI_FFS_FILE_HEADER, State)] = polarity ? (uint8_t)~state : state;
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// Lays out one volume and is good for a single Build, which moves Body_ out at the end. Offsets
// into Body_ are offsets from the volume's start, which is what the alignment steps count from.
class VolumeLayout {
 public:
  VolumeLayout(const VolumeSpec& spec, unsigned depth) : Spec_(spec), Depth_(depth) {}

  std::vector<uint8_t> Build() {
    // Align needs a power of two, and Finish rounds the volume length with this value.
    if (Spec_.BlockSize < 8 || (Spec_.BlockSize & (Spec_.BlockSize - 1)))
      throw BuildError("block size must be a power of two of at least 8");
    std::vector<std::vector<uint8_t>> contents;
    bool needLarge = false;
    for (size_t i = 0; i < Spec_.Files.size(); i++) {
      for (size_t j = 0; j < i; j++) {
        if (Spec_.Files[j].Name == Spec_.Files[i].Name)
          throw BuildError("file name " + GuidText(Spec_.Files[i].Name) + " used twice in one volume");
      }
    }
    for (const FileSpec& f : Spec_.Files) {
      // All contents are built before any file is placed, because a single oversized one switches
      // the whole volume to FFS3.
      contents.push_back(f.RawContent ? f.Data : Stream(f.Sections, Depth_));
      needLarge = needLarge || contents.back().size() + sizeof(EFI_FFS_FILE_HEADER) > FFS_MAX_SMALL_FILE_SIZE;
    }
    if (needLarge && Spec_.FileSystem == FileSystemChoice::Ffs2)
      throw BuildError("a file needs a large header; the volume is declared FFS2");
    Ffs3_ = Spec_.FileSystem == FileSystemChoice::Ffs3 || needLarge;
    // Only reserves the room for the header. Finish writes it once the length and the highest
    // alignment are known.
    Body_.assign(kHeaderLength, Erased());
    PlaceExtHeader();
    for (size_t i = 0; i < Spec_.Files.size(); i++) PlaceFile(Spec_.Files[i], contents[i]);
    Finish();
    return std::move(Body_);
  }

 private:
  uint8_t Erased() const { return Spec_.ErasePolarity ? 0xFF : 0x00; }

  // Starts each file on an 8-byte boundary and fills the gap with the erased value.
  void Append(const std::vector<uint8_t>& file) {
    Body_.resize(Align(Body_.size(), 8), Erased());
    Body_.insert(Body_.end(), file.begin(), file.end());
  }

  // The extended header lives in the data of a pad file right after the header.
  void PlaceExtHeader() {
    std::vector<uint8_t> ext;
    AppendGuid(ext, Spec_.Name);
    AppendLe(ext, sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER), 4);
    // Holds because the header length, 72, is a multiple of 8: Append adds no gap, the pad file
    // starts at 72 and its data at 96.
    ExtOffset_ = kHeaderLength + sizeof(EFI_FFS_FILE_HEADER);
    Append(FfsFile(kPadFileName, EFI_FV_FILETYPE_FFS_PAD, 0, true, ext, Spec_.ErasePolarity, false));
  }

  void PlaceFile(const FileSpec& f, const std::vector<uint8_t>& data) {
    // Must run before the modulo below: it throws for an unsupported alignment, zero included.
    uint8_t attributes = (uint8_t)(AlignmentAttributes(f.Alignment) | (f.Fixed ? FFS_ATTRIB_FIXED : 0));
    bool large = data.size() + sizeof(EFI_FFS_FILE_HEADER) > FFS_MAX_SMALL_FILE_SIZE;
    uint64_t headerSize = large ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
    uint64_t at = Align(Body_.size(), 8);
    // The alignment applies to the file's data, not to its header. With at = 120, a 24-byte header
    // and alignment 128, the data would land at 144. The pad file then ends at 232 with 88 data
    // bytes, the header fills 232 to 255 and the data starts at 256.
    if ((at + headerSize) % f.Alignment != 0) {
      // A pad file of at least a header's size moves the data onto the boundary.
      uint64_t padEnd = at + sizeof(EFI_FFS_FILE_HEADER);
      while ((padEnd + headerSize) % f.Alignment != 0) padEnd += 8;
      uint64_t padData = padEnd - at - sizeof(EFI_FFS_FILE_HEADER);
      if (padData + sizeof(EFI_FFS_FILE_HEADER) > FFS_MAX_SMALL_FILE_SIZE)
        throw BuildError("alignment of file " + GuidText(f.Name) + " needs a pad file above 16 MiB");
      Append(FfsFile(kPadFileName, EFI_FV_FILETYPE_FFS_PAD, 0, false, std::vector<uint8_t>(padData, Erased()),
                     Spec_.ErasePolarity, false));
    }
    // Collected here for Attributes, which Finish calls after the last file.
    MaxAlignment_ = std::max(MaxAlignment_, f.Alignment);
    Append(FfsFile(f.Name, f.Type, attributes, f.Checksum, data, Spec_.ErasePolarity, Ffs3_));
  }

  void Finish() {
    uint64_t used = Align(Body_.size(), 8);
    // A Size of zero means as small as possible: 5000 used bytes with 4096-byte blocks give 8192.
    // A given size is kept, and the rest of the volume is filled with the erased value.
    uint64_t length = Spec_.Size ? Spec_.Size : Align(used, Spec_.BlockSize);
    if (length < used) throw BuildError("volume content (" + std::to_string(used) + " bytes) above its size");
    if (length % Spec_.BlockSize) throw BuildError("volume size is not a multiple of the block size");
    if (length / Spec_.BlockSize > 0xFFFFFFFFull) throw BuildError("volume has too many blocks");
    Body_.resize((size_t)length, Erased());
    // Clears the erased fill, so that fields not set below, the closing block map entry and the
    // checksum field start at zero.
    std::fill(Body_.begin(), Body_.begin() + kHeaderLength, 0);
    memcpy(&Body_[offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid)],
           Ffs3_ ? &gEfiFirmwareFileSystem3Guid : &gEfiFirmwareFileSystem2Guid, sizeof(EFI_GUID));
    PutLe(Body_, offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength), length, 8);
    PutLe(Body_, offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature), EFI_FVH_SIGNATURE, 4);
    PutLe(Body_, offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes), Attributes(), 4);
    PutLe(Body_, offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength), kHeaderLength, 2);
    PutLe(Body_, offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset), ExtOffset_, 2);
    Body_[offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision)] = EFI_FVH_REVISION;
    // The single block map entry: number of blocks, then block size. The count has 32 bits, which
    // the check above ensures.
    PutLe(Body_, EFI_FV_HEADER_FIXED_SIZE, length / Spec_.BlockSize, 4);
    PutLe(Body_, EFI_FV_HEADER_FIXED_SIZE + 4, Spec_.BlockSize, 4);
    // Must come last, since a later change to the header would spoil it. The negated sum makes all
    // 16-bit words of the header add up to zero.
    uint16_t sum = 0;
    for (size_t i = 0; i < kHeaderLength; i += 2) sum = (uint16_t)(sum + (Body_[i] | (Body_[i + 1] << 8)));
    PutLe(Body_, offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum), (uint16_t)-sum, 2);
  }

  // Readable, memory-mapped, not writable; aligned for its most aligned file.
  EFI_FVB_ATTRIBUTES_2 Attributes() const {
    // File data aligned within the volume is aligned in memory only if the volume is too, so the
    // header asks for the highest alignment used. The exponent starts at 3, for 8 bytes; 4096
    // gives 12.
    uint32_t log2 = 3;
    while ((1u << log2) < MaxAlignment_) log2++;
    return EFI_FVB2_READ_DISABLED_CAP | EFI_FVB2_READ_ENABLED_CAP | EFI_FVB2_READ_STATUS |
           EFI_FVB2_WRITE_DISABLED_CAP | EFI_FVB2_LOCK_CAP | EFI_FVB2_STICKY_WRITE | EFI_FVB2_MEMORY_MAPPED |
           (Spec_.ErasePolarity ? EFI_FVB2_ERASE_POLARITY : 0) | (log2 << EFI_FVB2_ALIGNMENT_SHIFT);
  }

  // A reference, so the spec must outlive this object.
  const VolumeSpec& Spec_;
  unsigned Depth_;
  // Set in Build before any file is placed; it allows large headers and selects the file system
  // GUID.
  bool Ffs3_ = false;
  std::vector<uint8_t> Body_;
  uint32_t ExtOffset_ = 0;
  uint32_t MaxAlignment_ = 8;
};

std::vector<uint8_t> BuildVolume(const VolumeSpec& spec, unsigned depth) {
  if (depth > kMaxNesting) throw BuildError("volumes nested deeper than " + std::to_string(kMaxNesting));
  return VolumeLayout(spec, depth).Build();
}

}  // namespace

// The result is swapped in only after a complete build, so on failure *out keeps its old content
// and *error holds the reason.
bool FvBuilder::Build(const VolumeSpec& spec, std::vector<uint8_t>* out, std::string* error) {
  try {
    std::vector<uint8_t> v = BuildVolume(spec, 0);
    out->swap(v);
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

// Gives a section stream with no volume or file around it, under the same depth limit and the same
// rule for *out.
bool FvBuilder::BuildSections(const std::vector<SectionSpec>& sections, std::vector<uint8_t>* out,
                              std::string* error) {
  try {
    std::vector<uint8_t> v = Stream(sections, 0);
    out->swap(v);
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}

}  // namespace fvbuild
