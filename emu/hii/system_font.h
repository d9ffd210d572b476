// The HII system font ("sysdefault", 19 pixels): GNU Unifont glyphs from
// emu/font in 8x19 (narrow) or 16x19 (wide) cells. The 16 Unifont rows sit
// one blank row below the cell top, two blank rows stay below them (as the
// graphics console draws them); the baseline is 15 rows from the top.
// Characters Unifont lacks get its replacement glyph (U+FFFD).
#pragma once

#include <cstdint>

#include "uefi/hii/hii_font_package.h"

namespace emu::hii {

struct SystemGlyph {
  int Width = 8;              // 8 or 16
  uint16_t Rows[19] = {};     // bit 15 is the left-most pixel
  bool Printing = true;       // false: zero width, nothing drawn (controls, HII marks)
};

class SystemFont {
 public:
  static constexpr int kHeight = 19;
  static constexpr int kGlyphTop = 1;
  static constexpr int kBaseline = 15;
  static constexpr char16_t kName[] = u"sysdefault";

  // The glyph of c; false (with the replacement glyph in *g) when the font
  // has none.
  static bool Glyph(char16_t c, SystemGlyph* g);
  // Whether the font has a glyph for every character of s (controls aside).
  static bool HasAll(const char16_t* s, size_t n);
};

}  // namespace emu::hii
