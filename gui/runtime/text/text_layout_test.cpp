// Laying out and drawing text blocks into a bitmap: line records and the
// 50-line limit, heights, vertical alignment, colour escapes (never drawn,
// the code taken at the second semicolon), the caret, and texts that are
// never changed by drawing.
#include "gui/runtime/text/text_layout.h"

#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/text/testing/text_test_support.h"

namespace {

using texttest::TextFixture;
using texttest::Wide;

class TextLayoutTest : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    InitTextLayout(&Layout);
    Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, 400, 300);
    ASSERT_NE(Bitmap, nullptr);
    Canvas = GfxCanvas::Create(Bitmap);
    ASSERT_NE(Canvas, nullptr);
  }
  void TearDown() override {
    FreeTextLayout(&Layout);
    delete Canvas;
    delete Bitmap;
    TextFixture::TearDown();
  }
  // Sets the text and draws it into a cleared bitmap.
  void Draw(const std::u16string& Text, float W = 380, float H = 280) {
    Bitmap->Erase(kGfxColorWhite);
    Layout.Bounds = GfxRect::MakeXywh(10, 10, W, H);
    ASSERT_EQ(SetLayoutText(&Layout, Wide(Text), Text.size(), &Paint), EFI_SUCCESS);
    ASSERT_EQ(DrawLayout(&Layout, Canvas, Layout.PlainText, Layout.PlainLength, &Paint), EFI_SUCCESS);
  }
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> Out;
    for (INT32 Y = 0; Y < Bitmap->Height(); Y++)
      for (INT32 X = 0; X < Bitmap->Width(); X++) Out.push_back(Bitmap->GetPixel(X, Y));
    return Out;
  }
  // Pixels of exactly Colour (opaque).
  size_t Count(GfxColor Colour) const {
    size_t N = 0;
    for (uint32_t P : Pixels()) N += P == GfxPremultiply(Colour);
    return N;
  }
  float LineHeight() const { return Paint.TextSize() * Layout.LineSpacingMul + Layout.LineSpacingAdd; }

  TEXT_LAYOUT Layout;
  GfxBitmap* Bitmap = nullptr;
  GfxCanvas* Canvas = nullptr;
};

TEST_F(TextLayoutTest, SetLayoutTextStripsEscapesIntoAnOwnedCopy) {
  std::u16string Text = u"\x1b[0;31;40mred \\x1b[1;32;40mgreen";
  ASSERT_EQ(SetLayoutText(&Layout, Wide(Text), Text.size(), &Paint), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Layout.PlainText, Layout.PlainLength), u"red green");
  EXPECT_EQ(Layout.SourceText, Wide(Text));
  EXPECT_EQ(Layout.SourceLength, Text.size());
  EXPECT_EQ(Layout.Paint, &Paint);
  // Only the given length is read, and an empty text leaves no copy.
  ASSERT_EQ(SetLayoutText(&Layout, Wide(Text), 13, &Paint), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Layout.PlainText, Layout.PlainLength), u"red");
  ASSERT_EQ(SetLayoutText(&Layout, nullptr, 5, &Paint), EFI_SUCCESS);
  EXPECT_EQ(Layout.PlainText, nullptr);
  EXPECT_EQ(Layout.PlainLength, 0u);
  EXPECT_EQ(SetLayoutText(nullptr, Wide(Text), 3, &Paint), EFI_INVALID_PARAMETER);
}

TEST_F(TextLayoutTest, RecordsLinesWithoutTheirClosingSpaceOrLineFeed) {
  float W = static_cast<float>(Measure(u"hello world") + 2);
  Draw(u"hello world again\nend", W);
  ASSERT_EQ(Layout.LineCount, 2);
  EXPECT_EQ(Layout.LineStarts[0], 0u);
  EXPECT_EQ(Layout.LineEnds[0], 11u) << "the space that more text follows is left out";
  EXPECT_EQ(Layout.LineStarts[1], 12u);
  EXPECT_EQ(Layout.LineEnds[1], 17u) << "the line feed is left out";
  EXPECT_EQ(Layout.LineStarts[2], 18u);
  EXPECT_EQ(Layout.LineEnds[2], 21u);
  EXPECT_FLOAT_EQ(Layout.LineY[1] - Layout.LineY[0], static_cast<float>(static_cast<INT32>(LineHeight())));
  GfxFontMetrics M;
  Paint.GetFontMetrics(&M);
  EXPECT_EQ(Layout.LineY[0], static_cast<float>(static_cast<INT32>(10 - M.Ascent)));
}

TEST_F(TextLayoutTest, NeverLaysOutAFiftyFirstLine) {
  std::u16string Text;
  for (int I = 0; I < 60; I++) Text += u"x\n";
  Layout.LineSpacingAdd = -18;  // 2-pixel lines: all 60 would fit the box
  Draw(Text, 380, 280);
  EXPECT_EQ(Layout.LineCount, kTextLayoutMaxLines - 1);
  EXPECT_EQ(Layout.LineStarts[kTextLayoutMaxLines - 1], 2 * (kTextLayoutMaxLines - 1));
  EXPECT_FLOAT_EQ(MeasureLayoutHeight(&Layout), static_cast<float>(kTextLayoutMaxLines) * LineHeight());
  // Forty-nine lines and a closing line feed: the empty 50th is recorded.
  Text.clear();
  for (int I = 0; I < 49; I++) Text += u"x\n";
  Draw(Text, 380, 280);
  EXPECT_EQ(Layout.LineCount, kTextLayoutMaxLines - 1);
  EXPECT_EQ(Layout.LineStarts[49], 98u);
  EXPECT_EQ(Layout.LineEnds[49], 98u);
  // Fifty and a closing line feed: no room for the empty one.
  Text += u"x\n";
  Draw(Text, 380, 280);
  EXPECT_EQ(Layout.LineCount, kTextLayoutMaxLines - 1);
  EXPECT_EQ(Layout.LineStarts[49], 98u);
  EXPECT_EQ(Layout.LineEnds[49], 99u);
}

TEST_F(TextLayoutTest, StopsAtTheBottomOfTheBox) {
  std::u16string Text;
  for (int I = 0; I < 20; I++) Text += u"line\n";
  Draw(Text, 380, 60);  // about two lines of 24 pixels
  EXPECT_GE(Layout.LineCount, 1);
  EXPECT_LE(Layout.LineCount, 2);
}

TEST_F(TextLayoutTest, HeightCountsTheLinesOfTheWrapMode) {
  std::u16string Text = u"aaaa bbbb cccc";
  float W = static_cast<float>(Measure(u"aaaa bbbb") + 1);
  Layout.Bounds = GfxRect::MakeXywh(0, 0, W, 100);
  ASSERT_EQ(SetLayoutText(&Layout, Wide(Text), Text.size(), &Paint), EFI_SUCCESS);
  EXPECT_FLOAT_EQ(MeasureLayoutHeight(&Layout), 2 * LineHeight());
  Layout.WrapMode = kTextWrapChars;
  EXPECT_FLOAT_EQ(MeasureLayoutHeight(&Layout), 2 * LineHeight()) << "cut after 'aaaa bbbb '";
  Layout.Bounds.Right = Layout.Bounds.Left;
  EXPECT_EQ(MeasureLayoutHeight(&Layout), 0.0f);
}

TEST_F(TextLayoutTest, AlignsTheBlockVertically) {
  GfxFontMetrics M;
  Paint.GetFontMetrics(&M);
  float T = LineHeight();
  struct Case {
    UINT8 VAlign;
    float Offset;
  } Cases[] = {{kTextVAlignTop, 0}, {kTextVAlignCentre, (200 - 2 * T) / 2}, {kTextVAlignBottom, 200 - 2 * T}};
  for (const Case& C : Cases) {
    Layout.VAlign = C.VAlign;
    Draw(u"first\nsecond", 380, 200);
    EXPECT_EQ(Layout.LineY[0], static_cast<float>(static_cast<INT32>(10 + C.Offset - M.Ascent))) << int(C.VAlign);
  }
}

TEST_F(TextLayoutTest, OneLineModesStopAfterTheFirstLine) {
  float W = static_cast<float>(Measure(u"first") + 1);
  Layout.WrapMode = kTextWrapOneLineWords;
  Draw(u"first second third", W);
  EXPECT_EQ(Layout.LineCount, 0);
  EXPECT_EQ(Layout.LineEnds[0], 5u);
}

TEST_F(TextLayoutTest, ColourEscapesTakeTheCodeAtTheSecondSemicolon) {
  Paint.Paint().SetAntiAlias(FALSE);
  struct Case {
    std::u16string Text;
    GfxColor Want;
  } Cases[] = {
      {u"\x1b[0;31;40mHHH", 0xFFFF0037},
      {u"\\x1b[1;33;40mHHH", 0xFFFFF100},
      {u"\x1b[0;45;1mHHH", 0xFFFFFFFF},
      {u"\x1b[0;99;0mHHH", 0xFF000000},  // unknown code: the first colour
      {u"\x1b[31mHHH", 0xFF102030},      // one number: unchanged
      {u"\x1b[1;31mHHH", 0xFF102030},    // two numbers: unchanged
      {u"\x1b[mHHH", 0xFF102030},
  };
  Paint.SetColor(0xFF102030);
  for (const Case& C : Cases) {
    Draw(C.Text);
    std::vector<uint32_t> Escaped = Pixels();
    // The same letters without the escape, in the expected colour.
    GfxTextPaint Plain(Paint);
    Plain.SetColor(C.Want);
    std::swap(Plain, Paint);
    Draw(u"HHH");
    std::swap(Plain, Paint);
    EXPECT_TRUE(Escaped == Pixels()) << "escape never drawn, colour " << std::hex << C.Want;
    EXPECT_GT(Count(C.Want), 50u);
  }
}

TEST_F(TextLayoutTest, AnEscapeRecoloursOnlyWhatFollowsIt) {
  Paint.Paint().SetAntiAlias(FALSE);
  Draw(u"HH\x1b[0;32;40mHH");
  size_t Green = Count(0xFF178918);
  size_t Black = Count(0xFF000000);
  EXPECT_GT(Green, 50u);
  EXPECT_NEAR(static_cast<double>(Green), static_cast<double>(Black), Black / 10.0 + 4);
}

TEST_F(TextLayoutTest, DrawsTheCaretAtItsIndex) {
  Paint.Paint().SetAntiAlias(FALSE);
  Layout.CaretVisible = TRUE;
  Layout.CaretIndex = 2;
  std::u16string Text = u"abcd";
  Draw(Text);
  std::vector<uint32_t> WithCaret = Pixels();
  INT32 X = 10 + Measure(u"ab");
  INT32 Y = static_cast<INT32>(Layout.LineY[0]);
  Layout.CaretVisible = FALSE;
  Draw(Text);
  std::vector<uint32_t> Without = Pixels();
  // The caret is all that changes: a column of 16 pixels up from the
  // baseline, between the letters.
  int Changed = 0, OnColumn = 0;
  for (INT32 Py = 0; Py < Bitmap->Height(); Py++) {
    for (INT32 Px = 0; Px < Bitmap->Width(); Px++) {
      size_t I = static_cast<size_t>(Py) * Bitmap->Width() + Px;
      if (WithCaret[I] == Without[I]) continue;
      Changed++;
      OnColumn += Px == X && Py <= Y && Py >= Y - 16;
    }
  }
  EXPECT_GT(Changed, 10);
  EXPECT_EQ(OnColumn, Changed);
}

TEST_F(TextLayoutTest, ACaretAfterAClosingLineFeedStartsTheNextLine) {
  Paint.Paint().SetAntiAlias(FALSE);
  Layout.CaretVisible = TRUE;
  Layout.CaretIndex = 3;
  Draw(u"ab\n");
  ASSERT_EQ(Layout.LineCount, 1);
  INT32 NextY = static_cast<INT32>(Layout.LineY[1]);
  EXPECT_EQ(Bitmap->GetColor(10, NextY - 8), 0xFF000000u) << "at the left edge, one line down";
  EXPECT_EQ(Bitmap->GetColor(10, static_cast<INT32>(Layout.LineY[0]) - 25), 0xFFFFFFFFu);
}

TEST_F(TextLayoutTest, DrawingLeavesTheTextAsItWas) {
  std::u16string Text = u"tab\there\rand\nmore\n";
  std::u16string Copy = Text;
  Layout.Bounds = GfxRect::MakeXywh(0, 0, 300, 200);
  ASSERT_EQ(DrawLayout(&Layout, Canvas, Wide(Text), Text.size(), &Paint), EFI_SUCCESS);
  EXPECT_EQ(Text, Copy);
  EXPECT_EQ(Layout.LineCount, 2);
}

TEST_F(TextLayoutTest, RefusesMissingArgumentsAndDrawsNothingWithoutRoom) {
  std::u16string Text = u"abc";
  EXPECT_EQ(DrawLayout(nullptr, Canvas, Wide(Text), 3, &Paint), EFI_INVALID_PARAMETER);
  EXPECT_EQ(DrawLayout(&Layout, nullptr, Wide(Text), 3, &Paint), EFI_INVALID_PARAMETER);
  EXPECT_EQ(DrawLayout(&Layout, Canvas, nullptr, 3, &Paint), EFI_INVALID_PARAMETER);
  Bitmap->Erase(kGfxColorWhite);
  Layout.Bounds = GfxRect::MakeXywh(10, 10, 0, 100);
  EXPECT_EQ(DrawLayout(&Layout, Canvas, Wide(Text), 3, &Paint), EFI_SUCCESS);
  EXPECT_EQ(Count(kGfxColorWhite), 400u * 300u);
}

TEST_F(TextLayoutTest, SurrogatePairsAreDrawnWhole) {
  // No font here maps the emoji: the pair draws one missing-glyph box, as
  // one unmapped private-use character does; split, it would draw two.
  Paint.Paint().SetAntiAlias(FALSE);
  Draw(u"\xD83D\xDE00");
  std::vector<uint32_t> Pair = Pixels();
  Draw(u"\xE000");
  EXPECT_TRUE(Pair == Pixels());
  Draw(u"\xE000\xE000");
  EXPECT_FALSE(Pair == Pixels());
  // Broken at characters in a box of one glyph, the pair is one line.
  Layout.WrapMode = kTextWrapChars;
  Draw(u"a\xD83D\xDE00" u"b", 1);
  EXPECT_EQ(Layout.LineCount, 2) << "a, the pair, b";
}

}  // namespace

namespace {

// Texts cut in the middle of a character or an escape, in every wrap mode
// and with the caret at their end, draw within their bounds.
TEST_F(TextLayoutTest, TextsCutMidCharacterOrMidEscapeDrawWithinBounds) {
  const std::u16string Texts[] = {
      u"ab\xD83D",          u"\xD83D",       u"\xDE00\xD83D", u"ab\x1b[",     u"ab\x1b[0;31", u"\x1b[0;31;40",
      u"ab\\x1b[0;3",       u"ab\\x1b",      u"\x1b",         u"a\n",         u"\n\xD83D",    u"\t\r\n\x1b[0;3",
      u"wide words wrapping here and there and then more words \xD83D",
  };
  for (UINT8 Mode : {kTextWrapWords, kTextWrapChars, kTextWrapOneLineWords, kTextWrapOneLineChars}) {
    for (const std::u16string& Text : Texts) {
      Layout.WrapMode = Mode;
      Layout.CaretVisible = TRUE;
      Layout.CaretIndex = Text.size();
      Draw(Text, 60, 280);
      EXPECT_LE(Layout.PlainLength, Text.size());
      EXPECT_GE(MeasureLayoutHeight(&Layout), 0.0f);
    }
  }
}

}  // namespace
