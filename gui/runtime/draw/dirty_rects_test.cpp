// The dirty rectangle list: overlapping areas join, touching ones stay
// apart, a bridging area empties the entry it swallows, the area outside
// the screen is cut off and one area more than the list holds collapses it
// to the whole screen.
#include <gtest/gtest.h>

#include "gui/runtime/draw/dirty_rects.h"

namespace {

// Checks the list through Add, GetCount and Get on an 800 by 600 screen, and the union and
// intersection helpers on their own. The list cases each start from a new list and add areas in a
// fixed order, because the entry that takes an area in is the first one it meets. Expected
// rectangles are exact, as the coordinates are whole numbers.
const GUI_RECT kScreen = {0, 0, 800, 600};

void ExpectRect(const GUI_RECT& R, float L, float T, float Ri, float B) {
  EXPECT_EQ(R.Left, L);
  EXPECT_EQ(R.Top, T);
  EXPECT_EQ(R.Right, Ri);
  EXPECT_EQ(R.Bottom, B);
}

TEST(DirtyRectsTest, OverlappingAreasJoinAndTouchingOnesDoNot) {
  CDirtyRectList L;
  EXPECT_TRUE(L.Add({10, 10, 50, 50}, kScreen));
  EXPECT_TRUE(L.Add({40, 40, 90, 70}, kScreen));
  ASSERT_EQ(L.GetCount(), 1u);
  ExpectRect(L.Get(0), 10, 10, 90, 70);
  EXPECT_TRUE(L.Add({90, 10, 120, 20}, kScreen)) << "shares only the edge x = 90";
  ASSERT_EQ(L.GetCount(), 2u);
  ExpectRect(L.Get(1), 90, 10, 120, 20);
}

TEST(DirtyRectsTest, ABridgeJoinsTheFirstAndEmptiesTheSecond) {
  CDirtyRectList L;
  L.Add({0, 0, 10, 10}, kScreen);
  L.Add({100, 0, 110, 10}, kScreen);
  // The bridge meets entry 0, which grows to {0, 0, 105, 10}. That reaches x = 100 of entry 1, so
  // the join ends at 110.
  L.Add({5, 2, 105, 4}, kScreen);
  ASSERT_EQ(L.GetCount(), 2u);
  ExpectRect(L.Get(0), 0, 0, 110, 10);
  EXPECT_TRUE(L.Get(1).IsEmpty());
  L.Add({200, 200, 210, 210}, kScreen);
  EXPECT_EQ(L.GetCount(), 3u) << "emptied entries keep their place";
}

TEST(DirtyRectsTest, GrowingJoinsEarlierEntriesToo) {
  // The new area meets entry 1 only; grown, entry 1 covers entry 0 as well.
  CDirtyRectList L;
  L.Add({0, 0, 10, 10}, kScreen);
  L.Add({20, 0, 30, 10}, kScreen);
  L.Add({5, 20, 25, 30}, kScreen);
  // Traced through Add: entry 0 meets the area first and becomes {0, 0, 28, 25}, then takes in
  // entry 1 (right edge 30) and entry 2 (bottom edge 30).
  L.Add({0, 5, 28, 25}, kScreen);
  UINT32 NonEmpty = 0;
  for (UINT32 I = 0; I < L.GetCount(); I++) {
    for (UINT32 J = I + 1; J < L.GetCount(); J++) {
      EXPECT_FALSE(L.Get(I).Intersects(L.Get(J))) << I << " and " << J << " overlap";
    }
    NonEmpty += L.Get(I).IsEmpty() ? 0 : 1;
  }
  EXPECT_EQ(NonEmpty, 1u);
  ExpectRect(L.Get(0), 0, 0, 30, 30);
}

TEST(DirtyRectsTest, AreasAreCutToTheScreenAndOffScreenOnesIgnored) {
  CDirtyRectList L;
  EXPECT_FALSE(L.Add({-50, -50, -1, -1}, kScreen));
  // Right edges are exclusive, so an area starting at x = 800 shares no pixel with the screen.
  EXPECT_FALSE(L.Add({800, 0, 900, 10}, kScreen));
  EXPECT_FALSE(L.Add({10, 10, 10, 40}, kScreen)) << "an empty area";
  EXPECT_EQ(L.GetCount(), 0u);
  EXPECT_TRUE(L.Add({-20, 590, 30, 700}, kScreen));
  ExpectRect(L.Get(0), 0, 590, 30, 600);
}

TEST(DirtyRectsTest, TheFortyFirstDisjointAreaCollapsesToTheScreen) {
  CDirtyRectList L;
  // Squares of 10 pixels at steps of 20, ten to a row, leave gaps of 10, so none join and all 40
  // places fill.
  for (int I = 0; I < 40; I++) {
    float X = static_cast<float>((I % 10) * 20);
    float Y = static_cast<float>((I / 10) * 20);
    L.Add({X, Y, X + 10, Y + 10}, kScreen);
  }
  ASSERT_EQ(L.GetCount(), 40u);
  L.Add({500, 500, 510, 510}, kScreen);
  ASSERT_EQ(L.GetCount(), 1u);
  ExpectRect(L.Get(0), 0, 0, 800, 600);
  // Slot 5 was filled before the collapse; Get hides it because the count is now 1.
  ExpectRect(L.Get(5), 0, 0, 0, 0);
}

TEST(DirtyRectsTest, UnionAndIntersection) {
  // Zero width makes it empty despite its height of 4, so a union must not stretch to its bottom
  // or corner.
  GUI_RECT Empty = {5, 5, 5, 9};
  GUI_RECT A = {0, 0, 10, 10};
  ExpectRect(GuiRectUnion(Empty, A), 0, 0, 10, 10);
  ExpectRect(GuiRectUnion(A, Empty), 0, 0, 10, 10);
  // Recognisable values show that a failed intersection leaves the output untouched.
  GUI_RECT Out = {1, 2, 3, 4};
  EXPECT_FALSE(GuiRectIntersect(A, {10, 0, 20, 10}, &Out));
  ExpectRect(Out, 1, 2, 3, 4);
  EXPECT_TRUE(GuiRectIntersect(A, {5, -5, 20, 5}, &Out));
  ExpectRect(Out, 5, 0, 10, 5);
}

}  // namespace
