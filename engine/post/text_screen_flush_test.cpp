// Tests of the flush of the pending text screen: what reaches the console,
// how few calls it takes, the bottom-right cell, clearing, save and restore.
#include "engine/post/text_screen_flush.h"

#include "engine/post/testing/text_screen_test_fixture.h"
#include "engine/post/text_screen_writer.h"

namespace {

using posttest::gCalls;
using posttest::TextScreenTest;

// Checks the flush by its effects: the text on the emulated console, the calls and cursor moves
// the fixture counts, and the state of the buffers and the dirty range. Most tests call FlushAll
// first, so that console and shown buffer agree and only the test's own change is counted, then
// draw, mark rows and flush. Some write the globals or a buffer directly to set up cases the
// drawing routines would not give. The later tests cover the cell-by-cell writer, clearing,
// saving, restoring and single-cell writes.
class FlushTest : public TextScreenTest {
 protected:
  // Brings the console in line with a blank pending screen.
  void FlushAll() {
    MarkTextRowsDirty(0, gTextRows - 1);
    FlushScreenBuffer();
    ResetCalls();
  }
};

TEST_F(FlushTest, WritesDirtyRowsToTheConsoleAndClearsTheRange) {
  FlushAll();
  WriteStringAt(2, 3, u"hello", 0x07);
  // Rows are marked by hand because WriteStringAt leaves the range alone, which
  // NothingWithoutConsoleOrDirtyRows also relies on.
  MarkTextRowsDirty(3, 3);
  FlushScreenBuffer();
  EXPECT_EQ(Screen()[3], "  hello");
  EXPECT_EQ(gDirtyFirstRow, TEXT_SCREEN_NO_DIRTY_ROW);
  EXPECT_EQ(gDirtyLastRow, TEXT_SCREEN_NO_DIRTY_ROW);
  EXPECT_EQ(gShownScreen->Characters[3 * 100 + 2], u'h');
}

TEST_F(FlushTest, OnlyChangedRowsAreSent) {
  FlushAll();
  WriteStringAt(0, 5, u"five", 0x07);
  WriteStringAt(0, 9, u"nine", 0x07);
  // Marks 21 rows of which two changed, so the row comparison has to hold back the other 19.
  MarkTextRowsDirty(0, 20);
  FlushScreenBuffer();
  // Two rows changed: one cursor move and one string each.
  EXPECT_EQ(gCalls.OutputString, 2);
  // Both texts start at column 0, where FlushRow has already put the cursor, so OutputRun adds no
  // second move.
  ASSERT_EQ(gCalls.Positions.size(), 2u);
  EXPECT_EQ(gCalls.Positions[0], std::make_pair((UINTN)0, (UINTN)5));
  EXPECT_EQ(gCalls.Positions[1], std::make_pair((UINTN)0, (UINTN)9));
  EXPECT_EQ(Screen()[9], "nine");
  ResetCalls();
  MarkTextRowsDirty(0, 20);
  FlushScreenBuffer();  // nothing changed since
  EXPECT_EQ(gCalls.OutputString, 0);
}

TEST_F(FlushTest, RunsOfOneAttributeAreOneStringEach) {
  FlushAll();
  WriteStringAt(0, 2, u"aaa", 0x1F);
  WriteStringAt(3, 2, u"bbb", 0x2F);
  MarkTextRowsDirty(2, 2);
  FlushScreenBuffer();
  // The unchanged blanks after them are not sent again.
  ASSERT_EQ(gCalls.Strings.size(), 2u);
  EXPECT_EQ(gCalls.Strings[0], u"aaa");
  EXPECT_EQ(gCalls.Strings[1], u"bbb");
  // The blanks from column 6 on form a third run, but its 94 cells equal the shown ones, so
  // TrimRun drops it before an attribute is set.
  EXPECT_EQ(gCalls.SetAttribute, 2);
  EXPECT_EQ(Screen()[2], "aaabbb");
}

TEST_F(FlushTest, LongUnchangedStretchesAreTrimmed) {
  FlushAll();
  WriteStringAt(40, 7, u"Z", 0x07);
  MarkTextRowsDirty(7, 7);
  FlushScreenBuffer();
  ASSERT_EQ(gCalls.Strings.size(), 1u);
  EXPECT_EQ(gCalls.Strings[0], u"Z");  // the blanks around it were not resent
  // The last move counts here: FlushRow goes to column 0 first, then OutputRun to column 40.
  EXPECT_EQ(gCalls.Positions.back(), std::make_pair((UINTN)40, (UINTN)7));
  EXPECT_EQ(Screen()[7], std::string(40, ' ') + "Z");
  // A change within the first ten cells keeps the run's start.
  ResetCalls();
  WriteStringAt(5, 7, u"Y", 0x07);
  MarkTextRowsDirty(7, 7);
  FlushScreenBuffer();
  ASSERT_EQ(gCalls.Strings.size(), 1u);
  // The change at column 5 is within the threshold of 10, so five blanks go out with it; the end
  // is cut from 100 to 6.
  EXPECT_EQ(gCalls.Strings[0], u"     Y");
}

TEST_F(FlushTest, TheBottomRightCellIsNeverWritten) {
  FlushAll();
  // Fills all 100 cells directly, so that the cell at column 99 surely holds a character the flush
  // must leave out.
  for (UINTN c = 0; c < gTextColumns; ++c) gPendingScreen->Characters[30 * 100 + c] = u'#';
  MarkTextRowsDirty(30, 30);
  FlushScreenBuffer();
  EXPECT_EQ(Screen()[30], std::string(99, '#'));
  std::u16string sent;
  for (auto& s : gCalls.Strings) sent += s;
  // Counts what was sent as well as what is shown, so a hundredth character would be noticed even
  // if the screen did not show it.
  EXPECT_EQ(sent.size(), 99u);
}

TEST_F(FlushTest, WideGlyphsAreOneCharacterForTwoCells) {
  FlushAll();
  WriteStringAt(0, 1, u"\x4E2D" u"ab", 0x07);
  MarkTextRowsDirty(1, 1);
  FlushScreenBuffer();
  ASSERT_EQ(gCalls.Strings.size(), 1u);
  // Three characters cover four cells: the wide glyph takes cells 0 and 1, and the letters cells 2
  // and 3.
  EXPECT_EQ(gCalls.Strings[0].substr(0, 3), u"\x4E2D" u"ab");
  EXPECT_EQ(Screen()[1], "\xE4\xB8\xAD" "ab");
}

TEST_F(FlushTest, NothingWithoutConsoleOrDirtyRows) {
  WriteStringAt(0, 0, u"x", 0x07);
  FlushScreenBuffer();  // no dirty rows
  EXPECT_EQ(gCalls.OutputString, 0);
  MarkTextRowsDirty(40, 50);  // not on the screen
  FlushScreenBuffer();
  EXPECT_EQ(gCalls.OutputString, 0);
  // The flush returned early for rows 40 to 50 and left the range set, so it is emptied by hand
  // before the next case.
  gDirtyFirstRow = gDirtyLastRow = TEXT_SCREEN_NO_DIRTY_ROW;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P.st()->ConOut;
  P.st()->ConOut = nullptr;
  MarkTextRowsDirty(0, 0);
  FlushScreenBuffer();
  // Put back so that TearDown can find the console and unhook it.
  P.st()->ConOut = out;
  EXPECT_EQ(gCalls.OutputString, 0);
  // Still the 0 of the fresh allocation, although the pending cell holds x.
  EXPECT_EQ(gShownScreen->Characters[0], 0);  // the shown buffer did not change
}

TEST_F(FlushTest, ReversedAndOverlongRangesAreOrderedAndLimited) {
  FlushAll();
  WriteStringAt(0, 29, u"end", 0x07);
  WriteStringAt(0, 27, u"mid", 0x07);
  // Set directly, since MarkTextRowsDirty would put the two in order. The flush swaps them and
  // cuts 200 to row 30, so rows 27 and 29 are both covered.
  gDirtyFirstRow = 200;
  gDirtyLastRow = 27;
  FlushScreenBuffer();
  EXPECT_EQ(Screen()[27], "mid");
  EXPECT_EQ(Screen()[29], "end");
}

TEST_F(FlushTest, CellByCellWriterSendsEveryCell) {
  WriteStringAt(0, 3, u"ab", 0x1E);
  WriteRowsDirect(3, 3);
  // Nothing is compared or trimmed here, and row 3 is not the last one, so all 100 cells go out.
  // The attribute is set at column 0 and again at column 2, where the blanks begin.
  EXPECT_EQ(gCalls.OutputString, 100);
  EXPECT_EQ(gCalls.SetCursorPosition, 1);
  EXPECT_EQ(gCalls.SetAttribute, 2);
  EXPECT_EQ(Screen()[3], "ab");
}

TEST_F(FlushTest, ClearScreenClearsBufferAndConsoleAndMarksEveryRow) {
  WriteStringAt(0, 0, u"x", 0x4F);
  ClearScreen(0);
  EXPECT_EQ(PendingRow(0, 0, 1), u" ");
  // The 0 passed to ClearScreen has no effect on the cells.
  EXPECT_EQ(PendingAttribute(0, 0), 0x07);
  EXPECT_EQ(gDirtyFirstRow, 0u);
  EXPECT_EQ(gDirtyLastRow, 30u);
}

TEST_F(FlushTest, SaveAndRestoreBringTheScreenBack) {
  WriteStringAt(0, 4, u"before", 0x07);
  // Puts the text on the console before the save, as it would be when a popup opens.
  FlushAll();
  TEXT_SCREEN_BUFFER* saved = SaveScreenBuffer();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Tag, TEXT_SCREEN_TAG_SAVED);
  FillArea(0, 2, 40, 5, 0x1F);
  WriteStringAt(0, 4, u"popup", 0x1F);
  MarkTextRowsDirty(2, 6);
  FlushScreenBuffer();
  EXPECT_EQ(Screen()[4].substr(0, 5), "popup");
  // Frees the copy, so saved must not be used from here on.
  RestoreScreenBuffer(saved);
  EXPECT_EQ(Screen()[4], "before");
  EXPECT_EQ(gPendingScreen->Tag, TEXT_SCREEN_TAG_ACTIVE);
  EXPECT_EQ(PendingAttribute(0, 4), 0x07);
}

TEST_F(FlushTest, RestoreIgnoresACopyWithoutTheSavedTag) {
  TEXT_SCREEN_BUFFER* fake = (TEXT_SCREEN_BUFFER*)PoolAllocZeroed(sizeof(TEXT_SCREEN_BUFFER));
  ASSERT_NE(fake, nullptr);
  fake->Tag = TEXT_SCREEN_TAG_ACTIVE;
  WriteStringAt(0, 0, u"keep", 0x07);
  RestoreScreenBuffer(fake);
  EXPECT_EQ(PendingRow(0, 0, 4), u"keep");
  RestoreScreenBuffer(nullptr);
  // The restore refused this copy because of its tag and did not free it, so the test still owns
  // it.
  PoolFree(fake);
}

TEST_F(FlushTest, PutScreenCellUsesBrightWhiteAndChecksTheIndex) {
  // Index 205 is row 2, column 5 at 100 columns.
  PutScreenCell(u'Q', 205);
  EXPECT_EQ(PendingRow(2, 5, 1), u"Q");
  EXPECT_EQ(PendingAttribute(5, 2), 0x0F);
  TEXT_SCREEN_BUFFER before = *gPendingScreen;
  PutScreenCell(u'Q', TEXT_SCREEN_MAX_CELLS);
  // Together with the line above this tries the first index past the end and the largest one there
  // is; comparing the whole buffer shows a stray write in any cell.
  PutScreenCell(u'Q', ~(UINTN)0);
  EXPECT_EQ(memcmp(&before, gPendingScreen, sizeof before), 0);
}

}  // namespace
