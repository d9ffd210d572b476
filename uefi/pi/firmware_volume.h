// Firmware volume records: the volume header with its block map, the
// extended header and its entries, the file system GUIDs and the EFI_FVB2_*
// volume attributes. Records are packed and unaligned.
#pragma once

#include "uefi/uefi_base.h"

typedef UINT32 EFI_FVB_ATTRIBUTES_2;

// Volume attributes.
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_DISABLED_CAP = 0x00000001;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_ENABLED_CAP = 0x00000002;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_STATUS = 0x00000004;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_DISABLED_CAP = 0x00000008;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_ENABLED_CAP = 0x00000010;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_STATUS = 0x00000020;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_LOCK_CAP = 0x00000040;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_LOCK_STATUS = 0x00000080;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_STICKY_WRITE = 0x00000200;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_MEMORY_MAPPED = 0x00000400;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ERASE_POLARITY = 0x00000800;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_LOCK_CAP = 0x00001000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_READ_LOCK_STATUS = 0x00002000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_LOCK_CAP = 0x00004000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WRITE_LOCK_STATUS = 0x00008000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ALIGNMENT = 0x001F0000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_WEAK_ALIGNMENT = 0x80000000;
// EFI_FVB2_ALIGNMENT holds log2 of the volume's alignment (1 byte .. 2 GiB).
constexpr UINT32 EFI_FVB2_ALIGNMENT_SHIFT = 16;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ALIGNMENT_1 = 0x00000000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ALIGNMENT_8 = 0x00030000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ALIGNMENT_16 = 0x00040000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ALIGNMENT_4K = 0x000C0000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ALIGNMENT_64K = 0x00100000;
constexpr EFI_FVB_ATTRIBUTES_2 EFI_FVB2_ALIGNMENT_2G = 0x001F0000;

// '_FVH' read as a little-endian UINT32.
constexpr UINT32 EFI_FVH_SIGNATURE = 0x4856465F;
constexpr UINT8 EFI_FVH_REVISION = 0x02;

// Extended header entry types.
constexpr UINT16 EFI_FV_EXT_TYPE_OEM_TYPE = 0x01;
constexpr UINT16 EFI_FV_EXT_TYPE_GUID_TYPE = 0x02;
constexpr UINT16 EFI_FV_EXT_TYPE_USED_SIZE_TYPE = 0x03;

// File systems a volume may hold: FFS2, and FFS3 which adds large files.
inline constexpr EFI_GUID gEfiFirmwareFileSystem2Guid = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
inline constexpr EFI_GUID gEfiFirmwareFileSystem3Guid = {
    0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};

#pragma pack(push, 1)

struct EFI_FV_BLOCK_MAP_ENTRY {
  UINT32 NumBlocks;
  UINT32 Length;
};

// The map ends with an entry of zeros; HeaderLength covers the whole map.
struct EFI_FIRMWARE_VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  EFI_FVB_ATTRIBUTES_2 Attributes;
  UINT16 HeaderLength;
  UINT16 Checksum;
  UINT16 ExtHeaderOffset;  // from the volume's start; 0 when there is none
  UINT8 Reserved[1];
  UINT8 Revision;
  EFI_FV_BLOCK_MAP_ENTRY BlockMap[1];
};

struct EFI_FIRMWARE_VOLUME_EXT_HEADER {
  EFI_GUID FvName;
  UINT32 ExtHeaderSize;  // this header and all its entries
};

struct EFI_FIRMWARE_VOLUME_EXT_ENTRY {
  UINT16 ExtEntrySize;
  UINT16 ExtEntryType;
};

struct EFI_FIRMWARE_VOLUME_EXT_ENTRY_OEM_TYPE {
  EFI_FIRMWARE_VOLUME_EXT_ENTRY Hdr;
  UINT32 TypeMask;
  // EFI_GUID Types[] follow.
};

struct EFI_FIRMWARE_VOLUME_EXT_ENTRY_GUID_TYPE {
  EFI_FIRMWARE_VOLUME_EXT_ENTRY Hdr;
  EFI_GUID FormatType;
  // UINT8 Data[] follows.
};

struct EFI_FIRMWARE_VOLUME_EXT_ENTRY_USED_SIZE_TYPE {
  EFI_FIRMWARE_VOLUME_EXT_ENTRY Hdr;
  UINT32 UsedSize;
};

#pragma pack(pop)

// Size of the header up to the block map.
constexpr UINT32 EFI_FV_HEADER_FIXED_SIZE = 56;

static_assert(sizeof(EFI_FV_BLOCK_MAP_ENTRY) == 8, "block map entry");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid) == 16, "fv header");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 32, "fv header");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature) == 40, "fv header");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) == 48, "fv header");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset) == 52, "fv header");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision) == 55, "fv header");
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) == EFI_FV_HEADER_FIXED_SIZE, "fv header");
static_assert(sizeof(EFI_FIRMWARE_VOLUME_HEADER) == 64, "fv header");
static_assert(sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) == 20, "fv extended header");
static_assert(sizeof(EFI_FIRMWARE_VOLUME_EXT_ENTRY) == 4, "fv extended header entry");
static_assert(sizeof(EFI_FIRMWARE_VOLUME_EXT_ENTRY_USED_SIZE_TYPE) == 8, "used size entry");
