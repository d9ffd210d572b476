// The image package: its header, the image information blocks (IIBT) that
// give each image id its bitmap, and the palettes of the palette-indexed
// blocks.
#pragma once

#include "uefi/hii/hii_package.h"

#pragma pack(push, 1)

struct EFI_HII_IMAGE_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 ImageInfoOffset;    // first image block, from the package start
  UINT32 PaletteInfoOffset;  // palette information, 0 when none
};

struct EFI_HII_IMAGE_BLOCK {
  UINT8 BlockType;
};

struct EFI_HII_RGB_PIXEL {
  UINT8 b;
  UINT8 g;
  UINT8 r;
};

// Palette-indexed bitmaps: rows top to bottom, each row padded to a byte
// (1-bit: MSB is the left-most pixel; 4-bit: high nibble first).
struct EFI_HII_IIBT_IMAGE_1BIT_BASE {
  UINT16 Width;
  UINT16 Height;
  UINT8 Data[1];
};

struct EFI_HII_IIBT_IMAGE_1BIT_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT8 PaletteIndex;
  EFI_HII_IIBT_IMAGE_1BIT_BASE Bitmap;
};

struct EFI_HII_IIBT_IMAGE_4BIT_BASE {
  UINT16 Width;
  UINT16 Height;
  UINT8 Data[1];
};

struct EFI_HII_IIBT_IMAGE_4BIT_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT8 PaletteIndex;
  EFI_HII_IIBT_IMAGE_4BIT_BASE Bitmap;
};

struct EFI_HII_IIBT_IMAGE_8BIT_BASE {
  UINT16 Width;
  UINT16 Height;
  UINT8 Data[1];
};

struct EFI_HII_IIBT_IMAGE_8BIT_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT8 PaletteIndex;
  EFI_HII_IIBT_IMAGE_8BIT_BASE Bitmap;
};

struct EFI_HII_IIBT_IMAGE_24BIT_BASE {
  UINT16 Width;
  UINT16 Height;
  EFI_HII_RGB_PIXEL Bitmap[1];
};

struct EFI_HII_IIBT_IMAGE_24BIT_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  EFI_HII_IIBT_IMAGE_24BIT_BASE Bitmap;
};

struct EFI_HII_IIBT_JPEG_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT32 Size;
  UINT8 Data[1];
};

struct EFI_HII_IIBT_PNG_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT32 Size;
  UINT8 Data[1];
};

struct EFI_HII_IIBT_DUPLICATE_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  EFI_IMAGE_ID ImageId;
};

struct EFI_HII_IIBT_SKIP1_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT8 SkipCount;
};

struct EFI_HII_IIBT_SKIP2_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT16 SkipCount;
};

struct EFI_HII_IIBT_END_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
};

struct EFI_HII_IIBT_EXT1_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT8 BlockType2;
  UINT8 Length;
};

struct EFI_HII_IIBT_EXT2_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT8 BlockType2;
  UINT16 Length;
};

struct EFI_HII_IIBT_EXT4_BLOCK {
  EFI_HII_IMAGE_BLOCK Header;
  UINT8 BlockType2;
  UINT32 Length;
};

// Palette information: a count, then that many palettes, each a byte size
// (of its colours, the size field excluded) and the colours.
struct EFI_HII_IMAGE_PALETTE_INFO_HEADER {
  UINT16 PaletteCount;
};

struct EFI_HII_IMAGE_PALETTE_INFO {
  UINT16 PaletteSize;
  EFI_HII_RGB_PIXEL PaletteValue[1];
};

#pragma pack(pop)

// Block types.
constexpr UINT8 EFI_HII_IIBT_END = 0x00;
constexpr UINT8 EFI_HII_IIBT_IMAGE_1BIT = 0x10;
constexpr UINT8 EFI_HII_IIBT_IMAGE_1BIT_TRANS = 0x11;
constexpr UINT8 EFI_HII_IIBT_IMAGE_4BIT = 0x12;
constexpr UINT8 EFI_HII_IIBT_IMAGE_4BIT_TRANS = 0x13;
constexpr UINT8 EFI_HII_IIBT_IMAGE_8BIT = 0x14;
constexpr UINT8 EFI_HII_IIBT_IMAGE_8BIT_TRANS = 0x15;
constexpr UINT8 EFI_HII_IIBT_IMAGE_24BIT = 0x16;
constexpr UINT8 EFI_HII_IIBT_IMAGE_24BIT_TRANS = 0x17;
constexpr UINT8 EFI_HII_IIBT_IMAGE_JPEG = 0x18;
constexpr UINT8 EFI_HII_IIBT_IMAGE_PNG = 0x19;
constexpr UINT8 EFI_HII_IIBT_DUPLICATE = 0x20;
constexpr UINT8 EFI_HII_IIBT_SKIP2 = 0x21;
constexpr UINT8 EFI_HII_IIBT_SKIP1 = 0x22;
constexpr UINT8 EFI_HII_IIBT_EXT1 = 0x30;
constexpr UINT8 EFI_HII_IIBT_EXT2 = 0x31;
constexpr UINT8 EFI_HII_IIBT_EXT4 = 0x32;

static_assert(sizeof(EFI_HII_IMAGE_PACKAGE_HDR) == 12, "image package header is 12 bytes");
static_assert(sizeof(EFI_HII_RGB_PIXEL) == 3, "RGB pixel is 3 bytes");
static_assert(offsetof(EFI_HII_IIBT_IMAGE_1BIT_BLOCK, Bitmap.Data) == 6, "1-bit block layout");
static_assert(offsetof(EFI_HII_IIBT_IMAGE_24BIT_BLOCK, Bitmap.Bitmap) == 5, "24-bit block layout");
static_assert(offsetof(EFI_HII_IIBT_PNG_BLOCK, Data) == 5, "PNG block layout");
