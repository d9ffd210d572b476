// Glyph lookup over a compiled font blob: see font_blob.h.
#include "emu/font/font_blob.h"

#include <cstring>

#include "emu/font/font_blob_format.h"

namespace emu {

// Validates a compiled font blob once, then finds glyphs in it by binary search. Open keeps
// pointers into the caller's memory and copies nothing, so the blob must outlive both the FontBlob
// and the glyph rows handed out. Count_ is set last and doubles as the open flag. Find does no
// range checks on offsets and relies on those Open made.
static bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

bool FontBlob::Open(const uint8_t* data, size_t size, std::string* error) {
  // A failed reopening leaves the font closed, not on its former blob.
  Count_ = 0;
  if (!data || size < sizeof(FontBlobHeader)) return Fail(error, "font blob shorter than its header");
  FontBlobHeader h;
  memcpy(&h, data, sizeof h);
  if (memcmp(h.Magic, kFontBlobMagic, sizeof h.Magic) != 0) return Fail(error, "font blob magic wrong");
  if (h.GlyphCount == 0 || h.GlyphCount > 0x10000) return Fail(error, "font blob glyph count out of range");
  size_t cpBytes = FontBlobCodePointBytes(h.GlyphCount);
  size_t offBytes = ((size_t)h.GlyphCount + 1) * 4;
  // Two narrow glyphs need 16 + 4 + 12 + 32 = 64 bytes; a longer blob is refused as well as a
  // shorter one.
  size_t need = sizeof h + cpBytes + offBytes + (size_t)h.BitmapBytes;
  if (size != need) return Fail(error, "font blob size does not match its header");
  // The tables are read in place as 16-bit and 32-bit integers, hence the alignment.
  if (((uintptr_t)data & 3) != 0) return Fail(error, "font blob not aligned");
  const uint16_t* cps = (const uint16_t*)(data + sizeof h);
  const uint32_t* offs = (const uint32_t*)(data + sizeof h + cpBytes);
  if (offs[0] != 0 || offs[h.GlyphCount] != h.BitmapBytes) return Fail(error, "font blob offsets do not span the bitmaps");
  for (uint32_t i = 0; i < h.GlyphCount; ++i) {
    if (i > 0 && cps[i] <= cps[i - 1]) return Fail(error, "font blob code points not strictly increasing");
    if (offs[i + 1] < offs[i]) return Fail(error, "font blob offsets decrease");
    uint32_t len = offs[i + 1] - offs[i];
    if (len != kNarrowGlyphBytes && len != kWideGlyphBytes) return Fail(error, "font blob glyph of a bad size");
  }
  CodePoints_ = cps;
  Offsets_ = offs;
  Bitmaps_ = data + sizeof h + cpBytes + offBytes;
  Count_ = h.GlyphCount;
  return true;
}

bool FontBlob::Find(uint32_t codePoint, UnifontGlyph* glyph) const {
  if (Count_ == 0 || codePoint > 0xFFFF || !glyph) return false;
  size_t lo = 0, hi = Count_;
  // Finds the first code point not below the wanted one. For 0x41 in {0x20, 0x41}, mid 1 sets hi
  // to 1, then mid 0 sets lo to 1.
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (CodePoints_[mid] < codePoint) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == Count_ || CodePoints_[lo] != codePoint) return false;
  glyph->Rows = Bitmaps_ + Offsets_[lo];
  glyph->Width = (Offsets_[lo + 1] - Offsets_[lo]) == kWideGlyphBytes ? 16 : 8;
  return true;
}

}  // namespace emu
