// Tests of the text screen's writing primitives: strings, colour escapes,
// wide glyphs, clipping, alignment, areas, boxes, frames and wrapping.
#include "engine/post/text_screen_writer.h"

#include "engine/post/testing/text_screen_test_fixture.h"

namespace {

using posttest::TextScreenTest;

// Calls the writing primitives on the screen that the TextScreenTest fixture sets up and compares
// the pending characters and attributes cell by cell. Escapes, alignments and wrapping each run a
// table of cases through one test body. The expected values rest on a screen of 100 columns and 31
// rows that starts blank in attribute 0x07, so the cell at row r and column c has index r * 100 +
// c.
class TextWriterTest : public TextScreenTest {};

TEST_F(TextWriterTest, WritesCharactersAndAttributeAtTheCell) {
  WriteStringAt(3, 2, u"abc", 0x1E);
  EXPECT_EQ(PendingRow(2, 0, 7), u"   abc ");
  EXPECT_EQ(PendingAttribute(3, 2), 0x1E);
  EXPECT_EQ(PendingAttribute(5, 2), 0x1E);
  // The text takes columns 3 to 5, so column 6 must still have the starting attribute.
  EXPECT_EQ(PendingAttribute(6, 2), 0x07);
}

TEST_F(TextWriterTest, AttributeZeroKeepsTheCellsAttributes) {
  // Differs from the starting 0x07, so that a write of either 0 or the default would show.
  gPendingScreen->Attributes[5] = 0x4F;
  WriteStringAt(5, 0, u"x", 0);
  EXPECT_EQ(PendingRow(0, 5, 1), u"x");
  EXPECT_EQ(PendingAttribute(5, 0), 0x4F);
}

TEST_F(TextWriterTest, RowOutsideTheScreenAndEmptyTextWriteNothing) {
  // Comparing a copy of the whole buffer catches a stray write in any cell, not just at the
  // positions passed.
  TEXT_SCREEN_BUFFER before = *gPendingScreen;
  WriteStringAt(0, gTextRows, u"abc", 0x07);
  WriteStringAt(gTextColumns, 0, u"abc", 0x07);
  WriteStringAt(0, 0, u"", 0x0F);
  WriteStringAt(0, 0, nullptr, 0x0F);
  EXPECT_EQ(memcmp(&before, gPendingScreen, sizeof before), 0);
}

TEST_F(TextWriterTest, TextPastTheRowContinuesAndPastTheScreenIsCut) {
  // Columns 98 and 99 take "ab"; "cd" goes on at row 1, column 0.
  WriteStringAt(98, 0, u"abcd", 0x07);
  EXPECT_EQ(PendingRow(0, 98, 2), u"ab");
  EXPECT_EQ(PendingRow(1, 0, 3), u"cd ");
  // The last cells of the screen: the rest is cut, nothing past the buffer.
  gPendingScreen->Characters[TEXT_SCREEN_MAX_CELLS - 1] = u'#';
  // Row 30 is the last one, so just two cells are left for four characters.
  WriteStringAt(98, 30, u"wxyz", 0x2F);
  EXPECT_EQ(PendingRow(30, 98, 2), u"wx");
  EXPECT_EQ(PendingAttribute(99, 30), 0x2F);
}

TEST_F(TextWriterTest, TooManyRowsForTheBufferAreClipped) {
  gTextRows = 80;  // 80 x 100 does not fit: only the rows that fit exist
  EXPECT_EQ(TextScreenRows(), 31u);
  // Row 40 is below gTextRows but not below the 31 rows that TextScreenRows allows, so nothing is
  // written.
  WriteStringAt(0, 40, u"abc", 0x07);
  WriteStringAt(99, 30, u"abc", 0x07);
  EXPECT_EQ(PendingRow(30, 99, 1), u"a");
  // The fill stops before the last usable row: row 29 is coloured and row 30 isn't.
  FillArea(0, 0, 500, 500, 0x10);
  EXPECT_EQ(PendingAttribute(0, 29), 0x10);
  EXPECT_EQ(PendingAttribute(0, 30), 0x07);
}

TEST_F(TextWriterTest, WideGlyphTakesTwoCellsAndLeavesTheSecondAlone) {
  ASSERT_EQ(IsWideGlyph(0x4E2D), 1);
  ASSERT_EQ(IsWideGlyph(u'A'), 0);
  // Sits in the second cell of the glyph; it must survive, with "b" landing at column 2.
  gPendingScreen->Characters[1] = u'#';
  WriteStringAt(0, 0, u"\x4E2D" u"b", 0x07);
  EXPECT_EQ(PendingRow(0, 0, 3), u"\x4E2D#b");
  EXPECT_EQ(TextDisplayColumns(u"\x4E2D" u"b"), 3u);
}

TEST_F(TextWriterTest, WidthMarkersAreSkipped) {
  // The literals are split because a hex escape takes in all hex digits after it, and both "a" and
  // "b" are such digits.
  WriteStringAt(0, 0, u"\xFFF0" u"a\xFFF1" u"b", 0x07);
  EXPECT_EQ(PendingRow(0, 0, 3), u"ab ");
}

struct EscapeCase {
  const char16_t* Text;
  // The attribute passed to WriteStringAt, which the escape then changes.
  UINT8 Start;
  UINT8 Expected;   // attribute of the cell of 'x'
  // The characters expected from column 0 on; they must contain an 'x', whose column the test
  // looks up.
  const char16_t* Cells;
};

class ColorEscapeTest : public TextScreenTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(ColorEscapeTest, EscapeSetsTheAttributeOfTheFollowingText) {
  const EscapeCase& c = GetParam();
  WriteStringAt(0, 0, c.Text, c.Start);
  std::u16string cells(c.Cells);
  EXPECT_EQ(PendingRow(0, 0, cells.size()), cells);
  // Searched in the expected cells and not in Text, where a recognised escape would shift the
  // position.
  size_t x = cells.find(u'x');
  ASSERT_NE(x, std::u16string::npos);
  EXPECT_EQ(PendingAttribute(x, 0), c.Expected) << "attribute of x";
}

// The shorter forms all start from 0x17: 31 swaps the foreground for 4 and gives 0x14, 1 sets the
// bright bit and gives 0x1F, and 46 sets background 3 and gives 0x37. In the last case the 'm' is
// the 12th character, so the escape itself lands in the cells.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorEscapeTest,
    ::testing::Values(
        // intensity;foreground;background by position: red (4) on blue (1), bright.
        EscapeCase{u"a\x1b[1;31;44mx", 0x07, 0x1C, u"ax"},
        // Dim green on black.
        EscapeCase{u"\x1b[0;32;40mx", 0x7F, 0x02, u"x"},
        // A background outside the table is black.
        EscapeCase{u"\x1b[1;37;99mx", 0x47, 0x0F, u"x"},
        // No numbers: nothing changes.
        EscapeCase{u"\x1b[mx", 0x1E, 0x1E, u"x"},
        // A shorter form changes what its value names.
        EscapeCase{u"\x1b[31mx", 0x17, 0x14, u"x"},
        EscapeCase{u"\x1b[1mx", 0x17, 0x1F, u"x"},
        EscapeCase{u"\x1b[46mx", 0x17, 0x37, u"x"},
        // 'm' beyond the 11th character: written as text.
        EscapeCase{u"\x1b[1;31;44;0mx", 0x07, 0x07, u"\x1b[1;31;44;0mx"}));

TEST_F(TextWriterTest, FitStringToWidthCountsDisplayColumns) {
  EXPECT_EQ(FitStringToWidth(u"abcdef", 4), 4);
  // The second glyph would need column 4, and the scan stops there although "a" alone would fit.
  EXPECT_EQ(FitStringToWidth(u"\x4E2D\x4E2D" u"a", 3), 1);
  // Ten characters of escape and the "a" make 11.
  EXPECT_EQ(FitStringToWidth(u"\x1b[1;31;40mab", 1), 11);  // the escape is free
  EXPECT_EQ(FitStringToWidth(u"ab", 0), 0);
}

struct AlignCase {
  UINTN Alignment;
  const char16_t* Text;
  UINTN Column;     // where the text starts
  // A trailing blank here also checks that the text ends where it should.
  const char16_t* Written;
};

class AlignTest : public TextScreenTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(AlignTest, PlacesTheTextInTheRange) {
  const AlignCase& c = GetParam();
  WriteStringAligned(10, 20, 4, c.Alignment, c.Text, 0x07);
  std::u16string written(c.Written);
  EXPECT_EQ(PendingRow(4, c.Column, written.size()), written);
  // Everything left of the text must be blank, which catches a start that is too early.
  EXPECT_EQ(PendingRow(4, 0, c.Column), std::u16string(c.Column, u' '));
}

// The range is 10 to 20. Right-aligned "abc" starts at 20 - 3 = 17 and centred "abcd" at 10 + (10
// - 4) / 2 = 13. The 15 letters are cut to 10, and the blank at column 20 proves it.
INSTANTIATE_TEST_SUITE_P(Table, AlignTest,
                         ::testing::Values(AlignCase{2, u"abc", 17, u"abc"}, AlignCase{0, u"abcd", 13, u"abcd"},
                                           AlignCase{1, u"abc", 10, u"abc"},
                                           AlignCase{0, u"abcdefghijklmno", 10, u"abcdefghij "}));

TEST_F(TextWriterTest, FillAreaOfTheWholeScreenLeavesTheLastRowAndColumn) {
  // The full size is cut to 99 columns and 30 rows, so the last filled cell is column 98 of row
  // 29.
  FillArea(0, 0, gTextColumns, gTextRows, 0x30);
  EXPECT_EQ(PendingAttribute(0, 0), 0x30);
  EXPECT_EQ(PendingAttribute(98, 29), 0x30);
  EXPECT_EQ(PendingAttribute(99, 0), 0x07);
  EXPECT_EQ(PendingAttribute(0, 30), 0x07);
}

TEST_F(TextWriterTest, FillAreaBlanksTheHalfOfAWideGlyphLeftOfIt) {
  // The glyph at column 4 reaches into column 5, where the area starts. FillArea looks for it in
  // the shown screen, so it is set there as well as in the pending one.
  gShownScreen->Characters[4] = 0x4E2D;
  gPendingScreen->Characters[4] = 0x4E2D;
  // Index 104 is row 1, column 4.
  gPendingScreen->Characters[104] = u'q';
  FillArea(5, 0, 3, 2, 0x20);
  EXPECT_EQ(PendingRow(0, 4, 1), u" ");
  EXPECT_EQ(PendingRow(1, 4, 1), u"q");  // no wide glyph shown there
  EXPECT_EQ(PendingAttribute(7, 1), 0x20);
  EXPECT_EQ(PendingAttribute(8, 1), 0x07);
}

TEST_F(TextWriterTest, FillAreaWithHugeSizesStaysInTheScreen) {
  // Added to the start position, these sizes would wrap around; they have to be clamped instead.
  FillArea(50, 20, ~(UINTN)0, ~(UINTN)0, 0x40);
  EXPECT_EQ(PendingAttribute(98, 29), 0x40);
  EXPECT_EQ(PendingAttribute(49, 20), 0x07);
  FillArea(~(UINTN)0, ~(UINTN)0, 5, 5, 0x50);  // nothing
  EXPECT_EQ(PendingAttribute(98, 29), 0x40);
}

TEST_F(TextWriterTest, DrawBoxDrawsLinesAndKeepsAttributes) {
  // Row 2, column 3 lies inside the box, which spans columns 2 to 6 and rows 1 to 3.
  gPendingScreen->Attributes[2 * 100 + 3] = 0x5A;
  DrawBox(2, 1, 5, 3);
  EXPECT_EQ(PendingRow(1, 2, 5), u"\x250C\x2500\x2500\x2500\x2510");
  EXPECT_EQ(PendingRow(2, 2, 5), u"\x2502   \x2502");
  EXPECT_EQ(PendingRow(3, 2, 5), u"\x2514\x2500\x2500\x2500\x2518");
  EXPECT_EQ(PendingAttribute(3, 2), 0x5A);
  // The few cells the clipped box may change are patched into this copy below, so the final
  // comparison covers all the others.
  TEXT_SCREEN_BUFFER before = *gPendingScreen;
  DrawBox(0, 0, 5, 0);
  // Only the corner, the top line up to column 99 and one cell of the left side at row 30 are on
  // the screen.
  DrawBox(95, 29, 50, 50);  // clipped
  EXPECT_EQ(PendingRow(29, 95, 1), u"\x250C");
  before.Characters[29 * 100 + 95] = 0x250C;
  for (int c = 96; c < 100; ++c) before.Characters[29 * 100 + c] = 0x2500;
  before.Characters[30 * 100 + 95] = 0x2502;
  EXPECT_EQ(memcmp(&before, gPendingScreen, sizeof before), 0);
}

TEST_F(TextWriterTest, DrawFrameWithShadowAndBorder) {
  // The frame covers columns 10 to 15 and rows 5 to 8, its shadow columns 12 to 17 and rows 6 to
  // 9.
  DrawFrame(10, 5, 6, 4, 0x1F, TRUE, TRUE);
  EXPECT_EQ(PendingAttribute(10, 5), 0x1F);
  EXPECT_EQ(PendingAttribute(15, 8), 0x1F);
  EXPECT_EQ(PendingAttribute(17, 9), 0x00);  // shadow two right, one down
  EXPECT_EQ(PendingAttribute(16, 5), 0x07);  // the shadow starts one row down
  EXPECT_EQ(PendingRow(5, 10, 6), u"\x250C\x2500\x2500\x2500\x2500\x2510");
  DrawFrame(40, 5, 4, 2, 0x2F, FALSE, FALSE);
  EXPECT_EQ(PendingRow(5, 40, 4), u"    ");
  EXPECT_EQ(PendingAttribute(41, 6), 0x2F);
}

struct WrapCase {
  const char16_t* Text;
  UINTN Width;
  // Each line ends in LF, the last one too.
  const char16_t* Expected;
  UINT16 Lines;
};

class WrapTest : public TextScreenTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, BreaksIntoLines) {
  const WrapCase& c = GetParam();
  // No case expects this value, so a count that was never stored fails, even where 0 lines are
  // expected.
  UINT16 lines = 0xBEEF;
  CHAR16* out = WrapTextToWidth(c.Text, c.Width, &lines);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::u16string(out), std::u16string(c.Expected));
  EXPECT_EQ(lines, c.Lines);
  PoolFree(out);
}

// In the long-word case the first line breaks at the blank after "x", then 12 letters make three
// lines of four. In the last case the colour set in the middle of line one is put in front of
// "efgh", which has no escape of its own.
INSTANTIATE_TEST_SUITE_P(
    Table, WrapTest,
    ::testing::Values(WrapCase{u"abc def", 5, u"abc\ndef\n", 2}, WrapCase{u"abcdefgh", 5, u"abcde\nfgh\n", 2},
                      WrapCase{u"ab cd", 5, u"ab cd\n", 1}, WrapCase{u"a\r\nb\rc\nd", 5, u"a\nb\nc\nd\n", 4},
                      WrapCase{u"one\n\ntwo", 10, u"one\n\ntwo\n", 3}, WrapCase{u"", 5, u"", 0},
                      // A word longer than the width is cut hard, as often as needed.
                      WrapCase{u"x abcdefghijkl", 4, u"x\nabcd\nefgh\nijkl\n", 4},
                      // Width 0 still moves on: one character a line.
                      WrapCase{u"abc", 0, u"a\nb\nc\n", 3},
                      // Wide glyphs take two columns each.
                      WrapCase{u"\x4E2D\x6587\x5B57", 4, u"\x4E2D\x6587\n\x5B57\n", 2},
                      WrapCase{u"\x4E2D", 1, u"\x4E2D\n", 1},
                      // The colour of a wrapped line carries on.
                      WrapCase{u"\x1b[1;31;40mred text", 4, u"\x1b[1;31;40mred\n\x1b[1;31;40mtext\n", 2},
                      WrapCase{u"ab\x1b[0;32;40mcd efgh", 4, u"ab\x1b[0;32;40mcd\n\x1b[0;32;40mefgh\n", 2}));

TEST_F(TextWriterTest, WrapRefusesMissingArguments) {
  UINT16 lines = 7;
  EXPECT_EQ(WrapTextToWidth(nullptr, 5, &lines), nullptr);
  // The count must be left alone when the call is refused.
  EXPECT_EQ(lines, 7);
  EXPECT_EQ(WrapTextToWidth(u"abc", 5, nullptr), nullptr);
}

TEST_F(TextWriterTest, WrapOfALongTextIsSizedByItsLines) {
  std::u16string text;
  // Each round adds a 10-character escape, an "a" and a blank. At width 1 every "a" fills a line
  // and its blank is dropped, the final one included, so 3000 rounds give 3000 lines.
  for (int i = 0; i < 3000; ++i) text += u"\x1b[1;3" + std::u16string(1, u'0' + i % 8) + u";40ma ";
  UINT16 lines = 0;
  CHAR16* out = WrapTextToWidth(text.c_str(), 1, &lines);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(lines, 3000);
  PoolFree(out);
}

}  // namespace
