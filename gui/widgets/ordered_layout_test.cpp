// The order array of the general layouts: growth, restoring the order after
// children were brought to the front, and children that have left.
#include "gui/widgets/linear_layout.h"

#include "gui/widgets/testing/layout_test_support.h"

namespace {

using OrderedLayoutTest = layouttest::LayoutFixture;

// Brings a child to the front, which moves it to the end of the sibling list, and checks that
// ApplyOrder restores the order of adding, the end links and the positions.
TEST_F(OrderedLayoutTest, ApplyOrderRestoresTheOrderOfAddingAndArranges) {
  CLinearLayout* L = Attach(new CLinearLayout(1));
  CView* A = Child(10, 10);
  CView* B = Child(10, 20);
  CView* C = Child(10, 30);
  A->BringToFront();
  EXPECT_EQ(SiblingOrder(), (std::vector<CView*>{B, C, A}));
  L->Arrange(Parent);
  // Ys lists A, B, C, while the arrangement runs B, C, A: B at 0, C after B's 20, and A after
  // another 30 at 50.
  EXPECT_EQ(Ys(), (std::vector<INT32>{50, 0, 20})) << "arranged in the drawing order";
  L->ApplyOrder(Parent);
  EXPECT_EQ(SiblingOrder(), (std::vector<CView*>{A, B, C}));
  EXPECT_EQ(Parent->GetLastChild(), C);
  EXPECT_EQ(A->GetPrevSibling(), nullptr);
  EXPECT_EQ(C->GetNextSibling(), nullptr);
  EXPECT_EQ(Ys(), (std::vector<INT32>{0, 10, 30}));
}

TEST_F(OrderedLayoutTest, AnEmptyOrderLeavesTheViewAlone) {
  CLinearLayout* L = Attach(new CLinearLayout(1));
  CView* A = new CView(Parent);  // a plain view: not recorded
  CView* B = new CView(Parent);
  A->BringToFront();
  L->ApplyOrder(Parent);
  // With nothing recorded, ApplyOrder returns before touching the links, so the order made by
  // BringToFront stays.
  EXPECT_EQ(SiblingOrder(), (std::vector<CView*>{B, A}));
  L->ApplyOrder(nullptr);
}

TEST_F(OrderedLayoutTest, AChildThatLeftIsNeverLinkedAgain) {
  CLinearLayout* L = Attach(new CLinearLayout(1));
  CView* A = Child(10, 10);
  CView* B = Child(10, 10);
  CView* C = Child(10, 10);
  Parent->RemoveChild(B);  // released: B is gone
  // The fixture's own list must drop B too, since that pointer is no longer valid.
  Children = {A, C};
  CView* Plain = new CView(Parent);  // never recorded
  C->BringToFront();
  L->ApplyOrder(Parent);
  // Before the call the siblings are A, Plain, C. The recorded A and C are placed first, and Plain
  // follows although it stood ahead of C.
  EXPECT_EQ(SiblingOrder(), (std::vector<CView*>{A, C, Plain})) << "recorded children first, the others after";
  EXPECT_EQ(L->GetOrderCount(), 2u);
}

TEST_F(OrderedLayoutTest, AChildMovedToAnotherParentIsSkipped) {
  CLinearLayout* L = Attach(new CLinearLayout(1));
  CView* Other = new CView(nullptr);
  CView* A = Child(10, 10);
  CView* B = Child(10, 10);
  // Unlike a removed child, A stays alive under its new parent, so the test can check that
  // restoring the old parent does not pull it back.
  Other->AddChild(A);
  Children = {B};
  L->ApplyOrder(Parent);
  EXPECT_EQ(SiblingOrder(), (std::vector<CView*>{B}));
  EXPECT_EQ(A->GetParent(), Other);
  // Other was created without a parent, so the test releases it itself.
  Other->Release();
}

TEST_F(OrderedLayoutTest, TheArrayGrowsByTwoHundredAndKeepsItsEntries) {
  CLinearLayout* L = Attach(new CLinearLayout(1));
  EXPECT_EQ(L->GetOrderCapacity(), 200u);
  // The first 200 entries fit the initial array; the 201st triggers the growth to 400.
  for (int Index = 0; Index < 201; Index++) Child(1, 1);
  EXPECT_EQ(L->GetOrderCount(), 201u);
  EXPECT_EQ(L->GetOrderCapacity(), 400u);
  for (UINT32 Index = 0; Index < 201; Index++) {
    ASSERT_EQ(L->GetOrderItem(Index), Children[Index]) << Index;
  }
  // The slot exists in the grown array, but GetOrderItem is limited by the count and not by the
  // capacity.
  EXPECT_EQ(L->GetOrderItem(201), nullptr);
}

}  // namespace
