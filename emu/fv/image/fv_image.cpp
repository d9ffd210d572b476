// Firmware volume parsing: header, block map, extended header, the FFS file
// walk with state bits and checksums, and the scan of a firmware image.
#include "emu/fv/image/fv_image.h"

#include <cstdio>

#include "emu/fv/image/byte_order.h"

namespace emu {
namespace {

// Files whose data is not a section stream.
bool HasSections(EFI_FV_FILETYPE type) {
  // EFI_FV_FILETYPE_OEM_MIN and everything above it count as opaque, so such a file is accepted on
  // its checksums and name alone and keeps a null Sections.
  return type != EFI_FV_FILETYPE_RAW && type != EFI_FV_FILETYPE_FFS_PAD && type < EFI_FV_FILETYPE_OEM_MIN;
}

// The state that counts: the highest bit set once the erase polarity is undone.
EFI_FFS_FILE_STATE EffectiveState(EFI_FFS_FILE_STATE raw, bool polarity) {
  // State bits are set one after another as a file is written and retired, so the highest one
  // tells how far it got. With polarity set, raw 0xF8 inverts to 0x07, and the loop returns 0x04,
  // EFI_FILE_DATA_VALID.
  EFI_FFS_FILE_STATE s = polarity ? (EFI_FFS_FILE_STATE)~raw : raw;
  for (int bit = 7; bit >= 0; bit--) {
    if (s & (1u << bit)) return (EFI_FFS_FILE_STATE)(1u << bit);
  }
  // No bit was ever written; ParseFile takes this as the end of the file list.
  return 0;
}

}  // namespace

// Rejected candidates described one by one; the rest are counted.
constexpr size_t kMaxReportedVolumeProblems = 16;

std::string FormatGuid(const EFI_GUID& g) {
  char buf[40];
  // The text is 36 characters plus the terminator, so 40 bytes hold it.
  snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

EFI_STATUS FvImage::Parse(const std::vector<uint8_t>& bytes, FvImage* out, std::string* error) {
  return Parse(bytes.data(), bytes.size(), out, error);
}

EFI_STATUS FvImage::Parse(const uint8_t* data, size_t size, FvImage* out, std::string* error) {
  uint64_t fvLength = 0;
  uint16_t headerLength = 0;
  // An empty vector may pass a null data pointer here; CheckHeader tests the size before it reads
  // a byte. The two lengths are set only on success.
  EFI_STATUS st = CheckHeader(data, size, &fvLength, &headerLength, error);
  if (EFI_ERROR(st)) return st;
  // The volume is built in a local and moved into *out at the end, so a failed parse leaves *out
  // as it was. The move hands over the heap buffer of Bytes_, which keeps the pointers of the
  // section trees valid.
  FvImage fv;
  fv.Bytes_.assign(data, data + fvLength);  // only a volume whose header holds is copied
  fv.HeaderLength_ = headerLength;
  st = fv.ParseHeader(error);
  if (EFI_ERROR(st)) return st;
  // Files come after the header because the walk depends on Attributes_ for the erase polarity,
  // FileSystem_ for large files and HeaderLength_ for its starting point.
  st = fv.ParseFiles(error);
  if (EFI_ERROR(st)) return st;
  *out = std::move(fv);
  return EFI_SUCCESS;
}

// Signature, revision, lengths and checksum, on the bytes where they lie.
EFI_STATUS FvImage::CheckHeader(const uint8_t* p, size_t size, uint64_t* fvLengthOut, uint16_t* headerLengthOut,
                                std::string* error) {
  if (size < EFI_FV_HEADER_FIXED_SIZE) {
    *error = "volume shorter than its header";
    return EFI_VOLUME_CORRUPTED;
  }
  if (ReadLe32(p + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature)) != EFI_FVH_SIGNATURE) {
    *error = "no _FVH signature";
    return EFI_VOLUME_CORRUPTED;
  }
  if (p[offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision)] != EFI_FVH_REVISION) {
    *error = "volume header revision " + HexText(p[offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision)]) + " not supported";
    return EFI_VOLUME_CORRUPTED;
  }
  uint64_t fvLength = ReadLe64(p + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength));
  uint16_t headerLength = ReadLe16(p + offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength));
  // The order of these tests matters: FvLength is held to the bytes given, then HeaderLength to
  // FvLength, and only then does Sum16 read HeaderLength bytes.
  if (fvLength > size) {
    *error = "FvLength " + HexText(fvLength) + " past the image (" + HexText(size) + " bytes)";
    return EFI_VOLUME_CORRUPTED;
  }
  // The minimum leaves room for one block map entry and the terminator: 56 + 2 * 8 = 72 bytes. An
  // odd length is refused because Sum16 would leave its last byte out of the sum.
  if (headerLength < EFI_FV_HEADER_FIXED_SIZE + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY) || (headerLength & 1) ||
      headerLength > fvLength) {
    *error = "HeaderLength " + HexText(headerLength) + " invalid";
    return EFI_VOLUME_CORRUPTED;
  }
  if (Sum16(p, headerLength) != 0) {
    *error = "volume header checksum mismatch";
    return EFI_VOLUME_CORRUPTED;
  }
  // ParseFiles and ParseFirmwareImage rely on this multiple of 8: rounding a file's end up cannot
  // pass the volume's end, and skipping a whole volume keeps the scan on its 8-byte grid.
  if (fvLength % 8 != 0) {
    *error = "FvLength " + HexText(fvLength) + " not a multiple of 8";
    return EFI_VOLUME_CORRUPTED;
  }
  *fvLengthOut = fvLength;
  *headerLengthOut = headerLength;
  return EFI_SUCCESS;
}

// Block map, file system and extended header of a volume whose header holds.
EFI_STATUS FvImage::ParseHeader(std::string* error) {
  const uint8_t* p = Bytes_.data();
  EFI_STATUS st = ParseBlockMap((uint16_t)HeaderLength_, error);
  if (EFI_ERROR(st)) return st;
  memcpy(&FileSystem_, p + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid), sizeof(EFI_GUID));
  if (FileSystem_ != gEfiFirmwareFileSystem2Guid && FileSystem_ != gEfiFirmwareFileSystem3Guid) {
    *error = "file system " + FormatGuid(FileSystem_) + " is neither FFS2 nor FFS3";
    return EFI_UNSUPPORTED;
  }
  Attributes_ = ReadLe32(p + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes));
  // Zero means there is no extended header. Otherwise the offset counts from the volume's start.
  uint16_t extOffset = ReadLe16(p + offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset));
  if (extOffset == 0) {
    DeriveName();
    return EFI_SUCCESS;
  }
  return ParseExtHeader(extOffset, error);
}

// Entries until the {0, 0} terminator, covering exactly FvLength.
EFI_STATUS FvImage::ParseBlockMap(uint16_t headerLength, std::string* error) {
  const uint8_t* p = Bytes_.data();
  uint64_t covered = 0;
  // The terminator has to lie inside HeaderLength too. With 72 bytes the loop visits offsets 56
  // and 64, so the entry at 64 must be the {0, 0} pair.
  for (size_t at = EFI_FV_HEADER_FIXED_SIZE; at + sizeof(EFI_FV_BLOCK_MAP_ENTRY) <= headerLength;
       at += sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
    uint32_t numBlocks = ReadLe32(p + at);
    uint32_t length = ReadLe32(p + at + 4);
    if (numBlocks == 0 && length == 0) {
      // A map that ends early is as wrong as one that runs over: 3 blocks of 0x1000 cover 0x3000
      // bytes and fail for a volume of 0x4000.
      if (covered != Bytes_.size()) {
        *error = "block map covers " + HexText(covered) + " bytes, FvLength is " + HexText(Bytes_.size());
        return EFI_VOLUME_CORRUPTED;
      }
      return EFI_SUCCESS;
    }
    if (numBlocks == 0 || length == 0) {
      *error = "block map entry with a zero field";
      return EFI_VOLUME_CORRUPTED;
    }
    covered += (uint64_t)numBlocks * length;  // at most 2^64 - 2^33 per entry
    // Testing after each entry keeps the running total no larger than the volume when the next
    // entry is added.
    if (covered > Bytes_.size()) {
      *error = "block map covers more than FvLength";
      return EFI_VOLUME_CORRUPTED;
    }
  }
  *error = "block map not terminated within HeaderLength";
  return EFI_VOLUME_CORRUPTED;
}

EFI_STATUS FvImage::ParseExtHeader(uint16_t offset, std::string* error) {
  const uint8_t* p = Bytes_.data();
  size_t fvLength = Bytes_.size();
  // This also guarantees offset < fvLength, so the subtraction in the size test below cannot wrap.
  if (offset < HeaderLength_ || (size_t)offset + sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) > fvLength) {
    *error = "extended header offset " + HexText(offset) + " outside the volume";
    return EFI_VOLUME_CORRUPTED;
  }
  uint32_t extSize = ReadLe32(p + offset + offsetof(EFI_FIRMWARE_VOLUME_EXT_HEADER, ExtHeaderSize));
  if (extSize < sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) || extSize > fvLength - offset) {
    *error = "extended header size " + HexText(extSize) + " invalid";
    return EFI_VOLUME_CORRUPTED;
  }
  // Entries are only measured, not kept. They must fill the header exactly; a bare 20-byte header
  // has none and skips the loop.
  for (size_t at = sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER); at < extSize;) {
    if (extSize - at < sizeof(EFI_FIRMWARE_VOLUME_EXT_ENTRY)) {
      *error = "extended header entry cut short";
      return EFI_VOLUME_CORRUPTED;
    }
    uint16_t entrySize = ReadLe16(p + offset + at);
    // The lower bound also keeps the loop moving, since an entry size of 0 would leave at where it
    // is for good.
    if (entrySize < sizeof(EFI_FIRMWARE_VOLUME_EXT_ENTRY) || entrySize > extSize - at) {
      *error = "extended header entry size " + HexText(entrySize) + " invalid";
      return EFI_VOLUME_CORRUPTED;
    }
    at += entrySize;
  }
  // FvName is the first field of the extended header. It is taken after the entries have passed,
  // so a refused header sets no name.
  memcpy(&Name_, p + offset, sizeof(EFI_GUID));
  HasExtHeader_ = true;
  return EFI_SUCCESS;
}

// A stable name for a volume without an extended header: FNV-1a of its bytes.
void FvImage::DeriveName() {
  // Two 64-bit hashes fill the 16 bytes of the GUID. The second starts from the first one's basis
  // with its halves swapped and takes each byte complemented, so that the two differ.
  uint64_t h1 = 0xcbf29ce484222325ull, h2 = 0x84222325cbf29ce4ull;
  for (uint8_t b : Bytes_) {
    h1 = (h1 ^ b) * 0x100000001b3ull;
    h2 = (h2 ^ (uint8_t)~b) * 0x100000001b3ull;
  }
  memcpy(&Name_, &h1, 8);
  memcpy(reinterpret_cast<uint8_t*>(&Name_) + 8, &h2, 8);
  // The top four bits of Data3 become 8, for example 0x3ABC turns into 0x8ABC; the next line sets
  // the top two bits of Data4[0] to binary 10.
  Name_.Data3 = (uint16_t)((Name_.Data3 & 0x0FFF) | 0x8000);  // marks the name as derived
  Name_.Data4[0] = (uint8_t)((Name_.Data4[0] & 0x3F) | 0x80);
}

EFI_STATUS FvImage::ParseFiles(std::string* error) {
  // Files start on 8-byte boundaries: a 72-byte header puts the first at 72, a 74-byte one at 80.
  size_t offset = (HeaderLength_ + 7) & ~(size_t)7;
  while (offset + sizeof(EFI_FFS_FILE_HEADER) <= Bytes_.size()) {
    size_t next = 0;
    bool end = false;
    EFI_STATUS st = ParseFile(offset, &next, &end, error);
    // Without a usable size the next header cannot be located, so an error here gives up the whole
    // volume. A file that merely fails CheckFile does not come this way.
    if (EFI_ERROR(st)) {
      *error = "file at " + HexText(offset) + ": " + *error;
      return st;
    }
    if (end) break;
    // A file is at least as long as its header, so each round advances by 24 bytes or more and the
    // walk ends.
    offset = next;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FvImage::ParseFile(size_t offset, size_t* next, bool* end, std::string* error) {
  const uint8_t* h = Bytes_.data() + offset;
  size_t room = Bytes_.size() - offset;
  uint8_t erased = ErasePolarity() ? 0xFF : 0x00;
  bool blank = true;
  // Free space reads as the erased value, 0xFF or 0x00 by polarity, in all 24 header bytes.
  for (size_t i = 0; i < sizeof(EFI_FFS_FILE_HEADER); i++) blank = blank && h[i] == erased;
  EFI_FFS_FILE_STATE state = EffectiveState(h[offsetof(EFI_FFS_FILE_HEADER, State)], ErasePolarity());
  if (blank || state == 0 || state == EFI_FILE_HEADER_CONSTRUCTION) {
    *end = true;  // free space, or a header still being written
    return EFI_SUCCESS;
  }
  FvFile f;
  memcpy(&f.Name, h, sizeof(EFI_GUID));
  f.Type = h[offsetof(EFI_FFS_FILE_HEADER, Type)];
  f.Attributes = h[offsetof(EFI_FFS_FILE_HEADER, Attributes)];
  uint64_t size = ReadLe24(h + offsetof(EFI_FFS_FILE_HEADER, Size));
  f.HeaderSize = sizeof(EFI_FFS_FILE_HEADER);
  if (f.Attributes & FFS_ATTRIB_LARGE_FILE) {
    if (FileSystem_ != gEfiFirmwareFileSystem3Guid) {
      *error = "large file in a volume without the FFS3 file system";
      return EFI_VOLUME_CORRUPTED;
    }
    // ParseFiles only made sure of the 24-byte header, so the 8 bytes of ExtendedSize need their
    // own test before they are read. The 24-bit Size is then ignored.
    if (room < sizeof(EFI_FFS_FILE_HEADER2)) {
      *error = "large file header past the volume";
      return EFI_VOLUME_CORRUPTED;
    }
    size = ReadLe64(h + offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize));
    f.HeaderSize = sizeof(EFI_FFS_FILE_HEADER2);
  }
  // Comparing with room instead of adding offset and size avoids an overflow from a huge
  // ExtendedSize.
  if (size < f.HeaderSize || size > room) {
    *error = "file size " + HexText(size) + " outside the volume (" + HexText(room) + " bytes left)";
    return EFI_VOLUME_CORRUPTED;
  }
  f.Offset = offset;
  f.DataSize = (size_t)size - f.HeaderSize;
  uint64_t aligned = 0;
  AlignUp(offset + size, 8, &aligned);  // cannot overflow: offset + size <= volume size
  *next = (size_t)aligned;
  // The size was checked before the state because even a deleted file must be stepped over. Files
  // skipped here leave no entry in Problems_.
  if (state != EFI_FILE_DATA_VALID && state != EFI_FILE_MARKED_FOR_UPDATE) return EFI_SUCCESS;  // skipped
  // Pad files leave before CheckFile, so several may share a name and their checksums are not
  // looked at.
  if (f.Type == EFI_FV_FILETYPE_FFS_PAD) return EFI_SUCCESS;
  std::string why;
  if (!CheckFile(&f, h, &why)) {
    Problems_.push_back("file " + FormatGuid(f.Name) + " at " + HexText(offset) + " rejected: " + why);
    return EFI_SUCCESS;
  }
  Files_.push_back(std::move(f));
  return EFI_SUCCESS;
}

// Header and data checksums, the name's uniqueness and the section stream.
bool FvImage::CheckFile(FvFile* f, const uint8_t* h, std::string* why) const {
  // The header checksum is defined with State and the file checksum byte taken as zero, so both
  // are subtracted from the sum. That lets State change later without a new checksum.
  uint8_t headerSum = (uint8_t)(Sum8(h, f->HeaderSize) - h[offsetof(EFI_FFS_FILE_HEADER, State)] -
                                h[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) + 1]);
  if (headerSum != 0) {
    *why = "header checksum mismatch";
    return false;
  }
  const uint8_t* data = h + f->HeaderSize;
  uint8_t fileCheck = h[offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) + 1];
  if (f->Attributes & FFS_ATTRIB_CHECKSUM) {
    // The byte balances the data alone: data summing to 0x30 needs 0xD0, giving 0x100, which is 0
    // in eight bits.
    if ((uint8_t)(Sum8(data, f->DataSize) + fileCheck) != 0) {
      *why = "data checksum mismatch";
      return false;
    }
  } else if (fileCheck != FFS_FIXED_CHECKSUM) {
    *why = "data checksum byte " + HexText(fileCheck) + " without FFS_ATTRIB_CHECKSUM";
    return false;
  }
  // Files_ holds accepted files only, so the first good file keeps the name, and a rejected one
  // does not block a later file.
  if (FindFile(f->Name)) {
    *why = "name used by an earlier file";
    return false;
  }
  f->DataAlignment = FfsFileDataAlignment(f->Attributes);
  if (HasSections(f->Type)) {
    auto tree = std::make_shared<SectionTree>();
    std::string error;
    // The tree is given a pointer into Bytes_, not into the caller's buffer, so it stays usable
    // after the caller frees the input.
    if (EFI_ERROR(tree->Parse(data, f->DataSize, &error))) {
      *why = error;
      return false;
    }
    f->Sections = std::move(tree);
  }
  return true;
}

const FvFile* FvImage::FindFile(const EFI_GUID& name) const {
  for (const FvFile& f : Files_) {
    if (f.Name == name) return &f;
  }
  return nullptr;
}

EFI_STATUS FvImage::ReadSection(const FvFile& f, EFI_SECTION_TYPE type, size_t instance,
                                std::vector<uint8_t>* out) const {
  if (!f.Sections) return EFI_NOT_FOUND;
  const SectionRef* s = f.Sections->Find(type, instance);
  if (!s) return EFI_NOT_FOUND;
  // *out is replaced on success and left alone when the section is not found.
  if (type == EFI_SECTION_ALL) {
    out->assign(s->Bytes, s->Bytes + s->Size);
  } else {
    out->assign(s->Body(), s->Body() + s->BodySize());
  }
  return EFI_SUCCESS;
}

EFI_STATUS ParseFirmwareImage(const std::vector<uint8_t>& fd, std::vector<FdVolume>* volumes,
                              std::vector<std::string>* problems) {
  std::vector<FdVolume> found;
  bool sawSignature = false;
  size_t rejected = 0;
  size_t offset = 0;
  // The size test comes first because the unsigned subtraction would wrap for an image shorter
  // than a header.
  while (fd.size() >= EFI_FV_HEADER_FIXED_SIZE && offset <= fd.size() - EFI_FV_HEADER_FIXED_SIZE) {
    if (ReadLe32(fd.data() + offset + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature)) != EFI_FVH_SIGNATURE) {
      offset += 8;
      continue;
    }
    sawSignature = true;
    FdVolume v;
    v.Offset = offset;
    std::string error;
    EFI_STATUS st = FvImage::Parse(fd.data() + offset, fd.size() - offset, &v.Image, &error);
    if (EFI_ERROR(st)) {
      if (++rejected <= kMaxReportedVolumeProblems)
        problems->push_back("volume at " + HexText(offset) + " rejected: " + error);
      // A rejected header's length means nothing, so the scan moves just 8 bytes and can still
      // find a volume inside or right after the bad one.
      offset += 8;
      continue;
    }
    // The length must be read before the move below empties v.Image. Skipping it whole keeps
    // signatures inside file data from being tried as volumes.
    offset += (size_t)v.Image.Length();
    found.push_back(std::move(v));
  }
  if (rejected > kMaxReportedVolumeProblems)
    problems->push_back(std::to_string(rejected - kMaxReportedVolumeProblems) + " more volume signatures rejected");
  if (found.empty()) return sawSignature ? EFI_VOLUME_CORRUPTED : EFI_NOT_FOUND;
  // The caller's earlier list is replaced on success and untouched on failure, whereas *problems
  // is appended to in both cases.
  volumes->swap(found);
  return EFI_SUCCESS;
}

}  // namespace emu
