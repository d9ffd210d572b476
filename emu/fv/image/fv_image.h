// One firmware volume parsed from its bytes: the validated header, block
// map and extended header, and the FFS files it holds with their sections.
// Pure parsing over an owned copy of the bytes; no boot services involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emu/fv/image/section_tree.h"
#include "uefi/pi/firmware_file.h"
#include "uefi/pi/firmware_volume.h"

namespace emu {

// A file of the volume that passed every check. Offsets are from the
// volume's start.
struct FvFile {
  EFI_GUID Name = {};
  EFI_FV_FILETYPE Type = 0;
  EFI_FFS_FILE_ATTRIBUTES Attributes = 0;
  size_t Offset = 0;      // of the header
  size_t HeaderSize = 0;  // 24, or 32 for a large file
  size_t DataSize = 0;    // the data after the header
  uint32_t DataAlignment = 1;
  std::shared_ptr<const SectionTree> Sections;  // null for files without sections (RAW)

  size_t DataOffset() const { return Offset + HeaderSize; }
};

class FvImage {
 public:
  // Move-only: the section trees point into the bytes this object owns.
  FvImage() = default;
  FvImage(FvImage&&) = default;
  FvImage& operator=(FvImage&&) = default;
  FvImage(const FvImage&) = delete;
  FvImage& operator=(const FvImage&) = delete;

  // Parses the volume at the start of the bytes (bytes past FvLength are
  // not the volume's); the volume's bytes are copied once its header holds.
  // Files that fail a check are left out and described in Problems().
  // @retval EFI_SUCCESS           *out holds the volume.
  // @retval EFI_VOLUME_CORRUPTED  The header, block map, extended header or
  //                               the file list cannot be trusted (*error).
  // @retval EFI_UNSUPPORTED       Not a volume of the FFS2 or FFS3 file system.
  static EFI_STATUS Parse(const uint8_t* data, size_t size, FvImage* out, std::string* error);
  static EFI_STATUS Parse(const std::vector<uint8_t>& bytes, FvImage* out, std::string* error);

  const std::vector<uint8_t>& Bytes() const { return Bytes_; }
  // The extended header's FvName, or a name derived from the volume's bytes
  // when it has no extended header (HasExtHeader() false).
  const EFI_GUID& Name() const { return Name_; }
  bool HasExtHeader() const { return HasExtHeader_; }
  const EFI_GUID& FileSystem() const { return FileSystem_; }
  EFI_FVB_ATTRIBUTES_2 Attributes() const { return Attributes_; }
  bool ErasePolarity() const { return (Attributes_ & EFI_FVB2_ERASE_POLARITY) != 0; }
  uint64_t Length() const { return Bytes_.size(); }

  const std::vector<FvFile>& Files() const { return Files_; }
  const FvFile* FindFile(const EFI_GUID& name) const;
  const uint8_t* FileData(const FvFile& f) const { return Bytes_.data() + f.DataOffset(); }
  const std::vector<std::string>& Problems() const { return Problems_; }

  // The body (after the common header) of the instance-th section of the
  // type; with EFI_SECTION_ALL the whole instance-th section, header included.
  // @retval EFI_SUCCESS    *out holds the bytes.
  // @retval EFI_NOT_FOUND  No such section, or the file has no sections.
  EFI_STATUS ReadSection(const FvFile& f, EFI_SECTION_TYPE type, size_t instance, std::vector<uint8_t>* out) const;

 private:
  static EFI_STATUS CheckHeader(const uint8_t* p, size_t size, uint64_t* fvLength, uint16_t* headerLength,
                                std::string* error);
  EFI_STATUS ParseHeader(std::string* error);
  EFI_STATUS ParseBlockMap(uint16_t headerLength, std::string* error);
  EFI_STATUS ParseExtHeader(uint16_t offset, std::string* error);
  EFI_STATUS ParseFiles(std::string* error);
  // Reads the file at offset: *next is where the walk goes on, *end says the
  // walk is over. Returns an error when the volume cannot be walked further.
  EFI_STATUS ParseFile(size_t offset, size_t* next, bool* end, std::string* error);
  bool CheckFile(FvFile* f, const uint8_t* header, std::string* why) const;
  void DeriveName();

  std::vector<uint8_t> Bytes_;
  EFI_GUID Name_ = {};
  EFI_GUID FileSystem_ = {};
  EFI_FVB_ATTRIBUTES_2 Attributes_ = 0;
  bool HasExtHeader_ = false;
  size_t HeaderLength_ = 0;
  std::vector<FvFile> Files_;
  std::vector<std::string> Problems_;
};

// A volume found in a firmware image (.fd) and where it was.
struct FdVolume {
  size_t Offset = 0;
  FvImage Image;
};

// Finds the volumes of a firmware image: "_FVH" at every 8-byte aligned
// offset, a valid volume being skipped whole. Volumes that fail their checks
// are described in *problems (with their offset) and left out.
// @retval EFI_SUCCESS           At least one volume; *volumes lists them in order.
// @retval EFI_NOT_FOUND         No volume signature in the image.
// @retval EFI_VOLUME_CORRUPTED  Signatures were found but no volume is valid.
EFI_STATUS ParseFirmwareImage(const std::vector<uint8_t>& fd, std::vector<FdVolume>* volumes,
                              std::vector<std::string>* problems);

std::string FormatGuid(const EFI_GUID& g);

}  // namespace emu
