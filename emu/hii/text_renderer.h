// Laying out and painting strings in the system font, as StringToImage
// does it: line breaks (LF, CR, CR LF, U+2028) unless ignored, wrapping at
// the last space of a row (or before the character that does not fit),
// clipping at the right and bottom edges, transparency, and the row and
// column information.
//   Without EFI_HII_OUT_FLAG_CLIP a glyph or row is drawn only when it fits
//   whole (the row stops at the first glyph that does not). With CLIP,
//   glyphs and rows crossing the edges are drawn cut, except as
//   CLIP_CLEAN_X / CLIP_CLEAN_Y say.
//   Columns are bitmap x positions; characters not drawn get (UINTN)-1.
#pragma once

#include <string>
#include <vector>

#include "emu/hii/system_font.h"
#include "uefi/protocol/hii_font.h"

namespace emu::hii {

struct PlacedGlyph {
  size_t Index;  // in the string
  int64_t X, Y;  // top-left in area coordinates
  SystemGlyph Glyph;
};

struct TextLayout {
  std::vector<PlacedGlyph> Glyphs;
  std::vector<EFI_HII_ROW_INFO> Rows;
  std::vector<UINTN> Columns;  // one per character
  int64_t Right = 0, Bottom = 0;  // extent of what is drawn
  bool AllKnown = true;
};

class TextRenderer {
 public:
  // Lays text out from (x, y) in an area width x height (0: unbounded, for
  // sizing a new bitmap).
  static TextLayout Layout(const std::u16string& text, EFI_HII_OUT_FLAGS flags, int64_t x, int64_t y,
                           int64_t width, int64_t height);
  // The width and height an unbounded layout at (0,0) needs.
  static void Measure(const std::u16string& text, EFI_HII_OUT_FLAGS flags, int64_t* width, int64_t* height);
  // Paints a layout into pixels (w x h), area coordinates shifted by
  // (-dx, -dy); background cells unless transparent.
  static void Paint(const TextLayout& layout, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* pixels, int64_t w, int64_t h,
                    int64_t dx, int64_t dy, EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, EFI_GRAPHICS_OUTPUT_BLT_PIXEL bg,
                    bool transparent);
};

}  // namespace emu::hii
