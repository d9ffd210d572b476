// The flow layout: rows that wrap, exact fits, obstacles, the bottom-right
// mode and the leading-run content height.
#include "gui/widgets/flow_layout.h"

#include "gui/widgets/testing/layout_test_support.h"

namespace {

using FlowLayoutTest = layouttest::LayoutFixture;

// One row of children, all 10 high. Gap is used for both directions, and WantX and WantY hold one
// entry per width, in child order.
struct FlowCase {
  const char* Name;
  INT32 ViewWidth;
  INT32 Gap;
  std::vector<INT32> Widths;
  std::vector<INT32> WantX;
  std::vector<INT32> WantY;
};

TEST_F(FlowLayoutTest, RowsWrapWhenAChildDoesNotFit) {
  // In the first case the third child goes from 0 to 45 to 90; 90 + 40 is 130, over 100, so it
  // wraps to y 10 + 5. The next two cases are the boundary: 45 + 55 is exactly 100 and stays, 45 +
  // 56 is 101 and wraps.
  const FlowCase Cases[] = {
      {"third wraps", 100, 5, {40, 40, 40}, {0, 45, 0}, {0, 0, 15}},
      {"exact fit stays", 100, 5, {40, 55}, {0, 45}, {0, 0}},
      {"one pixel over wraps", 100, 5, {40, 56}, {0, 0}, {0, 15}},
      {"wider than the view", 100, 5, {150, 20}, {0, 0}, {0, 15}},
  };
  for (const FlowCase& C : Cases) {
    CView* Row = new CView(nullptr);
    Row->SetWidth(C.ViewWidth);
    CFlowLayout* L = new CFlowLayout();
    Row->SetLayout(L);
    // Gives up the creation reference. L is used further on, so it relies on the reference the
    // view took in SetLayout and is valid only until Row is released.
    L->Release();
    L->SetGapX(C.Gap);
    L->SetGapY(C.Gap);
    std::vector<CView*> Kids;
    for (INT32 W : C.Widths) {
      CView* V = new CView(Row);
      V->SetWidth(W);
      V->SetHeight(10);
      Row->NotifyLayoutChildAdded(V);
      Kids.push_back(V);
    }
    L->Arrange(Row);
    std::vector<INT32> X, Y;
    for (CView* V : Kids) {
      X.push_back(V->GetX());
      Y.push_back(V->GetY());
    }
    EXPECT_EQ(X, C.WantX) << C.Name;
    EXPECT_EQ(Y, C.WantY) << C.Name;
    Row->Release();
  }
}

TEST_F(FlowLayoutTest, ARowPromptAndValueSideBySideOrWrapped) {
  Parent->SetWidth(600);
  CFlowLayout* L = Attach(new CFlowLayout());
  L->SetGapX(10);
  L->SetGapY(4);
  CView* Prompt = Child(300, 24);
  CView* Value = Child(200, 30);
  L->Arrange(Parent);
  // 300 + 10 puts the value at 310, and it ends at 510, inside 600. The content height is then
  // that of the taller child, 30.
  EXPECT_EQ(Value->GetX(), 310);
  EXPECT_EQ(Value->GetY(), 0);
  EXPECT_EQ(L->ContentHeight, 30);
  // At 400 the same end of 510 no longer fits. The second Arrange starts afresh from the corner,
  // so the earlier positions have no influence.
  Parent->SetWidth(400);
  L->Arrange(Parent);
  EXPECT_EQ(Value->GetX(), 0);
  EXPECT_EQ(Value->GetY(), Prompt->GetHeight() + 4);
  EXPECT_EQ(L->ContentHeight, 24 + 4 + 30);
}

TEST_F(FlowLayoutTest, AnExemptChildIsAnObstacleThatStays) {
  Parent->SetWidth(200);
  CFlowLayout* L = Attach(new CFlowLayout());
  L->SetGapX(2);
  L->SetGapY(2);
  CView* A = Child(50, 10);
  CView* Fixed = Child(30, 10);
  Fixed->SetLayoutExcluded(TRUE);
  Fixed->SetX(60);
  Fixed->SetY(0);
  // Added after the obstacle, so B has to pass both A and Fixed. It ends at 92 + 50 = 142, still
  // inside 200, and therefore stays in the first row.
  CView* B = Child(50, 10);
  L->Arrange(Parent);
  EXPECT_EQ(Fixed->GetX(), 60);
  EXPECT_EQ(A->GetX(), 0);
  EXPECT_EQ(B->GetX(), 92) << "past A to x 52, into the obstacle, then past it to 60 + 30 + 2";
  EXPECT_EQ(B->GetY(), 0);
}

TEST_F(FlowLayoutTest, ModeThreeFillsFromTheBottomRight) {
  Parent->SetWidth(300);
  Parent->SetHeight(40);
  CFlowLayout* L = Attach(new CFlowLayout());
  L->Mode = kFlowModeBottomRight;
  CView* First = Child(50, 20);
  CView* Last = Child(50, 20);
  L->Arrange(Parent);
  // The last child is placed first: 300 - 10 - 50 = 240 across and 40 - 20 = 20 down. The first
  // child then starts at the same spot, hits it and moves to 240 - 15 - 50 = 175.
  EXPECT_EQ(Last->GetX(), 240);
  EXPECT_EQ(Last->GetY(), 20);
  EXPECT_EQ(First->GetX(), 175);
  EXPECT_EQ(First->GetY(), 20);
}

TEST_F(FlowLayoutTest, ContentHeightStopsAtTheFirstHiddenChild) {
  // Two children of 40 do not fit into 50, so each gets its own row. With no gap set the three
  // rows make 30, and MarginY counts at the top and the bottom, adding 6.
  Parent->SetWidth(50);
  CFlowLayout* L = Attach(new CFlowLayout());
  L->SetMarginY(3);
  CView* A = Child(40, 10);
  CView* B = Child(40, 10);
  Child(40, 10);
  L->Arrange(Parent);
  EXPECT_EQ(L->ContentHeight, 30 + 6);
  B->SetVisible(FALSE);
  L->Arrange(Parent);
  EXPECT_EQ(L->ContentHeight, 10 + 6) << "the child after the hidden one is not measured";
  A->SetVisible(FALSE);
  L->Arrange(Parent);
  EXPECT_EQ(L->ContentHeight, 0) << "a hidden first child: bottom equals top";
}

}  // namespace
