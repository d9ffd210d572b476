// HII packages: the package header shared by every package, the package
// list header, the package types and the GUID and device-path packages.
// Byte layouts as the UEFI specification gives them (packed, little-endian).
#pragma once

#include "uefi/hii/hii_types.h"

#pragma pack(push, 1)

// 24-bit length (header included) in the low bits, 8-bit type in the top byte.
struct EFI_HII_PACKAGE_HEADER {
  UINT32 Length : 24;
  UINT32 Type : 8;
  // UINT8 Data[...] follows.
};

// A package list: this header, then packages, the last of type END.
// PackageLength counts the header and every package.
struct EFI_HII_PACKAGE_LIST_HEADER {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;
};

struct EFI_HII_GUID_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  EFI_GUID Guid;
  // UINT8 Data[...] follows.
};

struct EFI_HII_DEVICE_PATH_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  // EFI_DEVICE_PATH_PROTOCOL DevicePath[] follows.
};

#pragma pack(pop)

// EFI_HII_PACKAGE_HEADER.Type.
constexpr UINT8 EFI_HII_PACKAGE_TYPE_ALL = 0x00;
constexpr UINT8 EFI_HII_PACKAGE_TYPE_GUID = 0x01;
constexpr UINT8 EFI_HII_PACKAGE_FORMS = 0x02;
constexpr UINT8 EFI_HII_PACKAGE_STRINGS = 0x04;
constexpr UINT8 EFI_HII_PACKAGE_FONTS = 0x05;
constexpr UINT8 EFI_HII_PACKAGE_IMAGES = 0x06;
constexpr UINT8 EFI_HII_PACKAGE_SIMPLE_FONTS = 0x07;
constexpr UINT8 EFI_HII_PACKAGE_DEVICE_PATH = 0x08;
constexpr UINT8 EFI_HII_PACKAGE_KEYBOARD_LAYOUT = 0x09;
constexpr UINT8 EFI_HII_PACKAGE_ANIMATIONS = 0x0A;
constexpr UINT8 EFI_HII_PACKAGE_END = 0xDF;
constexpr UINT8 EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN = 0xE0;
constexpr UINT8 EFI_HII_PACKAGE_TYPE_SYSTEM_END = 0xFF;

// Largest package length the 24-bit field can state.
constexpr UINT32 EFI_HII_PACKAGE_MAX_LENGTH = 0xFFFFFF;

static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4, "package header is 4 bytes");
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20, "package list header is 20 bytes");
static_assert(sizeof(EFI_HII_GUID_PACKAGE_HDR) == 20, "GUID package header is 20 bytes");
static_assert(offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength) == 16, "package list header order");
