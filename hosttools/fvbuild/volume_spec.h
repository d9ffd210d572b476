// What velk-fvbuild builds: a volume, its files and their sections, as the
// manifest parser produces them (all data already loaded) and the builder
// lays them out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "uefi/pi/firmware_file.h"
#include "uefi/pi/firmware_section.h"

namespace fvbuild {

struct VolumeSpec;

enum class SectionKind {
  Leaf,        // Type with Body as its data
  Lzma,        // GUID-defined, LZMA-encoded Children
  Guided,      // GUID-defined with Guid, Children stored as they are
  Compress,    // compression section of type "not compressed" around Children
  Disposable,  // disposable section around Children
  FvImage,     // firmware volume image section holding Volume
};

struct SectionSpec {
  SectionKind Kind = SectionKind::Leaf;
  EFI_SECTION_TYPE Type = EFI_SECTION_RAW;  // for Leaf
  std::vector<uint8_t> Body;                // for Leaf: everything after the common header
  EFI_GUID Guid = {};                       // for Guided
  bool ProcessingRequired = false;          // for Guided
  std::vector<SectionSpec> Children;
  std::shared_ptr<VolumeSpec> Volume;  // for FvImage
};

struct FileSpec {
  EFI_GUID Name = {};
  EFI_FV_FILETYPE Type = EFI_FV_FILETYPE_FREEFORM;
  uint32_t Alignment = 1;  // of the file's data: 1, 16, 128, ... 16 MiB
  bool Fixed = false;
  bool Checksum = true;               // FFS_ATTRIB_CHECKSUM and a data checksum
  std::vector<SectionSpec> Sections;  // the section stream...
  std::vector<uint8_t> Data;          // ...or raw content (files without sections)
  bool RawContent = false;            // Data is the content, Sections unused
};

enum class FileSystemChoice { Auto, Ffs2, Ffs3 };

struct VolumeSpec {
  EFI_GUID Name = {};  // written as the extended header's FvName
  uint32_t BlockSize = 0x1000;
  bool ErasePolarity = true;
  uint64_t Size = 0;  // 0: the smallest multiple of BlockSize that fits
  FileSystemChoice FileSystem = FileSystemChoice::Auto;
  std::vector<FileSpec> Files;
};

}  // namespace fvbuild
