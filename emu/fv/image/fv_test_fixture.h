// Test fixtures for the volume parser: sections, FFS files and volumes laid
// out in code, small enough to corrupt field by field. Independent of
// velk-fvbuild so each side checks the other.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "emu/fv/image/byte_order.h"
#include "hosttools/fvbuild/lzma_encoder.h"
#include "uefi/pi/firmware_file.h"
#include "uefi/pi/firmware_section.h"
#include "uefi/pi/firmware_volume.h"

namespace emu {
namespace testfv {

using Bytes = std::vector<uint8_t>;

// The low byte of n lands both in the first field and in the last byte, so each n gives its own
// GUID: 0xA gives a first field of 0x5EC7000A and a last byte of 0x0A.
inline EFI_GUID MakeGuid(uint32_t n) { return EFI_GUID{0x5EC70000u + n, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, (uint8_t)n}}; }

// Writes the n low bytes of value over bytes that must already exist: v is neither grown nor
// checked. PutLe(v, 0, 0x1234, 2) stores 34 12, and higher bytes are dropped, so n limits the
// field's range.
inline void PutLe(Bytes& v, size_t at, uint64_t value, int n) {
  for (int i = 0; i < n; i++) v[at + i] = (uint8_t)(value >> (8 * i));
}
inline void Append(Bytes& v, const Bytes& more) { v.insert(v.end(), more.begin(), more.end()); }
inline Bytes GuidBytes(const EFI_GUID& g) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&g);
  return Bytes(p, p + sizeof g);
}
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A section of type with body; large uses the 8-byte header whatever the size.
inline Bytes Section(uint8_t type, const Bytes& body, bool large = false) {
  size_t size = body.size() + (large ? 8 : 4);
  Bytes s(large ? 8 : 4);
  // An all-ones 24-bit size marks the large form, whose real size goes into the four bytes after
  // the type. A 6-byte body in the small form stores 10 here.
  PutLe(s, 0, large ? 0xFFFFFF : size, 3);
  s[3] = type;
  if (large) PutLe(s, 4, size, 4);
  Append(s, body);
  return s;
}

// Sections one after another, each 4-byte aligned.
inline Bytes Stream(std::initializer_list<Bytes> sections) {
  Bytes out;
  for (const Bytes& s : sections) {
    // Padding goes in front of a section, so a 10-byte section is followed by two zeros before the
    // next, and the last one ends the stream unpadded.
    out.resize((out.size() + 3) & ~(size_t)3, 0);
    Append(out, s);
  }
  return out;
}

inline Bytes GuidDefined(const EFI_GUID& g, uint16_t attributes, const Bytes& data) {
  Bytes body = GuidBytes(g);
  // The data offset counts from the section's start: 4 header bytes, 16 of GUID, 2 of offset and 2
  // of attributes make 24. It holds because Section() is called for its small form.
  body.push_back(24);
  body.push_back(0);
  body.push_back((uint8_t)attributes);
  body.push_back((uint8_t)(attributes >> 8));
  Append(body, data);
  return Section(EFI_SECTION_GUID_DEFINED, body);
}

inline Bytes Lzma(const Bytes& stream) {
  Bytes packed;
  std::string error;
  fvbuild::EncodeLzmaSectionData(stream.data(), stream.size(), &packed, &error);
  return GuidDefined(gLzmaCustomDecompressGuid, EFI_GUIDED_SECTION_PROCESSING_REQUIRED, packed);
}

inline Bytes Freeform(const EFI_GUID& subtype, const Bytes& data) {
  Bytes body = GuidBytes(subtype);
  Append(body, data);
  return Section(EFI_SECTION_FREEFORM_SUBTYPE_GUID, body);
}

inline Bytes Compression(uint8_t kind, const Bytes& stream) {
  Bytes body(5);
  // The stream is stored as given whatever kind says, so the length written here is also the
  // stored length. Tests use other kinds to see how the parser treats a section it cannot open.
  PutLe(body, 0, stream.size(), 4);
  body[4] = kind;
  Append(body, stream);
  return Section(EFI_SECTION_COMPRESSION, body);
}

// Plain values only: FfsFile works out the size, both checksums and the stored form of State.
// State is given with set bits meaning true, whatever the volume's erase polarity.
struct File {
  EFI_GUID Name = {};
  uint8_t Type = EFI_FV_FILETYPE_FREEFORM;
  uint8_t Attributes = FFS_ATTRIB_CHECKSUM;
  Bytes Data;
  bool Large = false;
  uint8_t State = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;
};

inline Bytes FfsFile(const File& f, bool polarity) {
  size_t headerSize = f.Large ? 32 : 24;
  Bytes h(headerSize, 0);
  memcpy(h.data(), &f.Name, 16);
  h[18] = f.Type;
  h[19] = (uint8_t)(f.Attributes | (f.Large ? FFS_ATTRIB_LARGE_FILE : 0));
  if (f.Large) {
    // A large file has its size in the 8 bytes at 24, and the 3-byte field at 20 stays zero.
    PutLe(h, 24, headerSize + f.Data.size(), 8);
  } else {
    PutLe(h, 20, headerSize + f.Data.size(), 3);
  }
  // Bytes 16, 17 and 23 must still be zero here, because the header checksum leaves out the file
  // checksum and the state. Filling either of them earlier would change the sum.
  h[16] = (uint8_t)-Sum8(h.data(), h.size());
  h[17] = (f.Attributes & FFS_ATTRIB_CHECKSUM) ? (uint8_t)-Sum8(f.Data.data(), f.Data.size()) : FFS_FIXED_CHECKSUM;
  // With erase polarity 1 a state bit is set by clearing it in flash, so the state is stored
  // inverted: 0x07 becomes 0xF8.
  h[23] = polarity ? (uint8_t)~f.State : f.State;
  Append(h, f.Data);
  return h;
}

struct Volume {
  EFI_GUID Name = MakeGuid(0xF0);
  bool Polarity = true;
  bool Ffs3 = false;
  bool ExtHeader = true;
  uint32_t BlockSize = 0x100;
  std::vector<File> Files;
};

// 56 fixed bytes and two 8-byte block map entries, the real one and the all-zero terminator.
constexpr size_t kHeaderLength = 72;

// The volume's bytes; *fileOffsets (when given) gets each file's offset.
inline Bytes Build(const Volume& v, std::vector<size_t>* fileOffsets = nullptr) {
  uint8_t erased = v.Polarity ? 0xFF : 0x00;
  Bytes fv(kHeaderLength, 0);
  auto place = [&](const Bytes& file) {
    // Files start 8-byte aligned from the volume's start. Gaps take the erased value so that they
    // read as free flash and not as the start of a header.
    fv.resize((fv.size() + 7) & ~(size_t)7, erased);
    size_t at = fv.size();
    Append(fv, file);
    return at;
  };
  // The extended header, a name GUID and its own 4-byte size of 20, is carried as the data of a
  // pad file, so a walk over the files steps across it.
  if (v.ExtHeader) {
    File pad;
    memset(&pad.Name, 0xFF, 16);
    pad.Type = EFI_FV_FILETYPE_FFS_PAD;
    pad.Data = GuidBytes(v.Name);
    pad.Data.resize(20);
    PutLe(pad.Data, 16, 20, 4);
    place(FfsFile(pad, v.Polarity));
  }
  for (const File& f : v.Files) {
    size_t at = place(FfsFile(f, v.Polarity));
    if (fileOffsets) fileOffsets->push_back(at);
  }
  // Rounds up to whole blocks, so 300 bytes with 0x100-byte blocks become 512. The block count
  // written below relies on this division being exact.
  size_t length = (fv.size() + v.BlockSize - 1) / v.BlockSize * v.BlockSize;
  fv.resize(length, erased);
  memcpy(&fv[16], v.Ffs3 ? &gEfiFirmwareFileSystem3Guid : &gEfiFirmwareFileSystem2Guid, 16);
  PutLe(fv, 32, length, 8);
  PutLe(fv, 40, EFI_FVH_SIGNATURE, 4);
  PutLe(fv, 44, EFI_FVB2_READ_STATUS | EFI_FVB2_MEMORY_MAPPED | (v.Polarity ? EFI_FVB2_ERASE_POLARITY : 0), 4);
  PutLe(fv, 48, kHeaderLength, 2);
  // The pad file is placed first, at 72, which is already aligned. Its data therefore starts 24
  // bytes later, at 96.
  PutLe(fv, 52, v.ExtHeader ? kHeaderLength + 24 : 0, 2);
  fv[55] = EFI_FVH_REVISION;
  PutLe(fv, 56, length / v.BlockSize, 4);
  PutLe(fv, 60, v.BlockSize, 4);
  // The checksum goes in last, over the finished header with its own field still zero. A header
  // field written after it would break the sum.
  PutLe(fv, 50, (uint16_t)-Sum16(fv.data(), kHeaderLength), 2);
  return fv;
}

// Recomputes the volume header checksum after a test changed the header.
inline void FixHeaderChecksum(Bytes& fv) {
  // The old checksum must be cleared first or it would count in the new one. The summed range
  // comes from the length field at 48, so that field must stay within the buffer.
  PutLe(fv, 50, 0, 2);
  PutLe(fv, 50, (uint16_t)-Sum16(fv.data(), ReadLe16(&fv[48])), 2);
}

// Recomputes a file's header and data checksums after a test changed it.
inline void FixFileChecksums(Bytes& fv, size_t at, size_t headerSize = 24) {
  uint8_t state = fv[at + 23];
  uint8_t fileCheck = fv[at + 17];
  fv[at + 16] = 0;
  fv[at + 17] = 0;
  // The state is zeroed for the sum and put back at the end, matching how FfsFile computes the
  // header checksum.
  fv[at + 23] = 0;
  fv[at + 16] = (uint8_t)-Sum8(&fv[at], headerSize);
  size_t size = headerSize == 24 ? ReadLe24(&fv[at + 20]) : (size_t)ReadLe64(&fv[at + 24]);
  bool sized = size >= headerSize && size <= fv.size() - at;  // a size the test broke on purpose stays broken
  // Without a usable size the extent of the data is unknown, so the stored file checksum is put
  // back and only the header checksum is renewed.
  if (!sized) {
    fv[at + 17] = fileCheck;
  } else if (fv[at + 19] & FFS_ATTRIB_CHECKSUM) {
    fv[at + 17] = (uint8_t)-Sum8(&fv[at + headerSize], size - headerSize);
  } else {
    fv[at + 17] = FFS_FIXED_CHECKSUM;
  }
  fv[at + 23] = state;
}

}  // namespace testfv
}  // namespace emu
