// The tree layout: the indented column, its content height and child count.
#include "gui/widgets/tree_layout.h"

#include "gui/widgets/testing/layout_test_support.h"

namespace {

using TreeLayoutTest = layouttest::LayoutFixture;

// Checks positions, content height and child count on real views, calling Arrange directly after
// margins, sizes or visibility change.
TEST_F(TreeLayoutTest, IndentedColumnAndContentHeight) {
  CTreeLayout* L = Attach(new CTreeLayout());
  L->SetMarginX(4);
  L->SetMarginY(6);
  L->SetGapY(2);
  L->SetGapX(50);
  EXPECT_EQ(L->ContentHeight, 0) << "an empty view measures 0";
  Child(40, 10);
  Child(40, 12);
  L->Arrange(Parent);
  EXPECT_EQ(Xs(), (std::vector<INT32>{24, 24}));
  EXPECT_EQ(Ys(), (std::vector<INT32>{6, 18}));
  // The last child starts at 18 and is 12 high; its bottom at 30 plus the margin of 6 gives 36.
  EXPECT_EQ(L->ContentHeight, 36);
  EXPECT_EQ(L->ChildCount, 2u);
  Parent->RemoveChild(Children[1]);
  Children.pop_back();
  EXPECT_EQ(L->ChildCount, 1u);
}

TEST_F(TreeLayoutTest, ABottomEqualToTheTopMeasuresZero) {
  CTreeLayout* L = Attach(new CTreeLayout());
  L->SetMarginY(6);
  // A child of height 0 at Y 6 also ends at 6, the case under test.
  Child(40, 0);
  L->Arrange(Parent);
  EXPECT_EQ(L->ContentHeight, 0) << "not 2 x marginY";
}

TEST_F(TreeLayoutTest, HiddenChildrenAreSkippedAndExemptOnesAreNot) {
  CTreeLayout* L = Attach(new CTreeLayout());
  CView* Hidden = Child(40, 10);
  Hidden->SetVisible(FALSE);
  // 300 is a place the column would not assign, so a move would show.
  Hidden->SetY(300);
  CView* Exempt = Child(40, 10);
  Exempt->SetLayoutExcluded(TRUE);
  L->Arrange(Parent);
  EXPECT_EQ(Hidden->GetY(), 300);
  EXPECT_EQ(Exempt->GetX(), kTreeLayoutIndent) << "the tree does not look at the exempt mark";
  // The hidden child takes no room: the exempt one starts at 0 and ends at 10.
  EXPECT_EQ(L->ContentHeight, 10);
}

}  // namespace
