// Tests of the text cells and their drawing: CR/LF/BS, wrap and scroll,
// attributes and the palette, wide characters, the cursor.
#include "emu/console/text_screen.h"

#include <gtest/gtest.h>

#include "emu/font/unifont.h"

namespace emu {
namespace {

using Pixel = EFI_GRAPHICS_OUTPUT_BLT_PIXEL;
bool Same(Pixel a, Pixel b) { return a.Blue == b.Blue && a.Green == b.Green && a.Red == b.Red; }

class TextScreenTest : public ::testing::Test {
 protected:
  TextScreenTest() : Screen(Fb) {
    Fb.Resize(640, 480);
    Screen.SetGeometry(80, 25);
  }
  // Whether the pixel of glyph bit (gx, gy) of cell (col, row) is lit in
  // the foreground colour fg.
  bool Lit(int col, int row, int gx, int gy, Pixel fg) const {
    return Same(Fb.At(Screen.OriginX() + col * 8 + gx, Screen.OriginY() + row * 19 + TextScreen::kGlyphTop + gy), fg);
  }
  // Checks that cell (col,row) shows exactly glyph of c (the left 8 columns).
  void ExpectGlyph(int col, int row, char16_t c, Pixel fg, Pixel bg) {
    UnifontGlyph g;
    ASSERT_TRUE(GetUnifontGlyph(c, &g));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        bool on = g.Width == 8 ? (g.Rows[y] >> (7 - x)) & 1 : (g.Rows[y * 2] >> (7 - x)) & 1;
        ASSERT_TRUE(Lit(col, row, x, y, on ? fg : bg)) << "cell " << col << "," << row << " bit " << x << "," << y;
      }
  }
  Framebuffer Fb;
  TextScreen Screen;
};

const Pixel kGray = TextScreen::PaletteColor(7);
const Pixel kBlack = TextScreen::PaletteColor(0);

TEST_F(TextScreenTest, GeometryIsCentred) {
  EXPECT_EQ(Screen.OriginX(), 0);
  EXPECT_EQ(Screen.OriginY(), 2);
  EXPECT_TRUE(Screen.Fits(80, 25));
  EXPECT_FALSE(Screen.Fits(80, 26));
  EXPECT_FALSE(Screen.Fits(81, 25));
}

TEST_F(TextScreenTest, WritesCellsAndDrawsGlyphs) {
  EXPECT_TRUE(Screen.Output(u"Hi"));
  EXPECT_EQ(Screen.Text()[0], "Hi");
  EXPECT_EQ(Screen.CursorColumn(), 2);
  ExpectGlyph(0, 0, u'H', kGray, kBlack);
  ExpectGlyph(1, 0, u'i', kGray, kBlack);
}

TEST_F(TextScreenTest, ControlCharactersMoveTheCursor) {
  struct Case {
    const char16_t* Text;
    const char* Row0;
    const char* Row1;
    int Col, Row;
  } cases[] = {
      {u"abc\rX", "Xbc", "", 1, 0},
      {u"ab\ncd", "ab", "  cd", 4, 1},
      {u"ab\r\ncd", "ab", "cd", 2, 1},
      {u"abc\b\bZ", "aZc", "", 2, 0},
      {u"\b\bq", "q", "", 1, 0},
      {u"a\x01" u"b", "ab", "", 2, 0},
  };
  for (const Case& c : cases) {
    Screen.Clear();
    Screen.Output(c.Text);
    auto text = Screen.Text();
    EXPECT_EQ(text[0], c.Row0);
    EXPECT_EQ(text[1], c.Row1);
    EXPECT_EQ(Screen.CursorColumn(), c.Col);
    EXPECT_EQ(Screen.CursorRow(), c.Row);
  }
}

TEST_F(TextScreenTest, WrapsAtTheLastColumnAndScrollsAtTheBottom) {
  std::u16string line(80, u'x');
  Screen.Output(line.c_str());
  EXPECT_EQ(Screen.CursorColumn(), 0);
  EXPECT_EQ(Screen.CursorRow(), 1);
  Screen.Clear();
  for (int i = 0; i < 25; ++i) {
    std::u16string s = u"line" + std::u16string(1, (char16_t)(u'A' + i));
    if (i < 24) s += u"\r\n";
    Screen.Output(s.c_str());
  }
  EXPECT_EQ(Screen.Text()[0], "lineA");
  EXPECT_EQ(Screen.Text()[24], "lineY");
  Screen.Output(u"\r\nlineZ");
  auto text = Screen.Text();
  EXPECT_EQ(text[0], "lineB");
  EXPECT_EQ(text[23], "lineY");
  EXPECT_EQ(text[24], "lineZ");
  EXPECT_EQ(Screen.CursorRow(), 24);
  // The pixels moved with the cells.
  ExpectGlyph(4, 0, u'B', kGray, kBlack);
  ExpectGlyph(4, 24, u'Z', kGray, kBlack);
}

TEST_F(TextScreenTest, AttributesSelectPaletteColours) {
  Screen.SetAttribute(0x1E);  // yellow on blue
  Screen.Output(u"W");
  const Pixel yellow{0x00, 0xFF, 0xFF, 0}, blue{0x98, 0x00, 0x00, 0};
  EXPECT_EQ(Screen.Cell(0, 0).Attribute, 0x1E);
  ExpectGlyph(0, 0, u'W', yellow, blue);
  // The cell's unused rows carry the background too.
  EXPECT_TRUE(Same(Fb.At(3, Screen.OriginY()), blue));
  Screen.SetAttribute(0x40);
  Screen.Clear();
  const Pixel red{0x00, 0x00, 0x98, 0};
  EXPECT_TRUE(Same(Fb.At(600, 400), red));
  EXPECT_EQ(Screen.Cell(79, 24).Attribute, 0x40);
}

TEST_F(TextScreenTest, WideCharactersTakeTwoCellsAndWrapWhole) {
  EXPECT_TRUE(Screen.Output(u"a\u4E2Db"));
  EXPECT_EQ(Screen.Text()[0], "a\xE4\xB8\xAD" "b");
  EXPECT_TRUE(Screen.Cell(2, 0).WideRight);
  EXPECT_EQ(Screen.Cell(3, 0).Char, u'b');
  EXPECT_EQ(Screen.CursorColumn(), 4);
  // The glyph's right half is drawn in the second cell: row 4 of U+4E2D is 3FF8.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Lit(2, 0, x, 4, kGray), ((0xF8 >> (7 - x)) & 1) == 1) << x;
  // At the last column a wide character moves to the next row.
  Screen.SetCursor(79, 3);
  Screen.Output(u"\u4E2D");
  EXPECT_EQ(Screen.Cell(79, 3).Char, u' ');
  EXPECT_EQ(Screen.Cell(0, 4).Char, u'\u4E2D');
  EXPECT_TRUE(Screen.Cell(1, 4).WideRight);
  // Writing over half of it blanks the other half.
  Screen.SetCursor(1, 4);
  Screen.Output(u"x");
  EXPECT_EQ(Screen.Cell(0, 4).Char, u' ');
  EXPECT_FALSE(Screen.Cell(1, 4).WideRight);
  EXPECT_EQ(Screen.Text()[4], " x");
}

TEST_F(TextScreenTest, CursorIsAnUnderlineThatFollowsAndHides) {
  auto underline = [&](int col, int row) {
    return Same(Fb.At(Screen.OriginX() + col * 8 + 4, Screen.OriginY() + row * 19 + TextScreen::kCursorTop), kGray);
  };
  EXPECT_TRUE(underline(0, 0));
  Screen.Output(u"ab");
  EXPECT_FALSE(underline(0, 0));
  EXPECT_TRUE(underline(2, 0));
  Screen.SetCursor(10, 5);
  EXPECT_FALSE(underline(2, 0));
  EXPECT_TRUE(underline(10, 5));
  Screen.EnableCursor(false);
  EXPECT_FALSE(underline(10, 5));
  EXPECT_FALSE(Screen.CursorVisible());
}

TEST_F(TextScreenTest, BoxDrawingLinesJoinAcrossRows) {
  Screen.Output(u"\u2502\r\n\u2502\r\n\u2500");
  // The vertical line's column is lit on every pixel row of both cells,
  // padding included; the horizontal line leaves the padding dark.
  UnifontGlyph g;
  ASSERT_TRUE(GetUnifontGlyph(0x2502, &g));
  int col = 0;
  while (col < 8 && !((g.Rows[8] >> (7 - col)) & 1)) ++col;
  ASSERT_LT(col, 8);
  for (int y = 0; y < 2 * TextScreen::kCellHeight; ++y)
    EXPECT_TRUE(Same(Fb.At(Screen.OriginX() + col, Screen.OriginY() + y), kGray)) << y;
  int row2 = Screen.OriginY() + 2 * TextScreen::kCellHeight;
  EXPECT_TRUE(Same(Fb.At(Screen.OriginX() + 3, row2), kBlack));
  EXPECT_TRUE(Same(Fb.At(Screen.OriginX() + 3, row2 + TextScreen::kCellHeight - 1), kBlack));
}

TEST_F(TextScreenTest, UnknownGlyphsAreReportedAndReplaced) {
  EXPECT_FALSE(Screen.Output(u"\uE000"));
  EXPECT_EQ(Screen.Cell(0, 0).Char, u'\uE000');
  ExpectGlyph(0, 0, u'\uFFFD', kGray, kBlack);
  EXPECT_TRUE(TextScreen::CanShow(u"ok\r\n\b\u2500\u4E2D"));
  EXPECT_FALSE(TextScreen::CanShow(u"no\uE000"));
  EXPECT_FALSE(TextScreen::CanShow(u"\x07"));
}

TEST_F(TextScreenTest, DrawingOffKeepsCellsAndRedrawsWhenBack) {
  Screen.SetDrawing(false);
  Screen.Output(u"M");
  EXPECT_EQ(Screen.Text()[0], "M");
  UnifontGlyph g;
  ASSERT_TRUE(GetUnifontGlyph(u'M', &g));
  bool any = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) any |= Lit(0, 0, x, y, kGray);
  EXPECT_FALSE(any);
  Screen.SetDrawing(true);
  ExpectGlyph(0, 0, u'M', kGray, kBlack);
}

}  // namespace
}  // namespace emu
