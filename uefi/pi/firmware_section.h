// Firmware file sections: the common section header (and its large form),
// every section type, and the encapsulation and leaf section records that
// carry extra fields. Records are packed and unaligned.
#pragma once

#include "uefi/uefi_base.h"

typedef UINT8 EFI_SECTION_TYPE;

// Section types. EFI_SECTION_ALL matches any section in a search.
constexpr EFI_SECTION_TYPE EFI_SECTION_ALL = 0x00;
// Encapsulation sections.
constexpr EFI_SECTION_TYPE EFI_SECTION_COMPRESSION = 0x01;
constexpr EFI_SECTION_TYPE EFI_SECTION_GUID_DEFINED = 0x02;
constexpr EFI_SECTION_TYPE EFI_SECTION_DISPOSABLE = 0x03;
// Leaf sections.
constexpr EFI_SECTION_TYPE EFI_SECTION_PE32 = 0x10;
constexpr EFI_SECTION_TYPE EFI_SECTION_PIC = 0x11;
constexpr EFI_SECTION_TYPE EFI_SECTION_TE = 0x12;
constexpr EFI_SECTION_TYPE EFI_SECTION_DXE_DEPEX = 0x13;
constexpr EFI_SECTION_TYPE EFI_SECTION_VERSION = 0x14;
constexpr EFI_SECTION_TYPE EFI_SECTION_USER_INTERFACE = 0x15;
constexpr EFI_SECTION_TYPE EFI_SECTION_COMPATIBILITY16 = 0x16;
constexpr EFI_SECTION_TYPE EFI_SECTION_FIRMWARE_VOLUME_IMAGE = 0x17;
constexpr EFI_SECTION_TYPE EFI_SECTION_FREEFORM_SUBTYPE_GUID = 0x18;
constexpr EFI_SECTION_TYPE EFI_SECTION_RAW = 0x19;
constexpr EFI_SECTION_TYPE EFI_SECTION_PEI_DEPEX = 0x1B;
constexpr EFI_SECTION_TYPE EFI_SECTION_MM_DEPEX = 0x1C;

// Size[] value that says the large header's ExtendedSize holds the size.
constexpr UINT32 EFI_SECTION_SIZE_IN_EXTENDED = 0x00FFFFFF;

// Compression types of EFI_COMPRESSION_SECTION.
constexpr UINT8 EFI_NOT_COMPRESSED = 0x00;
constexpr UINT8 EFI_STANDARD_COMPRESSION = 0x01;

// EFI_GUID_DEFINED_SECTION attributes.
constexpr UINT16 EFI_GUIDED_SECTION_PROCESSING_REQUIRED = 0x01;
constexpr UINT16 EFI_GUIDED_SECTION_AUTH_STATUS_VALID = 0x02;

// Dependency expression opcodes (DXE_DEPEX, PEI_DEPEX, MM_DEPEX bodies).
constexpr UINT8 EFI_DEP_BEFORE = 0x00;
constexpr UINT8 EFI_DEP_AFTER = 0x01;
constexpr UINT8 EFI_DEP_PUSH = 0x02;
constexpr UINT8 EFI_DEP_AND = 0x03;
constexpr UINT8 EFI_DEP_OR = 0x04;
constexpr UINT8 EFI_DEP_NOT = 0x05;
constexpr UINT8 EFI_DEP_TRUE = 0x06;
constexpr UINT8 EFI_DEP_FALSE = 0x07;
constexpr UINT8 EFI_DEP_END = 0x08;
constexpr UINT8 EFI_DEP_SOR = 0x09;

// GUID-defined sections whose data is an LZMA stream: 5 property bytes,
// the 64-bit uncompressed size, then the compressed stream.
inline constexpr EFI_GUID gLzmaCustomDecompressGuid = {
    0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF}};
constexpr UINT32 LZMA_SECTION_HEADER_SIZE = 13;

#pragma pack(push, 1)

struct EFI_COMMON_SECTION_HEADER {
  UINT8 Size[3];
  EFI_SECTION_TYPE Type;
};

struct EFI_COMMON_SECTION_HEADER2 {
  UINT8 Size[3];  // 0xFFFFFF; ExtendedSize holds the size
  EFI_SECTION_TYPE Type;
  UINT32 ExtendedSize;
};

struct EFI_COMPRESSION_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT32 UncompressedLength;
  UINT8 CompressionType;
};

struct EFI_COMPRESSION_SECTION2 {
  EFI_COMMON_SECTION_HEADER2 CommonHeader;
  UINT32 UncompressedLength;
  UINT8 CompressionType;
};

struct EFI_GUID_DEFINED_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SectionDefinitionGuid;
  UINT16 DataOffset;  // from the start of the section
  UINT16 Attributes;
};

struct EFI_GUID_DEFINED_SECTION2 {
  EFI_COMMON_SECTION_HEADER2 CommonHeader;
  EFI_GUID SectionDefinitionGuid;
  UINT16 DataOffset;
  UINT16 Attributes;
};

struct EFI_FREEFORM_SUBTYPE_GUID_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SubTypeGuid;
};

struct EFI_FREEFORM_SUBTYPE_GUID_SECTION2 {
  EFI_COMMON_SECTION_HEADER2 CommonHeader;
  EFI_GUID SubTypeGuid;
};

struct EFI_VERSION_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  UINT16 BuildNumber;
  CHAR16 VersionString[1];  // null-terminated, fills the section
};

struct EFI_USER_INTERFACE_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  CHAR16 FileNameString[1];  // null-terminated, fills the section
};

#pragma pack(pop)

static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4, "section header");
static_assert(sizeof(EFI_COMMON_SECTION_HEADER2) == 8, "large section header");
static_assert(sizeof(EFI_COMPRESSION_SECTION) == 9, "compression section");
static_assert(sizeof(EFI_COMPRESSION_SECTION2) == 13, "large compression section");
static_assert(sizeof(EFI_GUID_DEFINED_SECTION) == 24, "guid-defined section");
static_assert(sizeof(EFI_GUID_DEFINED_SECTION2) == 28, "large guid-defined section");
static_assert(offsetof(EFI_GUID_DEFINED_SECTION, DataOffset) == 20, "guid-defined section");
static_assert(sizeof(EFI_FREEFORM_SUBTYPE_GUID_SECTION) == 20, "freeform subtype-guid section");
static_assert(sizeof(EFI_FREEFORM_SUBTYPE_GUID_SECTION2) == 24, "large freeform subtype-guid section");
static_assert(offsetof(EFI_VERSION_SECTION, VersionString) == 6, "version section");
static_assert(offsetof(EFI_USER_INTERFACE_SECTION, FileNameString) == 4, "user interface section");
