// Firmware volume, file and section records: sizes and offsets as they lie
// in a volume, and the file data alignment the attribute bits encode.
#include <gtest/gtest.h>

#include "uefi/pi/firmware_file.h"
#include "uefi/pi/firmware_section.h"
#include "uefi/pi/firmware_volume.h"
#include "uefi/protocol/firmware_volume2.h"

namespace {

TEST(PiRecords, FileDataAlignmentFromAttributes) {
  const struct {
    uint8_t Attributes;
    uint32_t Alignment;
  } cases[] = {
      {0x00, 1},
      {0x08, 16},
      {0x10, 128},
      {0x18, 512},
      {0x20, 1024},
      {0x28, 4096},
      {0x30, 32768},
      {0x38, 65536},
      {FFS_ATTRIB_DATA_ALIGNMENT_2 | 0x00, 128 * 1024},
      {FFS_ATTRIB_DATA_ALIGNMENT_2 | 0x38, 16 * 1024 * 1024},
      {FFS_ATTRIB_CHECKSUM | FFS_ATTRIB_LARGE_FILE | FFS_ATTRIB_FIXED | 0x28, 4096},  // other bits ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((int)c.Attributes);
    EXPECT_EQ(FfsFileDataAlignment(c.Attributes), c.Alignment);
  }
}

TEST(PiRecords, RecordsOverlayVolumeBytes) {
  // A header written field by field reads back through the packed record.
  uint8_t bytes[sizeof(EFI_FFS_FILE_HEADER2)] = {};
  bytes[18] = EFI_FV_FILETYPE_DRIVER;
  bytes[19] = FFS_ATTRIB_LARGE_FILE;
  bytes[23] = 0xF8;
  bytes[24] = 0x10;
  bytes[27] = 0x01;  // ExtendedSize 0x01000010
  EFI_FFS_FILE_HEADER2 h;
  memcpy(&h, bytes, sizeof h);
  EXPECT_EQ(h.Type, EFI_FV_FILETYPE_DRIVER);
  EXPECT_EQ(h.State, 0xF8);
  EXPECT_EQ(h.ExtendedSize, 0x01000010u);
  uint8_t section[sizeof(EFI_GUID_DEFINED_SECTION2)] = {0xFF, 0xFF, 0xFF, EFI_SECTION_GUID_DEFINED, 0x20, 0, 0, 1};
  section[24] = 28;
  section[26] = EFI_GUIDED_SECTION_PROCESSING_REQUIRED;
  EFI_GUID_DEFINED_SECTION2 g;
  memcpy(&g, section, sizeof g);
  EXPECT_EQ(g.CommonHeader.ExtendedSize, 0x01000020u);
  EXPECT_EQ(g.DataOffset, 28);
  EXPECT_EQ(g.Attributes, EFI_GUIDED_SECTION_PROCESSING_REQUIRED);
  EXPECT_EQ(EFI_FVH_SIGNATURE, (uint32_t)('_' | 'F' << 8 | 'V' << 16 | 'H' << 24));
}

}  // namespace
