// The layout of the compiled font blob that hosttools/fontconv writes and
// FontBlob reads: a header, the sorted code points, the glyph offsets and
// the glyph bitmaps, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

inline constexpr char kFontBlobMagic[8] = {'V', 'L', 'K', 'F', 'O', 'N', 'T', '1'};

// Followed by uint16_t CodePoints[GlyphCount] (padded with zero bytes to a
// multiple of 4), uint32_t Offsets[GlyphCount + 1] into the bitmaps (the
// glyph i spans Offsets[i]..Offsets[i+1]: 16 bytes narrow, 32 bytes wide)
// and BitmapBytes of glyph rows.
struct FontBlobHeader {
  char Magic[8];
  uint32_t GlyphCount;
  uint32_t BitmapBytes;
};
static_assert(sizeof(FontBlobHeader) == 16, "font blob header");

constexpr size_t kNarrowGlyphBytes = 16;
constexpr size_t kWideGlyphBytes = 32;
constexpr int kGlyphRows = 16;

inline size_t FontBlobCodePointBytes(uint32_t glyphCount) { return ((size_t)glyphCount * 2 + 3) & ~(size_t)3; }

}  // namespace emu
