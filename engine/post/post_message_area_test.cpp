// Tests of the POST message area: writing in area and cursor mode, pieces
// at CR and LF, cutting at the limit, scrolling, placing and reflowing.
#include "engine/post/post_message_area.h"

#include "engine/post/testing/text_screen_test_fixture.h"
#include "engine/post/text_screen_writer.h"

namespace {

using posttest::TextScreenTest;

// Calls the message area's functions directly on an emulated screen of 100 columns and 31 rows.
// Tests set the bounds and the cursor through the globals, write, and then compare the pending
// buffer, the cursor and, once the area is placed, the console. Text on the console before placing
// would be an error, so the buffer and the console are checked separately.
class MessageAreaTest : public TextScreenTest {};

TEST_F(MessageAreaTest, AreaModeWritesLinesAndMovesTheCursorDown) {
  EXPECT_EQ(PostMessageWrite(u"first\nsecond", TRUE), EFI_SUCCESS);
  EXPECT_EQ(PendingRow(0, 0, 6), u"first ");
  EXPECT_EQ(PendingRow(1, 0, 6), u"second");
  EXPECT_EQ(gPostCursorColumn, 0u);
  EXPECT_EQ(gPostCursorRow, 2u);
  // The second call goes on at row 2, where the first one left the cursor.
  PostMessageWrite(u"third", TRUE);
  EXPECT_EQ(PendingRow(2, 0, 5), u"third");
  EXPECT_EQ(gPostCursorRow, 3u);
}

TEST_F(MessageAreaTest, MessagesBeforeTheAreaIsPlacedAreNotFlushed) {
  PostMessageWrite(u"early", TRUE);
  EXPECT_EQ(posttest::gCalls.OutputString, 0);
  // The rows are not even marked dirty, so a later flush would not send them by accident.
  EXPECT_EQ(gDirtyFirstRow, TEXT_SCREEN_NO_DIRTY_ROW);
}

TEST_F(MessageAreaTest, LoneCarriageReturnGoesBackOnTheSameRow) {
  // The lone CR goes back to column 0, where XY replaces ab and leaves cdef. CR LF counts as one
  // line end, so "next" is on row 1 and not on row 2.
  PostMessageWrite(u"abcdef\rXY\r\nnext", TRUE);
  EXPECT_EQ(PendingRow(0, 0, 6), u"XYcdef");
  EXPECT_EQ(PendingRow(1, 0, 4), u"next");
}

TEST_F(MessageAreaTest, APieceWiderThanTheAreaIsCutAndContinues) {
  // The limit is exclusive, so columns 0 to 9 take ten characters and column 10 stays blank. The
  // remaining six go on row 1.
  gMsgRight = 10;
  PostMessageWrite(u"0123456789abcdef", TRUE);
  EXPECT_EQ(PendingRow(0, 0, 11), u"0123456789 ");
  EXPECT_EQ(PendingRow(1, 0, 7), u"abcdef ");
  EXPECT_EQ(gPostCursorRow, 2u);
}

TEST_F(MessageAreaTest, ThreeLinesAtTheBottomScrollSoTheLastIsOnTheBottomRow) {
  gMsgBottom = 10;
  for (int i = 0; i < 10; ++i) PostMessageWrite((u"line" + std::u16string(1, u'0' + i)).c_str(), TRUE);
  // Ten lines fill rows 0 to 9, and the cursor is on the bottom row without a scroll so far.
  ASSERT_EQ(gPostCursorRow, 10u);
  // A fits on row 10, while B and C scroll once each. Two scrolls push out line0 and line1, so
  // line2 is at the top.
  PostMessageWrite(u"A\nB\nC", TRUE);
  EXPECT_EQ(PendingRow(10, 0, 2), u"C ");
  EXPECT_EQ(PendingRow(9, 0, 2), u"B ");
  EXPECT_EQ(PendingRow(8, 0, 2), u"A ");
  EXPECT_EQ(PendingRow(7, 0, 5), u"line9");
  EXPECT_EQ(PendingRow(0, 0, 5), u"line2");
  EXPECT_EQ(PendingRow(11, 0, 5), u"     ");  // nothing below the area
  // One below the bottom row: the scroll for the next message has not happened yet.
  EXPECT_EQ(gPostCursorRow, 11u);
  PostMessageWrite(u"D", TRUE);  // the cursor below the area scrolls first
  EXPECT_EQ(PendingRow(10, 0, 2), u"D ");
  EXPECT_EQ(PendingRow(9, 0, 2), u"C ");
}

TEST_F(MessageAreaTest, ScrollMovesOnlyTheAreasColumns) {
  gMsgLeft = 2;
  gMsgRight = 5;
  gMsgTop = 1;
  gMsgBottom = 3;
  // A row holds one letter seven times, so a moved cell shows which row it came from.
  for (UINTN r = 0; r < 5; ++r) WriteStringAt(0, r, (std::u16string(7, u'a' + r)).c_str(), 0x07);
  EXPECT_EQ(ScrollMessageArea(), 3u);
  EXPECT_EQ(PendingRow(0, 0, 7), u"aaaaaaa");
  // Columns 2 to 4 come from the row below, and the columns on both sides keep their letter. Rows
  // 0 and 4 lie outside the area and do not change.
  EXPECT_EQ(PendingRow(1, 0, 7), u"bbcccbb");
  EXPECT_EQ(PendingRow(2, 0, 7), u"ccdddcc");
  EXPECT_EQ(PendingRow(3, 0, 7), u"dd   dd");
  EXPECT_EQ(PendingRow(4, 0, 7), u"eeeeeee");
}

TEST_F(MessageAreaTest, CursorModeWritesAtTheCursorAndLeavesItAfterTheText) {
  gPostCursorColumn = 5;
  gPostCursorRow = 3;
  PostMessageWrite(u"abc", FALSE);
  EXPECT_EQ(PendingRow(3, 5, 3), u"abc");
  EXPECT_EQ(gPostCursorColumn, 8u);
  EXPECT_EQ(gPostCursorRow, 3u);
  // After the line end the text starts at column 0, not at column 5 where the cursor was first
  // set, so two characters leave it on column 2.
  PostMessageWrite(u"de\nfg", FALSE);
  EXPECT_EQ(PendingRow(3, 8, 2), u"de");
  EXPECT_EQ(PendingRow(4, 0, 2), u"fg");
  EXPECT_EQ(gPostCursorColumn, 2u);
  EXPECT_EQ(gPostCursorRow, 4u);
}

TEST_F(MessageAreaTest, CursorModeUsesTheWholeRowAndScrollsBelowTheArea) {
  // Scrolling moves the area's columns only. With the usual limit of 80, the text in columns 95 to
  // 99 would stay on row 24.
  gMsgRight = 100;
  gPostCursorColumn = 95;
  gPostCursorRow = 24;
  PostMessageWrite(u"0123456789", FALSE);
  // 0-4 fill row 24 to its end, the rest goes on row 25; the cursor below
  // the area's last row (24) scrolls the area once.
  EXPECT_EQ(PendingRow(23, 95, 5), u"01234");
  // Row 25 is below the area, so the scroll does not move it, although the cursor goes back to row
  // 24.
  EXPECT_EQ(PendingRow(25, 0, 5), u"56789");
  EXPECT_EQ(gPostCursorRow, 24u);
  EXPECT_EQ(gPostCursorColumn, 5u);
}

TEST_F(MessageAreaTest, PlacedAreaFlushesTheRowsItWrote) {
  PostMessageWrite(u"kept one\nkept two", TRUE);
  // Two kept rows starting at row 3 put the cursor on row 5, and their old place on row 0 is
  // cleared.
  PlaceMessageArea(3);
  EXPECT_TRUE(gMessageAreaPlaced);
  EXPECT_EQ(gMsgTop, 3u);
  EXPECT_EQ(gPostCursorRow, 5u);
  EXPECT_EQ(PendingRow(0, 0, 8), u"        ");
  EXPECT_EQ(Screen()[3], "kept one");
  EXPECT_EQ(Screen()[4], "kept two");
  // With the area placed, the write reaches the console without another call.
  PostMessageWrite(u"later", TRUE);
  EXPECT_EQ(Screen()[5], "later");
  EXPECT_EQ(gPostCursorRow, 6u);
}

TEST_F(MessageAreaTest, AMessageInThePlacedAreaSendsOnlyItsRow) {
  PostMessageWrite(u"one", TRUE);
  PostMessageWrite(u"two", TRUE);
  PlaceMessageArea(0);
  // Placing has already sent the first two rows. Clearing the counters leaves the third message
  // alone to be counted.
  ResetCalls();
  PostMessageWrite(u"three", TRUE);
  // Rows 0 to 2 are dirty, only row 2 changed: one string for it (the
  // whole row: the console never showed it).
  ASSERT_EQ(posttest::gCalls.OutputString, 1);
  EXPECT_EQ(posttest::gCalls.Strings[0], u"three" + std::u16string(95, u' '));
  EXPECT_EQ(Screen()[2], "three");
}

TEST_F(MessageAreaTest, PlacingKeepsOnlyTheNewestRowsThatFit) {
  // Row 30 is the last row of the screen, so the ten messages are written without a scroll.
  gMsgBottom = 30;
  for (int i = 0; i < 10; ++i) PostMessageWrite((u"m" + std::u16string(1, u'0' + i)).c_str(), TRUE);
  PlaceMessageArea(27);  // room for four rows
  // Rows 27 to 30 hold the last four of ten messages, m6 to m9.
  EXPECT_EQ(PendingRow(27, 0, 2), u"m6");
  EXPECT_EQ(PendingRow(30, 0, 2), u"m9");
  EXPECT_EQ(PendingRow(5, 0, 2), u"  ");
  EXPECT_EQ(gPostCursorRow, 31u);
  EXPECT_EQ(gMsgBottom, 30u);
  // The second placing only flushes again.
  PlaceMessageArea(0);
  EXPECT_EQ(gMsgTop, 27u);
}

TEST_F(MessageAreaTest, PlacingLimitsTheAreaToTheScreen) {
  gTextRows = 20;
  gTextColumns = 60;
  gMsgBottom = 24;
  gMsgRight = 80;
  // Row 99 is limited to 19, the last of 20 rows. The bottom becomes 19 as well, while the
  // exclusive right limit becomes 60.
  PlaceMessageArea(99);
  EXPECT_EQ(gMsgTop, 19u);
  EXPECT_EQ(gMsgBottom, 19u);
  EXPECT_EQ(gMsgRight, 60u);
}

TEST_F(MessageAreaTest, ReflowPacksRowsToTheNarrowerWidth) {
  gMsgRight = 100;
  // At 100 columns the 90 characters fit on one row, so "second" starts at cell 100 before the
  // reflow.
  PostMessageWrite((std::u16string(90, u'x') + u"\nsecond").c_str(), TRUE);
  ASSERT_EQ(gPostCursorRow, 2u);
  ReflowMessageRows(80);
  // The row is cut at 80 and its last ten characters are lost. "second" follows at cell 80, and
  // cell 160 is the first one after the two packed rows.
  EXPECT_EQ(std::u16string(gPendingScreen->Characters, 80), std::u16string(80, u'x'));
  EXPECT_EQ(std::u16string(gPendingScreen->Characters + 80, 6), u"second");
  EXPECT_EQ(gPendingScreen->Characters[160], u' ');
  EXPECT_EQ(gPendingScreen->Characters[TEXT_SCREEN_MAX_CELLS - 1], u' ');
  TEXT_SCREEN_BUFFER before = *gPendingScreen;
  // The screen still counts 100 columns, because the reflow moves cells but does not change the
  // width.
  ReflowMessageRows(100);  // not narrower: nothing
  ReflowMessageRows(0);
  EXPECT_EQ(memcmp(&before, gPendingScreen, sizeof before), 0);
}

TEST_F(MessageAreaTest, AnAreaWithoutColumnsDropsTheTextWithoutLooping) {
  gMsgLeft = 50;
  gMsgRight = 50;
  // The cursor has to stand at the start of the row for the text to be dropped. Further right, the
  // writer would first move to a new row.
  gPostCursorColumn = 50;
  EXPECT_EQ(PostMessageWrite(u"nowhere\nto go", TRUE), EFI_SUCCESS);
  EXPECT_EQ(PendingRow(0, 0, 100), std::u16string(100, u' '));
  EXPECT_EQ(PostMessageWrite(nullptr, TRUE), EFI_SUCCESS);
}

TEST_F(MessageAreaTest, MessagesUseThePostTextAttribute) {
  gPostTextAttribute = 0x1E;
  PostMessageWrite(u"hi", TRUE);
  EXPECT_EQ(PendingAttribute(0, 0), 0x1E);
  EXPECT_EQ(PendingAttribute(1, 0), 0x1E);
  // A cell that got no character keeps its earlier attribute.
  EXPECT_EQ(PendingAttribute(2, 0), 0x07);
}

}  // namespace
