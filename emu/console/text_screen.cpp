// Text cells drawn with Unifont on the framebuffer: see text_screen.h.
#include "emu/console/text_screen.h"

#include "emu/core/recorder.h"
#include "emu/font/unifont.h"

namespace emu {

using Pixel = EFI_GRAPHICS_OUTPUT_BLT_PIXEL;

// Keeps a grid of text cells and paints it on the framebuffer, with the colours looked up here
// from the low four bits of an index. Output sends each printable character through PutChar, which
// updates the cells, draws them and wraps or scrolls at the edges. A wide character takes two
// cells, the right one marked WideRight, and the two must be written and erased together. The
// cells are kept up to date while drawing is off, so SetDrawing can repaint the screen from them
// later.
Pixel TextScreen::PaletteColor(unsigned index) {
  static const Pixel kPalette[16] = {
      {0x00, 0x00, 0x00, 0}, {0x98, 0x00, 0x00, 0}, {0x00, 0x98, 0x00, 0}, {0x98, 0x98, 0x00, 0},
      {0x00, 0x00, 0x98, 0}, {0x98, 0x00, 0x98, 0}, {0x00, 0x98, 0x98, 0}, {0x98, 0x98, 0x98, 0},
      {0x30, 0x30, 0x30, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
      {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
  };
  return kPalette[index & 15];
}

bool TextScreen::Fits(int columns, int rows) const {
  // Widened to 64 bits before multiplying, so a huge column or row count cannot overflow and seem
  // to fit.
  return columns > 0 && rows > 0 && (int64_t)columns * kCellWidth <= Fb_.Width() &&
         (int64_t)rows * kCellHeight <= Fb_.Height();
}

void TextScreen::SetGeometry(int columns, int rows) {
  Columns_ = columns;
  Rows_ = rows;
  OriginX_ = ((int)Fb_.Width() - columns * kCellWidth) / 2;
  OriginY_ = ((int)Fb_.Height() - rows * kCellHeight) / 2;
  if (OriginX_ < 0) OriginX_ = 0;
  if (OriginY_ < 0) OriginY_ = 0;
  // The grid gets its new size before Clear, which fills it with the current attribute and moves
  // the cursor to the top left.
  Cells_.assign((size_t)columns * rows, TextCell{});
  Clear();
}

static bool IsWide(char16_t c) {
  UnifontGlyph g;
  return GetUnifontGlyph(c, &g) && g.Width == 16;
}

// Carriage return, line feed and backspace pass without a glyph; other control characters fail. A
// null or empty string counts as showable.
bool TextScreen::CanShow(const char16_t* s) {
  UnifontGlyph g;
  for (; s && *s; ++s) {
    char16_t c = *s;
    if (c == u'\r' || c == u'\n' || c == u'\b') continue;
    if (c < 0x20 || !GetUnifontGlyph(c, &g)) return false;
  }
  return true;
}

bool TextScreen::Output(const char16_t* s) {
  bool allKnown = true;
  // The cursor is painted over its cell, so it is removed before the text changes or scrolls and
  // drawn again at the new place.
  DrawCursor(false);
  for (; s && *s; ++s) {
    char16_t c = *s;
    if (c == u'\r') {
      Col_ = 0;
    } else if (c == u'\n') {
      LineFeed();
    } else if (c == u'\b') {
      if (Col_ > 0) --Col_;
      // Stepping back onto the right half of a wide character goes on to its left half: with one
      // in columns 4 and 5, backspace from 6 lands on 4.
      if (Col_ > 0 && At(Col_, Row_).WideRight) --Col_;
    } else if (c >= 0x20) {
      PutChar(c, &allKnown);
    }
  }
  DrawCursor(true);
  return allKnown;
}

// Turns the wide character that covers (column, row), if any, into blanks.
void TextScreen::BreakWide(int column, int row) {
  TextCell& cell = At(column, row);
  // Either half may be given; left becomes the column of the first half, and a narrow cell leaves
  // at the check below.
  int left = cell.WideRight ? column - 1 : column;
  if (left < 0 || left + 1 >= Columns_ || !At(left + 1, row).WideRight) return;
  for (int c = left; c <= left + 1; ++c) {
    At(c, row).Char = u' ';
    At(c, row).WideRight = false;
    DrawCell(c, row);
  }
}

void TextScreen::PutChar(char16_t c, bool* allKnown) {
  UnifontGlyph g;
  // An unknown character is still stored and takes a cell; DrawCell shows a substitute for it.
  if (!GetUnifontGlyph(c, &g)) *allKnown = false;
  bool wide = IsWide(c);
  // A wide character does not fit in the last column, so that cell is blanked and the character
  // starts the next row.
  if (wide && Col_ == Columns_ - 1) {
    BreakWide(Col_, Row_);
    At(Col_, Row_) = TextCell{u' ', Attribute_, false};
    DrawCell(Col_, Row_);
    Col_ = 0;
    LineFeed();
  }
  // Any wide character about to be partly overwritten is blanked first; otherwise one of its
  // halves would stay behind alone.
  BreakWide(Col_, Row_);
  if (wide) BreakWide(Col_ + 1, Row_);
  At(Col_, Row_) = TextCell{c, Attribute_, false};
  if (wide) At(Col_ + 1, Row_) = TextCell{u' ', Attribute_, true};
  DrawCell(Col_, Row_);
  Col_ += wide ? 2 : 1;
  // Wraps as soon as the row is full, so the cursor does not rest beyond the last column.
  if (Col_ >= Columns_) {
    Col_ = 0;
    LineFeed();
  }
}

void TextScreen::LineFeed() {
  if (Row_ + 1 < Rows_) {
    ++Row_;
  } else {
    Scroll();
  }
}

void TextScreen::Scroll() {
  // Rows are copied from the top down, so each is read before it is overwritten.
  for (int r = 1; r < Rows_; ++r)
    for (int c = 0; c < Columns_; ++c) At(c, r - 1) = At(c, r);
  for (int c = 0; c < Columns_; ++c) At(c, Rows_ - 1) = TextCell{u' ', Attribute_, false};
  if (!Drawing_) return;
  if (Rows_ > 1)
    Fb_.Blt(nullptr, EfiBltVideoToVideo, OriginX_, OriginY_ + kCellHeight, OriginX_, OriginY_,
            (UINTN)Columns_ * kCellWidth, (UINTN)(Rows_ - 1) * kCellHeight, 0);
  for (int c = 0; c < Columns_; ++c) DrawCell(c, Rows_ - 1);
}

void TextScreen::Clear() {
  DrawCursor(false);
  for (TextCell& cell : Cells_) cell = TextCell{u' ', Attribute_, false};
  Col_ = 0;
  Row_ = 0;
  if (Drawing_) {
    // The background takes three bits of the attribute: 0x1F gives background 1 and foreground 15.
    Pixel bg = PaletteColor((Attribute_ >> 4) & 7);
    Fb_.FillRect(OriginX_, OriginY_, (int64_t)Columns_ * kCellWidth, (int64_t)Rows_ * kCellHeight, bg);
  }
  DrawCursor(true);
}

void TextScreen::SetCursor(int column, int row) {
  DrawCursor(false);
  Col_ = column;
  Row_ = row;
  DrawCursor(true);
}

void TextScreen::EnableCursor(bool visible) {
  DrawCursor(false);
  CursorVisible_ = visible;
  DrawCursor(true);
}

void TextScreen::SetDrawing(bool on) {
  bool was = Drawing_;
  Drawing_ = on;
  // Repaints just on the change from off to on, since the pixels may have missed updates while
  // drawing was off.
  if (on && !was) RedrawAll();
}

void TextScreen::RedrawAll() {
  if (!Drawing_) return;
  for (int r = 0; r < Rows_; ++r)
    for (int c = 0; c < Columns_; ++c) DrawCell(c, r);
  DrawCursor(true);
}

void TextScreen::DrawCell(int column, int row) {
  if (!Drawing_ || column < 0 || row < 0 || column >= Columns_ || row >= Rows_) return;
  const TextCell& cell = Cell(column, row);
  // The left half paints both cells, so a request for the right half is passed on to it.
  if (cell.WideRight) {
    if (column > 0) DrawCell(column - 1, row);
    return;
  }
  Pixel fg = PaletteColor(cell.Attribute & 15);
  Pixel bg = PaletteColor((cell.Attribute >> 4) & 7);
  UnifontGlyph g;
  // Falls back to the replacement character U+FFFD; if that has no glyph either, just the
  // background is painted.
  if (!GetUnifontGlyph(cell.Char, &g) && !GetUnifontGlyph(0xFFFD, &g)) g = UnifontGlyph{nullptr, 8};
  bool wide = column + 1 < Columns_ && Cell(column + 1, row).WideRight;
  int width = wide ? 2 * kCellWidth : kCellWidth;
  int x0 = OriginX_ + column * kCellWidth, y0 = OriginY_ + row * kCellHeight;
  Fb_.FillRect(x0, y0, width, kCellHeight, bg);
  if (!g.Rows) return;
  int glyphWidth = g.Width > width ? width : g.Width;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* px = Fb_.Pixels();
  // Box drawing and block elements reach the cell's edges, so lines and
  // blocks join across rows: their first and last glyph rows fill the
  // padding above and below.
  bool stretch = cell.Char >= 0x2500 && cell.Char <= 0x259F;
  int first = stretch ? -kGlyphTop : 0, last = stretch ? kCellHeight - kGlyphTop : 16;
  for (int cr = first; cr < last; ++cr) {
    // Rows in the padding repeat the nearest glyph row: those above use row 0, those below row 15.
    int r = cr < 0 ? 0 : cr > 15 ? 15 : cr;
    // A 16-pixel row is two bytes, left byte first. The highest bit is the leftmost pixel, so x =
    // 0 tests bit 15, or bit 7 in an 8-pixel glyph.
    unsigned bits = g.Width == 16 ? (g.Rows[r * 2] << 8) | g.Rows[r * 2 + 1] : g.Rows[r];
    int y = y0 + kGlyphTop + cr;
    if (y >= (int)Fb_.Height()) break;
    for (int x = 0; x < glyphWidth; ++x) {
      if (bits & (1u << (g.Width - 1 - x)) && x0 + x < (int)Fb_.Width()) px[(size_t)y * Fb_.Width() + x0 + x] = fg;
    }
  }
}

void TextScreen::DrawCursor(bool on) {
  if (!Drawing_ || !CursorVisible_ || Col_ >= Columns_ || Row_ >= Rows_ || Columns_ == 0) return;
  if (!on) {
    // Redrawing the cell is what erases the cursor.
    DrawCell(Col_, Row_);
    return;
  }
  Pixel fg = PaletteColor(Attribute_ & 15);
  Fb_.FillRect(OriginX_ + Col_ * kCellWidth, OriginY_ + Row_ * kCellHeight + kCursorTop, kCellWidth, kCursorHeight, fg);
}

std::vector<std::string> TextScreen::Text() const {
  std::vector<std::string> rows;
  // Right halves are skipped so a wide character appears once, and trailing spaces are cut. A
  // blank row still adds an empty string, which keeps the index equal to the screen row.
  for (int r = 0; r < Rows_; ++r) {
    std::u16string line;
    for (int c = 0; c < Columns_; ++c)
      if (!Cell(c, r).WideRight) line += Cell(c, r).Char;
    while (!line.empty() && line.back() == u' ') line.pop_back();
    rows.push_back(Utf16ToUtf8(line.c_str(), line.size()));
  }
  return rows;
}

}  // namespace emu
