// String layout and painting for the HII Font protocol.
#include "emu/hii/text_renderer.h"

namespace emu::hii {

namespace {

// Layout works in three passes: it splits the text into logical lines of cells, wraps those into
// rows, and places the rows while clipping them to the area. Its TextLayout keeps positions in
// area coordinates, which Paint later shifts into a pixel buffer and clips again. Measure runs the
// same layout without bounds to size a bitmap.
bool IsBreak(const std::u16string& t, size_t i, size_t* len) {
  if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
    *len = 2;
    return true;
  }
  *len = 1;
  return t[i] == u'\n' || t[i] == u'\r' || t[i] == 0x2028;
}

// Index points back into the text, because break characters make no cell and a position in a line
// no longer tells the character.
struct Cell {
  size_t Index;
  SystemGlyph Glyph;
  bool Known;
};

}  // namespace

TextLayout TextRenderer::Layout(const std::u16string& text, EFI_HII_OUT_FLAGS flags, int64_t x0, int64_t y0,
                                int64_t width, int64_t height) {
  TextLayout out;
  out.Columns.assign(text.size(), (UINTN)-1);
  bool clip = flags & EFI_HII_OUT_FLAG_CLIP, cleanX = flags & EFI_HII_OUT_FLAG_CLIP_CLEAN_X;
  bool cleanY = flags & EFI_HII_OUT_FLAG_CLIP_CLEAN_Y, wrap = (flags & EFI_HII_OUT_FLAG_WRAP) && width > 0;
  bool ignoreBreaks = flags & EFI_HII_IGNORE_LINE_BREAK, ignoreMissing = flags & EFI_HII_IGNORE_IF_NO_GLYPH;

  // Logical lines of cells.
  std::vector<std::vector<Cell>> lines(1);
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    if (!ignoreBreaks && IsBreak(text, i, &len)) {
      lines.emplace_back();
      i += len;
      continue;
    }
    Cell c{i, {}, true};
    c.Known = SystemFont::Glyph(text[i], &c.Glyph);
    if (!c.Known) out.AllKnown = false;
    // The cell stays in the line at zero width, so the character can still get a column but no
    // glyph, and AllKnown is false all the same.
    if (!c.Known && ignoreMissing) c.Glyph.Printing = false, c.Glyph.Width = 0;
    lines.back().push_back(c);
    ++i;
  }
  // Rows: lines wrapped to the area width.
  std::vector<std::vector<Cell>> rows;
  int64_t avail = width > 0 ? width - x0 : INT64_MAX;
  for (auto& line : lines) {
    size_t start = 0;
    // The do-while gives an empty line one empty row, so a blank line still takes height.
    do {
      int64_t w = 0;
      size_t end = start, lastSpace = SIZE_MAX;
      while (end < line.size()) {
        int64_t gw = line[end].Glyph.Width;
        // end > start lets a glyph wider than the area have a row to itself; without it the loop
        // would never advance.
        if (wrap && w + gw > avail && end > start) break;
        if (text[line[end].Index] == u' ') lastSpace = end;
        w += gw;
        ++end;
      }
      // With 32 pixels, "ab cd" stops at d (end 4); the space at 2 moves end to 3, giving "ab "
      // and "cd".
      if (end < line.size() && lastSpace != SIZE_MAX && lastSpace > start) end = lastSpace + 1;  // break after the space
      rows.emplace_back(line.begin() + (long)start, line.begin() + (long)end);
      start = end;
    } while (start < line.size());
  }
  // Placement with clipping.
  int64_t y = y0;
  for (const auto& row : rows) {
    if (height > 0 && y >= height) break;
    if (height > 0 && y + SystemFont::kHeight > height && (!clip || cleanY)) break;
    EFI_HII_ROW_INFO info = {};
    info.LineHeight = SystemFont::kHeight;
    info.BaselineOffset = SystemFont::kBaseline;
    int64_t x = x0;
    bool any = false;
    for (const Cell& c : row) {
      int64_t gw = c.Glyph.Width;
      if (width > 0 && x + gw > width) {
        // With plain CLIP the first glyph crossing the edge is kept and cut; x then equals width,
        // and the next visible glyph ends the row.
        if (!clip || cleanX || x >= width) break;
      }
      if (!any) info.StartIndex = c.Index;
      any = true;
      info.EndIndex = c.Index;
      out.Columns[c.Index] = (UINTN)x;
      if (c.Glyph.Printing) out.Glyphs.push_back({c.Index, x, y, c.Glyph});
      x += gw;
      if (width > 0 && x > width) x = width;  // cut at the edge
    }
    info.LineWidth = (UINTN)(x - x0);
    if (!any && !row.empty()) break;  // nothing of the row fits
    // An empty row gets no row information, yet y still moves down 19 pixels below.
    if (any) out.Rows.push_back(info);
    if (x > out.Right) out.Right = x;
    y += SystemFont::kHeight;
    out.Bottom = height > 0 && y > height ? height : y;
  }
  return out;
}

void TextRenderer::Measure(const std::u16string& text, EFI_HII_OUT_FLAGS flags, int64_t* width, int64_t* height) {
  // Clip and wrap flags are dropped, since an unbounded area has no edge.
  TextLayout l = Layout(text, flags & (EFI_HII_IGNORE_LINE_BREAK | EFI_HII_IGNORE_IF_NO_GLYPH), 0, 0, 0, 0);
  *width = l.Right;
  *height = l.Bottom;
}

void TextRenderer::Paint(const TextLayout& layout, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* px, int64_t w, int64_t h,
                         int64_t dx, int64_t dy, EFI_GRAPHICS_OUTPUT_BLT_PIXEL fg, EFI_GRAPHICS_OUTPUT_BLT_PIXEL bg,
                         bool transparent) {
  for (const PlacedGlyph& g : layout.Glyphs) {
    for (int r = 0; r < SystemFont::kHeight; ++r) {
      int64_t y = g.Y + r - dy;
      if (y < 0 || y >= h) continue;
      for (int c = 0; c < g.Glyph.Width; ++c) {
        int64_t x = g.X + c - dx;
        if (x < 0 || x >= w) continue;
        bool on = (g.Glyph.Rows[r] >> (15 - c)) & 1;
        if (on)
          px[y * w + x] = fg;
        else if (!transparent)
          px[y * w + x] = bg;
      }
    }
  }
}

}  // namespace emu::hii
