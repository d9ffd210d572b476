// Firmware file system records: the FFS file header (and its large-file
// form), file types, attributes, state bits and the integrity check, as
// laid out in a firmware volume. Records are packed and unaligned.
#pragma once

#include "uefi/uefi_base.h"

typedef UINT8 EFI_FV_FILETYPE;
typedef UINT8 EFI_FFS_FILE_ATTRIBUTES;
typedef UINT8 EFI_FFS_FILE_STATE;

// File types.
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_ALL = 0x00;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_RAW = 0x01;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FREEFORM = 0x02;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_SECURITY_CORE = 0x03;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_PEI_CORE = 0x04;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_DXE_CORE = 0x05;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_PEIM = 0x06;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_DRIVER = 0x07;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER = 0x08;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_APPLICATION = 0x09;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_MM = 0x0A;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE = 0x0B;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_COMBINED_MM_DXE = 0x0C;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_MM_CORE = 0x0D;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_MM_STANDALONE = 0x0E;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_MM_CORE_STANDALONE = 0x0F;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_OEM_MIN = 0xC0;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_OEM_MAX = 0xDF;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_DEBUG_MIN = 0xE0;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_DEBUG_MAX = 0xEF;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FFS_MIN = 0xF0;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FFS_MAX = 0xFF;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FFS_PAD = 0xF0;

// File attributes.
constexpr EFI_FFS_FILE_ATTRIBUTES FFS_ATTRIB_LARGE_FILE = 0x01;
constexpr EFI_FFS_FILE_ATTRIBUTES FFS_ATTRIB_DATA_ALIGNMENT_2 = 0x02;
constexpr EFI_FFS_FILE_ATTRIBUTES FFS_ATTRIB_FIXED = 0x04;
constexpr EFI_FFS_FILE_ATTRIBUTES FFS_ATTRIB_DATA_ALIGNMENT = 0x38;
constexpr EFI_FFS_FILE_ATTRIBUTES FFS_ATTRIB_CHECKSUM = 0x40;

// State bits, in the order a writer sets them. With an erase polarity of 1
// the bits are stored inverted; the highest set bit is the file's state.
constexpr EFI_FFS_FILE_STATE EFI_FILE_HEADER_CONSTRUCTION = 0x01;
constexpr EFI_FFS_FILE_STATE EFI_FILE_HEADER_VALID = 0x02;
constexpr EFI_FFS_FILE_STATE EFI_FILE_DATA_VALID = 0x04;
constexpr EFI_FFS_FILE_STATE EFI_FILE_MARKED_FOR_UPDATE = 0x08;
constexpr EFI_FFS_FILE_STATE EFI_FILE_DELETED = 0x10;
constexpr EFI_FFS_FILE_STATE EFI_FILE_HEADER_INVALID = 0x20;

// IntegrityCheck.Checksum.File of a file without FFS_ATTRIB_CHECKSUM.
constexpr UINT8 FFS_FIXED_CHECKSUM = 0xAA;

// Largest size the 24-bit Size field holds; larger files use HEADER2.
constexpr UINT32 FFS_MAX_SMALL_FILE_SIZE = 0x00FFFFFF;

#pragma pack(push, 1)

union EFI_FFS_INTEGRITY_CHECK {
  struct {
    UINT8 Header;
    UINT8 File;
  } Checksum;
  UINT16 Checksum16;
};

struct EFI_FFS_FILE_HEADER {
  EFI_GUID Name;
  EFI_FFS_INTEGRITY_CHECK IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  UINT8 Size[3];
  EFI_FFS_FILE_STATE State;
};

struct EFI_FFS_FILE_HEADER2 {
  EFI_GUID Name;
  EFI_FFS_INTEGRITY_CHECK IntegrityCheck;
  EFI_FV_FILETYPE Type;
  EFI_FFS_FILE_ATTRIBUTES Attributes;
  UINT8 Size[3];  // zero; ExtendedSize holds the size
  EFI_FFS_FILE_STATE State;
  UINT64 ExtendedSize;
};

#pragma pack(pop)

static_assert(sizeof(EFI_FFS_INTEGRITY_CHECK) == 2, "integrity check");
static_assert(sizeof(EFI_FFS_FILE_HEADER) == 24, "ffs file header");
static_assert(sizeof(EFI_FFS_FILE_HEADER2) == 32, "ffs large file header");
static_assert(offsetof(EFI_FFS_FILE_HEADER, IntegrityCheck) == 16, "ffs file header");
static_assert(offsetof(EFI_FFS_FILE_HEADER, Type) == 18, "ffs file header");
static_assert(offsetof(EFI_FFS_FILE_HEADER, Size) == 20, "ffs file header");
static_assert(offsetof(EFI_FFS_FILE_HEADER, State) == 23, "ffs file header");
static_assert(offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize) == 24, "ffs large file header");

// The data alignment a file's attributes ask for, in bytes.
inline UINT32 FfsFileDataAlignment(EFI_FFS_FILE_ATTRIBUTES attributes) {
  static constexpr UINT32 kSmall[8] = {1, 16, 128, 512, 1024, 4 * 1024, 32 * 1024, 64 * 1024};
  static constexpr UINT32 kLarge[8] = {128 * 1024, 256 * 1024, 512 * 1024, 1024 * 1024,
                                       2 * 1024 * 1024, 4 * 1024 * 1024, 8 * 1024 * 1024, 16 * 1024 * 1024};
  UINT32 index = (attributes & FFS_ATTRIB_DATA_ALIGNMENT) >> 3;
  return (attributes & FFS_ATTRIB_DATA_ALIGNMENT_2) ? kLarge[index] : kSmall[index];
}
