// The platform's built-in bitmap font: GNU Unifont glyphs (16 rows, 8 or 16
// pixels wide), converted at build time. Used by the graphics console and by
// the HII Font protocol's system font.
#pragma once

#include <cstdint>

namespace emu {

struct UnifontGlyph {
  const uint8_t* Rows;  // 16 rows, 1 byte a row when Width is 8, 2 bytes (MSB first) when 16
  int Width;            // 8 (narrow) or 16 (wide)
};

// False when the font has no glyph for the code point (BMP only).
bool GetUnifontGlyph(uint32_t codePoint, UnifontGlyph* glyph);

}  // namespace emu
