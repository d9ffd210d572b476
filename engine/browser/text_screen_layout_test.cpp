// Tests of the 80- and 100-column screen metrics and frame layouts.
#include "engine/browser/text_screen_layout.h"

#include "engine/post/testing/text_screen_test_fixture.h"

namespace {

// Checks that the metrics follow the column count and that the layout tables are sound in
// themselves. The fixture puts the table pointer and position bytes back after each test, because
// they are globals that a 100-column case would leave changed for the next one. The table test
// needs no screen, so it runs without the fixture.
class TextScreenLayoutTest : public posttest::PostScreenTest {
 protected:
  void TearDown() override {
    gCurrentLayoutTable = gFrameLayout80;
    gGuiTextScreenPosition[0] = 53;
    gGuiTextScreenPosition[1] = 12;
    PostScreenTest::TearDown();
  }
};

TEST_F(TextScreenLayoutTest, MetricsFollowTheColumns) {
  struct Case {
    UINTN Columns, Rows;
    UINTN ValueColumn;
    const FRAME_LAYOUT_ENTRY* Table;
    UINT8 MainWidth, MainHeight;
    UINT8 Position[2];
  } cases[] = {
      {100, 31, 37, gFrameLayout100, 64, 26, {66, 15}},
      {80, 25, 24, gFrameLayout80, 51, 20, {53, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Columns);
    // Starts from the 80-column values, so the 100-column case passes only if the call really
    // changes them.
    gCurrentLayoutTable = gFrameLayout80;
    gGuiTextScreenPosition[0] = 53;
    gGuiTextScreenPosition[1] = 12;
    gTextColumns = c.Columns;
    gTextRows = c.Rows;
    TextScreenMetrics();
    EXPECT_EQ(gFrameMargin, 2u);
    EXPECT_EQ(gValueColumn, c.ValueColumn);
    EXPECT_EQ(gCurrentLayoutTable, c.Table);
    const FRAME_LAYOUT_ENTRY* main = FrameLayoutEntry(gCurrentLayoutTable, 0);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Width, c.MainWidth);
    EXPECT_EQ(main->Height, c.MainHeight);
    EXPECT_EQ(gGuiTextScreenPosition[0], c.Position[0]);
    EXPECT_EQ(gGuiTextScreenPosition[1], c.Position[1]);
  }
}

TEST_F(TextScreenLayoutTest, AnEightyColumnScreenAfterAHundredColumnOneTakesItsOwnTable) {
  gTextColumns = 100;
  gTextRows = 31;
  TextScreenMetrics();
  ASSERT_EQ(gCurrentLayoutTable, gFrameLayout100);
  // Nothing is reset by hand here: the second call itself must undo the 100-column values.
  gTextColumns = 80;
  gTextRows = 25;
  TextScreenMetrics();
  EXPECT_EQ(gCurrentLayoutTable, gFrameLayout80);
  EXPECT_EQ(gValueColumn, 24u);
  EXPECT_EQ(gGuiTextScreenPosition[0], 53);
  EXPECT_EQ(gGuiTextScreenPosition[1], 12);
}

TEST(TextScreenLayoutTableTest, EveryFrameFitsItsScreenAndIsShown) {
  struct Screen {
    const FRAME_LAYOUT_ENTRY* Table;
    UINTN Columns, Rows;
  } screens[] = {{gFrameLayout80, 80, 24}, {gFrameLayout100, 100, 31}};
  // Left plus width and top plus height are exclusive ends, so they may equal the screen size. The
  // 80-column status line ends at 23 + 1 = 24, exactly the limit, and the 100-column help frame at
  // 67 + 32 = 99.
  for (const Screen& s : screens)
    for (UINTN i = 0; i < kFrameLayoutEntries; ++i) {
      const FRAME_LAYOUT_ENTRY& e = s.Table[i];
      SCOPED_TRACE(testing::Message() << s.Columns << " columns, frame " << e.FrameId);
      EXPECT_EQ(e.Shown, 1u);
      EXPECT_LE(e.Left + e.Width, s.Columns);
      EXPECT_LE(e.Top + e.Height, s.Rows);
    }
  EXPECT_EQ(FrameLayoutEntry(gFrameLayout100, 7), nullptr);
  EXPECT_EQ(FrameLayoutEntry(gFrameLayout100, 5)->Top, 30);
}

}  // namespace
