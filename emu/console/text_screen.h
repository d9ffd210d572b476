// TextScreen: the character cells of the graphics text console and their
// drawing on a Framebuffer with the built-in Unifont: 8x19 cells (glyph
// rows centred), wide glyphs over two cells, the UEFI palette, an underline
// cursor, scrolling and CR/LF/BS. Keeps the cells so hosts can read the
// screen as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/console/framebuffer.h"

namespace emu {

struct TextCell {
  char16_t Char = u' ';
  uint8_t Attribute = 0x07;
  bool WideRight = false;  // the right half of the wide character in the cell to the left
};

class TextScreen {
 public:
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 19;
  static constexpr int kGlyphTop = 1;  // first glyph row within the cell
  static constexpr int kCursorTop = 17;
  static constexpr int kCursorHeight = 2;

  explicit TextScreen(Framebuffer& fb) : Fb_(fb) {}

  // The palette colour of an attribute nibble (0-15).
  static EFI_GRAPHICS_OUTPUT_BLT_PIXEL PaletteColor(unsigned index);
  // Whether a columns x rows grid fits the framebuffer now.
  bool Fits(int columns, int rows) const;

  // New grid size, centred on the framebuffer; clears the cells (and draws
  // them when drawing is on). The caller checks Fits().
  void SetGeometry(int columns, int rows);
  int Columns() const { return Columns_; }
  int Rows() const { return Rows_; }
  int OriginX() const { return OriginX_; }
  int OriginY() const { return OriginY_; }

  // Writes a string at the cursor. False when some character had no glyph
  // (drawn as U+FFFD).
  bool Output(const char16_t* s);
  // False when some character of s cannot be shown.
  static bool CanShow(const char16_t* s);

  void Clear();
  void SetCursor(int column, int row);  // caller checks bounds
  void SetAttribute(uint8_t attribute) { Attribute_ = attribute; }
  void EnableCursor(bool visible);
  // Off: cells change but nothing is drawn (the graphics screen is up).
  // Turning it on draws every cell.
  void SetDrawing(bool on);
  bool Drawing() const { return Drawing_; }
  void RedrawAll();

  int CursorColumn() const { return Col_; }
  int CursorRow() const { return Row_; }
  uint8_t Attribute() const { return Attribute_; }
  bool CursorVisible() const { return CursorVisible_; }
  const TextCell& Cell(int column, int row) const { return Cells_[(size_t)row * Columns_ + column]; }

  // The rows as UTF-8, trailing blanks removed.
  std::vector<std::string> Text() const;

 private:
  TextCell& At(int column, int row) { return Cells_[(size_t)row * Columns_ + column]; }
  void PutChar(char16_t c, bool* allKnown);
  void BreakWide(int column, int row);
  void LineFeed();
  void Scroll();
  void DrawCell(int column, int row);
  void DrawCursor(bool on);

  Framebuffer& Fb_;
  std::vector<TextCell> Cells_;
  int Columns_ = 0;
  int Rows_ = 0;
  int OriginX_ = 0;
  int OriginY_ = 0;
  int Col_ = 0;
  int Row_ = 0;
  uint8_t Attribute_ = 0x07;
  bool CursorVisible_ = true;
  bool Drawing_ = true;
};

}  // namespace emu
