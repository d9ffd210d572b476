// Searches of the view tree: hit testing through clipped, hidden and
// non-hit-testable views, the view by id, focus search and active marks.
#include <gtest/gtest.h>

#include "gui/runtime/view/testing/view_test_support.h"

namespace {

using namespace viewtest;

// Root (0,0 200x200)
//   A   (10,10 50x50)  hit-testable
//     A1 (5,5 10x10)   hit-testable
//     A2 (20,20 10x10) not hit-testable
//   K   (100,100 50x50) clips its children, hit-testable
//     K1 (30,30 40x40)  hit-testable, reaches outside K
//   H   (0,0 40x40)     hidden, hit-testable, top-most
//     H1 (0,0 40x40)    hit-testable
//   N   (150,0 50x50)   not hit-testable, top-most of its area
class ViewHitTest : public ::testing::Test {
 protected:
  VOID SetUp() override {
    Root = MakeView(&L, "Root", nullptr, 0, 0, 200, 200);
    CView* A = Add("A", Root, 10, 10, 50, 50, TRUE);
    Add("A1", A, 5, 5, 10, 10, TRUE);
    Add("A2", A, 20, 20, 10, 10, FALSE);
    CView* K = Add("K", Root, 100, 100, 50, 50, TRUE);
    K->SetClipChildren(TRUE);
    Add("K1", K, 30, 30, 40, 40, TRUE);
    CView* H = Add("H", Root, 0, 0, 40, 40, TRUE);
    H->SetVisible(FALSE);
    Add("H1", H, 0, 0, 40, 40, TRUE);
    Add("N", Root, 150, 0, 50, 50, FALSE);
  }
  VOID TearDown() override { Root->Release(); }
  CView* Add(const char* Name, CView* Parent, INT32 X, INT32 Y, INT32 W, INT32 H, BOOLEAN HitTestable) {
    CView* V = MakeView(&L, Name, Parent, X, Y, W, H);
    V->SetHitTestable(HitTestable);
    return V;
  }
  Log L;
  CView* Root = nullptr;
};

struct HitCase {
  INT32 X, Y;
  BOOLEAN HitTestableOnly;
  const char* Expected;
};

TEST_F(ViewHitTest, Table) {
  const HitCase Cases[] = {
      {16, 16, TRUE, "A1"},      // deepest hit-testable view (through hidden H above it)
      {16, 16, FALSE, "A1"},
      {35, 35, TRUE, "A"},       // A2 is not hit-testable: its parent answers
      {35, 35, FALSE, "A2"},
      {11, 11, TRUE, "A"},
      {5, 5, TRUE, "Root"},      // only the hidden H is here; the root answers itself
      {5, 5, FALSE, "Root"},
      {140, 140, TRUE, "K1"},
      {160, 160, TRUE, "Root"},  // K1 reaches here, but K clips it
      {160, 160, FALSE, "Root"},
      {175, 25, TRUE, "Root"},   // N is not hit-testable; the asking view still answers
      {175, 25, FALSE, "N"},
      {200, 200, FALSE, "null"}, // outside everything (half-open bounds)
      {-1, 0, FALSE, "null"},
  };
  for (const HitCase& Case : Cases) {
    EXPECT_EQ(L.NameOf(Root->HitTest(Case.X, Case.Y, Case.HitTestableOnly)), Case.Expected)
        << Case.X << "," << Case.Y << " only=" << int(Case.HitTestableOnly);
  }
}

TEST_F(ViewHitTest, HiddenAndClippedRoots) {
  Root->SetClipChildren(TRUE);
  EXPECT_EQ(Root->HitTest(250, 10, FALSE), nullptr);
  Root->SetVisible(FALSE);
  EXPECT_EQ(Root->HitTest(16, 16, FALSE), nullptr);
}

TEST_F(ViewHitTest, TopMostChildWins) {
  CView* Over = Add("Over", Root, 10, 10, 50, 50, TRUE);
  EXPECT_EQ(Root->HitTest(16, 16, TRUE), Over);
  Over->SendToBack();
  EXPECT_EQ(L.NameOf(Root->HitTest(16, 16, TRUE)), "A1");
}

TEST(ViewSearchTest, FindByIdFindsTheViewBeforeItsDescendants) {
  Log L;
  CView* R = MakeView(&L, "R", nullptr, 0, 0, 1, 1);
  CView* A = MakeView(&L, "A", R, 0, 0, 1, 1);
  CView* A1 = MakeView(&L, "A1", A, 0, 0, 1, 1);
  CView* B = MakeView(&L, "B", R, 0, 0, 1, 1);
  A->SetId(7);
  A1->SetId(7);
  B->SetId(9);
  R->SetId(1);
  EXPECT_EQ(R->FindById(7), A);
  EXPECT_EQ(R->FindById(9), B);
  EXPECT_EQ(R->FindById(1), R);
  EXPECT_EQ(A1->FindById(7), A1);
  EXPECT_EQ(R->FindById(42), nullptr);
  R->Release();
}

class ViewFocusTest : public ::testing::Test {
 protected:
  // A focusable, visible, enabled view with a listener.
  CView* Focus(const char* Name, CView* Parent) {
    CView* V = MakeObject(&L, Name, Parent)->GetView();
    V->SetFocusable(TRUE);
    V->SetEnabled(TRUE);
    return V;
  }
  CView* Plain(const char* Name, CView* Parent) {
    CView* V = new CView(Parent);
    L.Name(V, Name);
    return V;
  }
  Log L;
};

TEST_F(ViewFocusTest, ForwardAndBackward) {
  CView* R = Plain("R", nullptr);
  CView* G1 = Plain("G1", R);
  CView* F1 = Focus("F1", G1);
  CView* F2 = Focus("F2", G1);
  CView* Hidden = Focus("Hid", R);
  Hidden->SetVisible(FALSE);
  CView* Off = Focus("Off", R);
  Off->SetEnabled(FALSE);
  CView* G2 = Plain("G2", R);
  CView* F3 = Focus("F3", G2);
  CView* F4 = Focus("F4", G2);
  EXPECT_EQ(R->FindNextFocusable(R->GetFirstChild()), F1);
  EXPECT_EQ(R->FindNextFocusable(Hidden), F3) << "hidden and disabled views are passed over";
  EXPECT_EQ(G1->FindNextFocusable(F2), F2);
  EXPECT_EQ(R->FindPrevFocusable(R->GetLastChild()), F4);
  EXPECT_EQ(R->FindPrevFocusable(Off), F2);
  G2->SetActiveChild(F4);
  EXPECT_EQ(R->FindNextFocusable(G2), F4) << "the active child's run is searched first";
  EXPECT_EQ(R->FindPrevFocusable(G2), F4);
  G2->SetActiveChild(nullptr);
  G1->SetVisible(FALSE);
  EXPECT_EQ(R->FindNextFocusable(G1), F3);
  EXPECT_EQ(R->FindPrevFocusable(Off), nullptr);
  EXPECT_EQ(R->FindNextFocusable(nullptr), nullptr);
  (void)F1;
  R->Release();
}

TEST_F(ViewFocusTest, ViewWithoutListenerIsNotAnAnswer) {
  CView* R = Plain("R", nullptr);
  CView* P = Plain("P", R);
  P->SetFocusable(TRUE);
  P->SetEnabled(TRUE);
  EXPECT_EQ(R->FindNextFocusable(P), nullptr);
  R->Release();
}

TEST_F(ViewFocusTest, ActiveMarkMovesToTheEndOfTheChain) {
  CView* R = Plain("R", nullptr);
  R->SetActiveMarkGroup(TRUE);
  CView* P1 = Focus("P1", R);
  CView* I1 = Focus("I1", P1);
  CView* P2 = Focus("P2", R);
  R->SetActiveChild(P1);
  P1->SetActiveChild(I1);
  R->UpdateActiveMark();
  EXPECT_EQ(L.Entries, std::vector<std::string>({"I1 mark 1"}));
  EXPECT_EQ(R->GetActiveLeaf(), I1);
  L.Clear();
  R->SetActiveChild(P2);
  R->UpdateActiveMark();
  EXPECT_EQ(L.Entries, std::vector<std::string>({"I1 mark 0", "P2 mark 1"}));
  L.Clear();
  R->SetActiveChild(nullptr);
  R->UpdateActiveMark();
  EXPECT_EQ(L.Entries, std::vector<std::string>({"P2 mark 0"})) << "only the old mark is cleared";
  EXPECT_EQ(R->GetActiveLeaf(), nullptr);
  L.Clear();
  R->SetActiveMarkGroup(FALSE);
  R->SetActiveChild(P1);
  R->UpdateActiveMark();
  EXPECT_TRUE(L.Entries.empty()) << "not a mark group";
  R->Release();
}

}  // namespace
