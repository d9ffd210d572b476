// The system font over the built-in Unifont.
#include "emu/hii/system_font.h"

#include "emu/font/unifont.h"

namespace emu::hii {

namespace {

// Turns a character into a 19-row cell: non-printing characters get zero width, known ones their
// Unifont bitmap, and the rest a replacement with a false result.
bool NonPrinting(char16_t c) { return c < 0x20 || c == 0x7F || (c >= 0xFFF0 && c <= 0xFFF2) || c == 0x2028; }

void Convert(const UnifontGlyph& u, SystemGlyph* g) {
  *g = SystemGlyph();
  g->Width = u.Width == 16 ? 16 : 8;
  for (int r = 0; r < 16; ++r) {
    // A narrow row is one byte, shifted to the high half so that bit 15 stays the left-most pixel:
    // 0x18 becomes 0x1800.
    uint16_t bits = u.Width == 16 ? (uint16_t)((u.Rows[2 * r] << 8) | u.Rows[2 * r + 1]) : (uint16_t)(u.Rows[r] << 8);
    g->Rows[SystemFont::kGlyphTop + r] = bits;
  }
}

void Replacement(SystemGlyph* g) {
  UnifontGlyph u;
  if (GetUnifontGlyph(0xFFFD, &u)) {
    Convert(u, g);
    return;
  }
  *g = SystemGlyph();  // a hollow box when even U+FFFD is missing
  // 0x7E00 sets columns 1 to 6, and 0x4200 only 1 and 6.
  for (int r = 2; r < 17; ++r) g->Rows[r] = (r == 2 || r == 16) ? 0x7E00 : 0x4200;
}

}  // namespace

bool SystemFont::Glyph(char16_t c, SystemGlyph* g) {
  if (NonPrinting(c)) {
    *g = SystemGlyph();
    g->Width = 0;
    g->Printing = false;
    return true;
  }
  UnifontGlyph u;
  if (GetUnifontGlyph(c, &u) && u.Rows) {
    Convert(u, g);
    return true;
  }
  Replacement(g);
  return false;
}

bool SystemFont::HasAll(const char16_t* s, size_t n) {
  UnifontGlyph u;
  for (size_t i = 0; i < n; ++i)
    if (!NonPrinting(s[i]) && !GetUnifontGlyph(s[i], &u)) return false;
  return true;
}

}  // namespace emu::hii
