// FontBlob: glyph lookup over a compiled font blob (font_blob_format.h),
// checked once when opened, then a binary search per code point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "emu/font/unifont.h"

namespace emu {

class FontBlob {
 public:
  // Checks the whole layout; false (with a reason) when anything is off.
  bool Open(const uint8_t* data, size_t size, std::string* error = nullptr);
  bool IsOpen() const { return Count_ != 0; }
  size_t GlyphCount() const { return Count_; }
  // False when the blob has no glyph for the code point.
  bool Find(uint32_t codePoint, UnifontGlyph* glyph) const;

 private:
  const uint16_t* CodePoints_ = nullptr;
  const uint32_t* Offsets_ = nullptr;
  const uint8_t* Bitmaps_ = nullptr;
  size_t Count_ = 0;
};

}  // namespace emu
