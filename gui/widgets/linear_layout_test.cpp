// The linear layout: positions along each axis, hidden and exempt children.
#include "gui/widgets/linear_layout.h"

#include "gui/widgets/testing/layout_test_support.h"

namespace {

using layouttest::LayoutFixture;
using LinearLayoutTest = LayoutFixture;

TEST_F(LinearLayoutTest, StacksVisibleChildrenFromTheStartWithTheSpacing) {
  CLinearLayout* L = Attach(new CLinearLayout(1));
  L->SetStart(5);
  L->SetSpacing(3);
  Child(10, 20);
  CView* Hidden = Child(10, 99);
  Hidden->SetVisible(FALSE);
  Hidden->SetY(500);
  Child(10, 30);
  CView* Exempt = Child(10, 77);
  Exempt->SetLayoutExcluded(TRUE);
  Exempt->SetY(400);  // an exempt child's move does not re-arrange
  Child(10, 10);
  L->Arrange(Parent);
  EXPECT_EQ(Ys(), (std::vector<INT32>{5, 500, 28, 400, 61}));
  EXPECT_EQ(Xs(), (std::vector<INT32>{0, 0, 0, 0, 0})) << "the other axis is left alone";
}

TEST_F(LinearLayoutTest, OrientationZeroRunsAlongX) {
  CLinearLayout* L = Attach(new CLinearLayout(0));
  L->SetSpacing(4);
  CView* A = Child(30, 5);
  A->SetY(7);
  Child(20, 5);
  Child(10, 5);
  EXPECT_EQ(Xs(), (std::vector<INT32>{0, 34, 58})) << "arranged as each child was added";
  EXPECT_EQ(A->GetY(), 7);
  EXPECT_EQ(L->GetOrderCount(), 3u);
}

TEST_F(LinearLayoutTest, AGrowingChildPushesTheOnesAfterIt) {
  Attach(new CLinearLayout(1));
  CView* A = Child(10, 10);
  Child(10, 10);
  A->SetHeight(25);  // the parent arranges again when a child's size changes
  EXPECT_EQ(Ys(), (std::vector<INT32>{0, 25}));
}

}  // namespace
