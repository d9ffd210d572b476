// Font packages: the font package with its glyph blocks (GIBT), the simple
// font package with its 8x19 narrow and 16x19 wide glyphs, and the font
// style and font description records shared with strings and the font
// protocol.
#pragma once

#include "uefi/hii/hii_package.h"

typedef UINT32 EFI_HII_FONT_STYLE;
constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_NORMAL = 0x00000000;
constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_BOLD = 0x00000001;
constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_ITALIC = 0x00000002;
constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_EMBOSS = 0x00010000;
constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_OUTLINE = 0x00020000;
constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_SHADOW = 0x00040000;
constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_UNDERLINE = 0x00080000;
constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_DBL_UNDER = 0x00100000;

#pragma pack(push, 1)

// A font description: style, size (cell height in pixels) and the
// NUL-terminated family name, which fills the rest of the record.
struct EFI_FONT_INFO {
  EFI_HII_FONT_STYLE FontStyle;
  UINT16 FontSize;
  CHAR16 FontName[1];
};

struct EFI_HII_GLYPH_INFO {
  UINT16 Width;
  UINT16 Height;
  INT16 OffsetX;
  INT16 OffsetY;
  INT16 AdvanceX;
};

struct EFI_HII_FONT_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT32 HdrSize;
  UINT32 GlyphBlockOffset;
  EFI_HII_GLYPH_INFO Cell;
  EFI_HII_FONT_STYLE FontStyle;
  CHAR16 FontFamily[1];
};

struct EFI_HII_GLYPH_BLOCK {
  UINT8 BlockType;
};

struct EFI_HII_GIBT_END_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
};

struct EFI_HII_GIBT_DEFAULTS_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  EFI_HII_GLYPH_INFO Cell;
};

struct EFI_HII_GIBT_DUPLICATE_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  CHAR16 CharValue;
};

// Bitmaps: one bit a pixel, MSB left-most, each row padded to a byte.
struct EFI_HII_GIBT_GLYPH_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  EFI_HII_GLYPH_INFO Cell;
  UINT8 BitmapData[1];
};

struct EFI_HII_GIBT_GLYPHS_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  EFI_HII_GLYPH_INFO Cell;
  UINT16 Count;
  UINT8 BitmapData[1];
};

struct EFI_HII_GIBT_GLYPH_DEFAULT_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  UINT8 BitmapData[1];
};

struct EFI_HII_GIBT_GLYPHS_DEFAULT_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  UINT16 Count;
  UINT8 BitmapData[1];
};

struct EFI_HII_GIBT_VARIABILITY_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  EFI_HII_GLYPH_INFO Cell;
  UINT8 GlyphPackInBits;
  UINT8 BitmapData[1];
};

struct EFI_HII_GIBT_SKIP1_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  UINT8 SkipCount;
};

struct EFI_HII_GIBT_SKIP2_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  UINT16 SkipCount;
};

struct EFI_HII_GIBT_EXT1_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  UINT8 BlockType2;
  UINT8 Length;
};

struct EFI_HII_GIBT_EXT2_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  UINT8 BlockType2;
  UINT16 Length;
};

struct EFI_HII_GIBT_EXT4_BLOCK {
  EFI_HII_GLYPH_BLOCK Header;
  UINT8 BlockType2;
  UINT32 Length;
};

// Simple fonts: fixed 8x19 (narrow) and 16x19 (wide) glyphs, one byte a row
// per 8-pixel column.
constexpr UINTN EFI_GLYPH_HEIGHT = 19;
constexpr UINTN EFI_GLYPH_WIDTH = 8;

struct EFI_NARROW_GLYPH {
  CHAR16 UnicodeWeight;
  UINT8 Attributes;
  UINT8 GlyphCol1[EFI_GLYPH_HEIGHT];
};

struct EFI_WIDE_GLYPH {
  CHAR16 UnicodeWeight;
  UINT8 Attributes;
  UINT8 GlyphCol1[EFI_GLYPH_HEIGHT];
  UINT8 GlyphCol2[EFI_GLYPH_HEIGHT];
  UINT8 Pad[3];
};

struct EFI_HII_SIMPLE_FONT_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  UINT16 NumberOfNarrowGlyphs;
  UINT16 NumberOfWideGlyphs;
  // EFI_NARROW_GLYPH NarrowGlyphs[]; EFI_WIDE_GLYPH WideGlyphs[] follow.
};

#pragma pack(pop)

// EFI_NARROW_GLYPH / EFI_WIDE_GLYPH Attributes.
constexpr UINT8 EFI_GLYPH_NON_SPACING = 0x01;
constexpr UINT8 EFI_GLYPH_WIDE = 0x02;

// Glyph block types.
constexpr UINT8 EFI_HII_GIBT_END = 0x00;
constexpr UINT8 EFI_HII_GIBT_GLYPH = 0x10;
constexpr UINT8 EFI_HII_GIBT_GLYPHS = 0x11;
constexpr UINT8 EFI_HII_GIBT_GLYPH_DEFAULT = 0x12;
constexpr UINT8 EFI_HII_GIBT_GLYPHS_DEFAULT = 0x13;
constexpr UINT8 EFI_HII_GIBT_GLYPH_VARIABILITY = 0x14;
constexpr UINT8 EFI_HII_GIBT_DUPLICATE = 0x20;
constexpr UINT8 EFI_HII_GIBT_SKIP2 = 0x21;
constexpr UINT8 EFI_HII_GIBT_SKIP1 = 0x22;
constexpr UINT8 EFI_HII_GIBT_DEFAULTS = 0x23;
constexpr UINT8 EFI_HII_GIBT_EXT1 = 0x30;
constexpr UINT8 EFI_HII_GIBT_EXT2 = 0x31;
constexpr UINT8 EFI_HII_GIBT_EXT4 = 0x32;

static_assert(sizeof(EFI_HII_GLYPH_INFO) == 10, "glyph info is 10 bytes");
static_assert(offsetof(EFI_HII_FONT_PACKAGE_HDR, FontFamily) == 26, "font package header layout");
static_assert(sizeof(EFI_NARROW_GLYPH) == 22, "narrow glyph is 22 bytes");
static_assert(sizeof(EFI_WIDE_GLYPH) == 44, "wide glyph is 44 bytes");
static_assert(sizeof(EFI_HII_SIMPLE_FONT_PACKAGE_HDR) == 8, "simple font package header");
static_assert(offsetof(EFI_FONT_INFO, FontName) == 6, "font info layout");
