// Parsing GNU Unifont .hex text and building the font blob: see hex_font.h.
#include "hosttools/fontconv/hex_font.h"

#include <algorithm>
#include <cstring>

#include "emu/font/font_blob_format.h"

namespace fontconv {

// Turns .hex text into glyphs and glyphs into one flat blob. ParseHexFont splits the text into
// lines, has each non-empty one decoded by ParseLine, then sorts the result and rejects
// duplicates. BuildFontBlob relies on that order and on code points that fit 16 bits, and lays out
// header, code points, offsets and bitmaps in turn.
static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

static bool ParseLine(const std::string& line, HexGlyph* g, std::string* why) {
  size_t colon = line.find(':');
  // At most 8 digits are let through, so the 32-bit accumulation below cannot overflow.
  if (colon == std::string::npos || colon == 0 || colon > 8) {
    *why = "expected CODEPOINT:BITMAP";
    return false;
  }
  uint32_t cp = 0;
  for (size_t i = 0; i < colon; ++i) {
    int d = HexDigit(line[i]);
    if (d < 0) {
      *why = "code point is not hexadecimal";
      return false;
    }
    cp = cp * 16 + (uint32_t)d;
  }
  if (cp > 0x10FFFF) {
    *why = "code point beyond Unicode";
    return false;
  }
  size_t digits = line.size() - colon - 1;
  if (digits != 32 && digits != 64) {
    *why = "bitmap must have 32 or 64 hex digits";
    return false;
  }
  g->CodePoint = cp;
  g->Width = digits == 32 ? 8 : 16;
  // Two digits make a byte: 32 digits give 16 rows of one byte, 64 give 16 rows of two bytes, left
  // byte first.
  g->Rows.assign(digits / 2, 0);
  for (size_t i = 0; i < digits; i += 2) {
    int hi = HexDigit(line[colon + 1 + i]), lo = HexDigit(line[colon + 2 + i]);
    if (hi < 0 || lo < 0) {
      *why = "bitmap is not hexadecimal";
      return false;
    }
    g->Rows[i / 2] = (uint8_t)(hi * 16 + lo);
  }
  return true;
}

bool ParseHexFont(const std::string& text, std::vector<HexGlyph>* glyphs, std::string* error) {
  std::vector<HexGlyph> out;
  size_t pos = 0;
  unsigned lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    HexGlyph g;
    std::string why;
    if (!ParseLine(line, &g, &why)) {
      *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    }
    // The skip comes after ParseLine, so a malformed line of a higher plane still fails the whole
    // parse.
    if (g.CodePoint > 0xFFFF) continue;
    out.push_back(std::move(g));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const HexGlyph& a, const HexGlyph& b) { return a.CodePoint < b.CodePoint; });
  // Sorting has made equal code points neighbours, so one pass over adjacent pairs finds every
  // duplicate.
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i].CodePoint == out[i - 1].CodePoint) {
      char buf[64];
      snprintf(buf, sizeof buf, "code point %04X appears twice", out[i].CodePoint);
      *error = buf;
      return false;
    }
  }
  if (out.empty()) {
    *error = "no glyph of plane 0";
    return false;
  }
  *glyphs = std::move(out);
  return true;
}

template <typename T>
static void Append(std::vector<uint8_t>* out, T v) {
  uint8_t b[sizeof(T)];
  memcpy(b, &v, sizeof v);
  out->insert(out->end(), b, b + sizeof b);
}

// For one narrow and one wide glyph the code points take 4 bytes, the offsets are 0, 16 and 48,
// and 48 bitmap bytes follow.
std::vector<uint8_t> BuildFontBlob(const std::vector<HexGlyph>& glyphs) {
  std::vector<uint8_t> blob;
  uint32_t bitmapBytes = 0;
  for (const HexGlyph& g : glyphs) bitmapBytes += (uint32_t)g.Rows.size();
  emu::FontBlobHeader h;
  memcpy(h.Magic, emu::kFontBlobMagic, sizeof h.Magic);
  h.GlyphCount = (uint32_t)glyphs.size();
  h.BitmapBytes = bitmapBytes;
  Append(&blob, h);
  for (const HexGlyph& g : glyphs) Append(&blob, (uint16_t)g.CodePoint);
  while (blob.size() % 4) blob.push_back(0);
  uint32_t off = 0;
  for (const HexGlyph& g : glyphs) {
    Append(&blob, off);
    off += (uint32_t)g.Rows.size();
  }
  // One offset more than there are glyphs: it equals the bitmap total, so the last glyph's size is
  // also a difference of two neighbours.
  Append(&blob, off);
  for (const HexGlyph& g : glyphs) blob.insert(blob.end(), g.Rows.begin(), g.Rows.end());
  return blob;
}

}  // namespace fontconv
