// Measuring and breaking lines by words and by characters: widths against
// FreeType's own advances, and tables of break points whose box widths are
// the exact widths of prefixes (Latin, CJK, blanks, line feeds, surrogate
// pairs).
#include "gui/runtime/text/text_measure.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "gui/runtime/text/testing/text_test_support.h"

namespace {

using texttest::TextFixture;
using texttest::Wide;

TEST(KerningStep, RoundsTheDeltaSumDownToWholePixels) {
  struct Case {
    INT32 PrevRsb, Lsb, Want;
  } Cases[] = {{0, 0, 0}, {0, 31, 0}, {0, 32, 1}, {0, 95, 1}, {0, 96, 2}, {0, -32, 0}, {0, -33, -1},
               {40, 0, -1}, {-40, 0, 1}, {64, 64, 0}, {0, -97, -2}};
  for (const Case& C : Cases) {
    EXPECT_EQ(GfxKerningStep(C.PrevRsb, C.Lsb), C.Want) << C.PrevRsb << " " << C.Lsb;
  }
}

TEST(DecodeUtf16, ReadsSurrogatePairsAsOneCodePoint) {
  struct Case {
    std::u16string Text;
    UINT32 Want;
    UINTN Units;
  } Cases[] = {
      {u"A", 0x41, 1},
      {u"\xD83D\xDE00", 0x1F600, 2},
      {u"\xDBFF\xDFFF", 0x10FFFF, 2},
      {u"\xD83Dx", 0xD83D, 1},   // a high surrogate without its low half
      {u"\xDE00\xD83D", 0xDE00, 1},  // the halves in the wrong order
  };
  for (const Case& C : Cases) {
    UINTN Units = 0;
    EXPECT_EQ(GfxDecodeUtf16(Wide(C.Text), Wide(C.Text) + C.Text.size(), &Units), C.Want);
    EXPECT_EQ(Units, C.Units);
  }
  // The end of the text cuts a pair.
  std::u16string Pair = u"\xD83D\xDE00";
  UINTN Units = 0;
  EXPECT_EQ(GfxDecodeUtf16(Wide(Pair), Wide(Pair) + 1, &Units), 0xD83Du);
  EXPECT_EQ(Units, 1u);
}

using MeasureTextTest = TextFixture;

// The width FreeType itself gives a single character at 20 pixels: its
// advance (26.6) plus the kerning step after a delta of 0.
INT32 FreeTypeWidth(FT_Face Face, UINT32 CodePoint) {
  EXPECT_EQ(FT_Set_Char_Size(Face, 0, 20 * 64, 72, 72), 0);
  EXPECT_EQ(FT_Load_Char(Face, CodePoint, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT), 0);
  int64_t Fixed = static_cast<int64_t>(Face->glyph->advance.x) * 1024 +
                  static_cast<int64_t>(GfxKerningStep(0, static_cast<INT32>(Face->glyph->lsb_delta))) * 65536;
  return static_cast<INT32>(Fixed / 65536);
}

TEST_F(MeasureTextTest, SingleCharactersMatchTheFontsAdvances) {
  for (char16_t C : std::u16string(u"AMWiljf .,@")) {
    INT32 Want = FreeTypeWidth(Paint.Typeface()->Face(), C);
    EXPECT_EQ(Measure(std::u16string(1, C)), Want) << static_cast<int>(C);
  }
  EXPECT_GT(Measure(u"M"), 10);
  EXPECT_LT(Measure(u"M"), 24);
}

TEST_F(MeasureTextTest, RunsSumTheFixedPointWidthsAndTruncateOnce) {
  std::u16string Text = u"iiiiiiiiiiiiiiiiiiii";
  EXPECT_EQ(Measure(Text), static_cast<INT32>(Width16(Text, Paint) / 65536));
  // Twenty narrow letters: within one pixel per kerning step of twenty
  // single letters.
  INT32 One = Measure(u"i");
  EXPECT_NEAR(Measure(Text), 20 * One, 20);
  EXPECT_GE(Measure(u"Wide text"), Measure(u"Wide tex"));
  EXPECT_EQ(Measure(u""), 0);
  const CHAR16* Null = nullptr;
  EXPECT_EQ(MeasureText(Null, Null, &Paint), 0);
  GfxTextPaint NoFace;
  EXPECT_EQ(Measure(u"text", &NoFace), 0);
}

TEST_F(MeasureTextTest, DoublingTheSizeDoublesTheWidth) {
  std::u16string Text = u"The quick brown fox jumps over the lazy dog";
  INT32 Small = Measure(Text);
  GfxTextPaint Large(Paint);
  Large.SetTextSize(40);
  EXPECT_NEAR(Measure(Text, &Large), 2 * Small, Small / 20 + 2);
}

TEST_F(MeasureTextTest, ASurrogatePairMeasuresAsOneGlyph) {
  // Neither font maps the emoji; the pair is one missing glyph, as a single
  // unmapped private-use character is.
  EXPECT_EQ(Measure(u"\xD83D\xDE00"), Measure(u"\xE000"));
  EXPECT_LT(Measure(u"\xD83D\xDE00"), Measure(u"\xE000\xE000"));
}

// A box width that is the exact 16.16 width of Prefix (plus Extra units of
// 1/65536 pixel).
struct BreakCase {
  const char* Name;
  std::u16string Text;
  std::u16string Prefix;
  int Extra;
  bool Cjk;
  UINTN Want;
};

class BreakTextTest : public TextFixture {
 protected:
  // Runs every case through Break (BreakTextWords or BreakTextChars).
  void RunCases(const BreakCase* Cases, size_t Count,
                UINTN (*Break)(const CHAR16*, const CHAR16*, const GfxTextPaint*, float)) {
    for (size_t I = 0; I < Count; I++) {
      const BreakCase& C = Cases[I];
      if (C.Cjk && CjkPaint.Typeface() == nullptr && !UseCjk()) {
        GTEST_SKIP() << "fonts-droid-fallback is not installed";
      }
      const GfxTextPaint& Which = C.Cjk ? CjkPaint : Paint;
      float Box = static_cast<float>(Width16(C.Prefix, Which) + C.Extra) / 65536.0f;
      EXPECT_EQ(Break(Wide(C.Text), Wide(C.Text) + C.Text.size(), &Which, Box), C.Want) << C.Name;
    }
  }
};

TEST_F(BreakTextTest, BreaksAtWords) {
  const BreakCase Cases[] = {
      {"overflow inside the second word", u"hello world", u"hello wo", 0, false, 6},
      {"the first word fills the box", u"hello world", u"hello", 0, false, 6},
      {"a run of spaces stays on the line", u"hello   world", u"hello ", 0, false, 8},
      {"one long word breaks at the overflow", u"abcdefgh", u"abc", 0, false, 3},
      {"a box narrower than a character", u"abcdefgh", u"", 0, false, 1},
      {"a line feed first", u"\nabc", u"abcdefgh", 0, false, 1},
      {"a line feed ends the line", u"ab\ncd", u"abcdefgh", 0, false, 3},
      {"the whole text fits", u"ab cd", u"ab cd", 0, false, 5},
      {"a terminator ends the line", std::u16string(u"ab\0cd", 5), u"abcdefgh", 0, false, 3},
      {"a tab is a blank", u"one\ttwo", u"one", 0, false, 4},
      {"a surrogate pair before the overflow", u"a\xD83D\xDE00" u"b", u"a", 0, false, 1},
      {"a surrogate pair kept whole", u"\xD83D\xDE00" u"bc", u"", 0, false, 2},
      {"a surrogate pair fits, the next letter not", u"a\xD83D\xDE00" u"b", u"a\xD83D\xDE00", 0, false, 3},
      {"between ideographs", u"日本語のテキスト", u"日本語", 0, true, 3},
      {"ideographs after a word", u"CJK 日本語", u"CJK 日", 0, true, 4},
  };
  RunCases(Cases, sizeof(Cases) / sizeof(Cases[0]), BreakTextWords);
}

TEST_F(BreakTextTest, BreaksAtCharacters) {
  const BreakCase Cases[] = {
      {"the character that reaches the width is in", u"abcdef", u"abc", 0, false, 3},
      {"the character that passes it is in", u"abcdef", u"ab", 1, false, 3},
      {"the whole text fits", u"abcdef", u"abcdefg", 0, false, 6},
      {"spaces are characters", u"ab cd", u"ab ", 0, false, 3},
      {"a zero width still takes one character", u"abc", u"", 0, false, 1},
      {"a surrogate pair is never split", u"\xD83D\xDE00" u"abc", u"", 0, false, 2},
      {"ideographs", u"日本語テキスト", u"日本", 0, true, 2},
  };
  RunCases(Cases, sizeof(Cases) / sizeof(Cases[0]), BreakTextChars);
}

TEST_F(BreakTextTest, EmptyRangesBreakNothing) {
  std::u16string Text = u"abc";
  EXPECT_EQ(BreakTextWords(Wide(Text), Wide(Text), &Paint, 100), 0u);
  EXPECT_EQ(BreakTextChars(Wide(Text), Wide(Text), &Paint, 100), 0u);
  EXPECT_EQ(BreakTextWords(nullptr, nullptr, &Paint, 100), 0u);
}

TEST_F(BreakTextTest, TheLineFeedScanStopsAtTheEndOfTheText) {
  // The buffer holds a line feed just past the range: the break must not
  // see it (ASan reports a read beyond the heap copy otherwise).
  std::unique_ptr<CHAR16[]> Heap(new CHAR16[3]{u'a', u'b', u'c'});
  EXPECT_EQ(BreakTextWords(Heap.get(), Heap.get() + 3, &Paint, 1000), 3u);
  std::u16string Text = u"ab\ncd";
  EXPECT_EQ(BreakTextWords(Wide(Text), Wide(Text) + 2, &Paint, 1000), 2u);
}

}  // namespace
