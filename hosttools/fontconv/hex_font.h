// HexFont: the glyphs of a GNU Unifont .hex file (one "XXXX:bitmap" line a
// glyph, 32 hex digits for an 8x16 glyph, 64 for 16x16) and the compiled
// blob made of them (emu/font/font_blob_format.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontconv {

struct HexGlyph {
  uint32_t CodePoint = 0;
  int Width = 8;              // 8 or 16
  std::vector<uint8_t> Rows;  // 16 or 32 bytes
};

// Parses the text of a .hex file. Glyphs outside plane 0 are skipped.
// False with "line N: reason" on the first malformed line or a duplicate.
// The result is sorted by code point.
bool ParseHexFont(const std::string& text, std::vector<HexGlyph>* glyphs, std::string* error);

// The blob for sorted, unique plane-0 glyphs (as ParseHexFont returns them).
std::vector<uint8_t> BuildFontBlob(const std::vector<HexGlyph>& glyphs);

}  // namespace fontconv
