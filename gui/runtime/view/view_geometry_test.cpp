// Position and size of views: the order of what the setters cause
// (invalidations, subtree updates, notifications, the listener, the
// parent's re-layout), absolute positions, bounds, alpha and clamping.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "gui/runtime/view/testing/view_test_support.h"

namespace {

using namespace viewtest;
using Entries = std::vector<std::string>;

// P (0,0 100x50, layout LP) > V (5,5 20x10, listener "V", layout LV) > C
// (1,1 2x2). The host records invalidations and layout passes.
class ViewSetterTest : public ::testing::Test {
 protected:
  // V comes from MakeObject because the tests need a view with a listener. Building the tree logs
  // entries of its own, so the log is cleared last and each test starts from an empty one.
  VOID SetUp() override {
    P = MakeView(&L, "P", nullptr, 0, 0, 100, 50);
    P->SetLayout(&LP);
    RecordingListener* Object = MakeObject(&L, "V", P);
    V = Object->GetView();
    V->SetX(5);
    V->SetY(5);
    V->SetWidth(20);
    V->SetHeight(10);
    V->SetLayout(&LV);
    C = MakeView(&L, "C", V, 1, 1, 2, 2);
    L.Clear();
  }
  // Runs before the fixture's members are destroyed, so the views go while the layouts, the host
  // and the log they refer to still exist.
  VOID TearDown() override { P->Release(); }
  // Declared first because the host and both layouts keep its address; members are destroyed in
  // reverse order, so the log outlives them.
  Log L;
  RecordingHost Host{&L};
  HostScope Scope{&Host};
  RecordingLayout LP{&L, "LP"};
  RecordingLayout LV{&L, "LV"};
  CView* P = nullptr;
  CView* V = nullptr;
  CView* C = nullptr;
};

// The two invalidations cover the old and the new place, as left, top, right, bottom: 5 to 25
// before the move, 15 to 35 after it. The children are updated before anyone is told, so a
// subscriber or listener already sees C at 15 + 1 = 16. The parent's layout comes last.
TEST_F(ViewSetterTest, SetXOrder) {
  RecordingSubscriber Sub(&L, "sub");
  V->AddSubscriber(&Sub, kViewNotifyX);
  V->SetX(15);
  EXPECT_EQ(L.Entries, Entries({"invalidate V 5,5,25,15", "invalidate V 15,5,35,15",
                                "layout-pass C",  // the moved child still waits for its render
                                "sub pending", "V x-changed", "LP arrange P"}));
  EXPECT_EQ(V->GetAbsX(), 15);
  EXPECT_EQ(C->GetAbsX(), 16);
  // Sub is a local object while V lives until TearDown, so it has to be taken off the view here.
  V->RemoveSubscriber(&Sub);
}

TEST_F(ViewSetterTest, SetXWithTheSameValueDoesNotRelayoutTheParent) {
  // Setting the same value still invalidates twice, walks the children and calls the listener.
  // Only the parent's re-layout depends on a real change.
  V->SetX(5);
  EXPECT_EQ(L.Entries, Entries({"invalidate V 5,5,25,15", "invalidate V 5,5,25,15", "layout-pass C",
                                "V x-changed"}));
}

TEST_F(ViewSetterTest, LayoutExcludedViewMovesWithoutRelayout) {
  V->SetLayoutExcluded(TRUE);
  // Here y does change, from 5 to 7, so the missing "LP arrange P" is due to the exclusion alone.
  // C follows to 7 + 1 = 8.
  V->SetY(7);
  EXPECT_EQ(L.Entries, Entries({"invalidate V 5,5,25,15", "invalidate V 5,7,25,17", "layout-pass C",
                                "V y-changed"}));
  EXPECT_EQ(C->GetAbsY(), 8);
}

TEST_F(ViewSetterTest, SetWidthOrder) {
  C->SetHAlign(kViewAlignCentre);  // C at (20 - 2) / 2 = 9
  // Without a surface the size change would have nothing to drop, and the null check at the end
  // would prove nothing.
  ASSERT_NE(V->EnsureSurface(), nullptr);
  RecordingSubscriber Sub(&L, "sub");
  V->AddSubscriber(&Sub, kViewNotifyWidth);
  L.Clear();
  // Both layouts run twice. LV runs first for V's own size and again because the centred C moved
  // from 9 to (40 - 2) / 2 = 19. LP runs once unconditionally and once at the end because the
  // width really changed. Unlike SetX, the setter invalidates V only once, with the old bounds.
  V->SetWidth(40);
  EXPECT_EQ(L.Entries, Entries({"invalidate V 5,5,25,15", "LV arrange V", "LP arrange P",
                                // the centred child follows: moves and re-lays out its parent
                                "invalidate C 14,6,16,8", "invalidate C 24,6,26,8", "LV arrange V",
                                "layout-pass V", "sub pending", "V width-changed", "LP arrange P"}));
  EXPECT_EQ(V->GetSurface(), nullptr) << "the surface is made again at the new size";
  EXPECT_TRUE(V->IsLayoutPending());
  EXPECT_EQ(C->GetX(), 19);
  V->RemoveSubscriber(&Sub);
}

TEST_F(ViewSetterTest, SetHeightOrderWithTheSameValue) {
  // An unchanged size skips less than an unchanged position: both layouts still run once and a
  // layout pass is still requested. Only the closing "LP arrange P" is missing.
  V->SetHeight(10);
  EXPECT_EQ(L.Entries, Entries({"invalidate V 5,5,25,15", "LV arrange V", "LP arrange P", "layout-pass V",
                                "V height-changed"}));
}

// Expected is the complete log of one setter call, so an extra side effect fails the case just as
// a missing one does.
struct PropertyCase {
  const char* Name;
  std::function<VOID(CView*)> Apply;
  Entries Expected;
};

// The cases share one V and run in order, so earlier settings stay in force: V is already hidden
// when the focusable, margin and origin cases run. The origin case keeps the bounds at 5,5 because
// P, the former origin, lies at 0,0. SetX and SetY then see unchanged values and P is not laid out
// again.
TEST_F(ViewSetterTest, PropertySettersSideEffects) {
  const PropertyCase Cases[] = {
      {"alpha", [](CView* W) { W->SetAlpha(128); }, {"invalidate V 5,5,25,15"}},
      {"rotation", [](CView* W) { W->SetRotation(45); }, {"invalidate V 5,5,25,15", "invalidate V 5,5,25,15"}},
      {"pivot", [](CView* W) { W->SetPivotX(3); }, {"invalidate V 5,5,25,15", "invalidate V 5,5,25,15"}},
      {"shadow", [](CView* W) { W->SetShadowRadius(8); }, {"invalidate V 5,5,25,15", "invalidate V 5,5,25,15"}},
      {"cache", [](CView* W) { W->SetCacheEnabled(TRUE); }, {"invalidate V 5,5,25,15"}},
      {"background", [](CView* W) { W->SetBackgroundColour(0xFF00FF00); }, {"layout-pass V"}},
      {"clip", [](CView* W) { W->SetClipChildren(TRUE); }, {"layout-pass V"}},
      {"glow", [](CView* W) { W->SetBoxGlow(TRUE); }, {"layout-pass V"}},
      {"scale", [](CView* W) { W->SetScale(2.0f); }, {"layout-pass V"}},
      {"visible", [](CView* W) { W->SetVisible(FALSE); },
       {"invalidate V 5,5,25,15", "layout-pass V", "LV arrange V", "LP arrange P"}},
      {"focusable", [](CView* W) { W->SetFocusable(TRUE); }, {}},
      {"margin", [](CView* W) { W->SetAlignMarginX(4); }, {}},
      {"origin", [](CView* W) { W->SetOrigin(nullptr); },
       {"layout-pass V", "invalidate V 5,5,25,15", "invalidate V 5,5,25,15", "layout-pass C", "V x-changed",
        "invalidate V 5,5,25,15", "invalidate V 5,5,25,15", "layout-pass C", "V y-changed"}},
  };
  for (const PropertyCase& Case : Cases) {
    // Only the log is reset between cases, not the view.
    L.Clear();
    Case.Apply(V);
    EXPECT_EQ(L.Entries, Case.Expected) << Case.Name;
  }
}

TEST_F(ViewSetterTest, ContentFlagsFollowTheirSetters) {
  EXPECT_FALSE(V->GetHasContent());
  V->SetBoxFrame(FALSE);
  EXPECT_FALSE(V->GetHasContent()) << "clearing a box flag sets nothing";
  V->SetBackgroundImageEnabled(TRUE);
  EXPECT_TRUE(V->GetHasContent());
  // The same call as above, now with the flag set. Together the two show that turning a box flag
  // off leaves the content flag alone in either state.
  V->SetBoxFrame(FALSE);
  EXPECT_TRUE(V->GetHasContent()) << "and never clears it";
}

TEST_F(ViewSetterTest, CachesUpwardAreCleared) {
  P->SetCacheEnabled(TRUE);
  V->SetCacheEnabled(TRUE);
  // No render pass here: only the clearing is observable; a move of C
  // clears the caches from its parent up.
  C->SetX(3);
  EXPECT_FALSE(P->GetCacheValid());
  EXPECT_FALSE(V->GetCacheValid());
}

// The test installs no host, so positions must follow from the setters alone. D starts at 10 + 5 +
// 1 = 16 and 20 + 6 + 2 = 28.
TEST(ViewGeometryTest, AbsolutePositionsFollowEveryMove) {
  Log L;
  CView* A = MakeView(&L, "A", nullptr, 10, 20, 100, 100);
  CView* B = MakeView(&L, "B", A, 5, 6, 50, 50);
  CView* D = MakeView(&L, "D", B, 1, 2, 5, 5);
  EXPECT_EQ(D->GetAbsX(), 16);
  EXPECT_EQ(D->GetAbsY(), 28);
  // Moving the top view must reach two levels down: -10 + 5 = -5 for B, and -5 + 1 = -4 for D.
  A->SetX(-10);
  A->SetY(0);
  EXPECT_EQ(B->GetAbsX(), -5);
  EXPECT_EQ(D->GetAbsX(), -4);
  EXPECT_EQ(D->GetAbsY(), 8);
  // The comparison is the other view's position minus this one's, so it is positive when the other
  // lies further right or down: -4 - (-10) = 6, and 0 - 8 = -8.
  EXPECT_EQ(A->CompareX(D), 6);
  EXPECT_EQ(D->CompareY(A), -8);
  CView* Q = MakeView(&L, "Q", nullptr, 300, 400, 10, 10);
  // B keeps its own 5,6 and is measured from Q instead of A, which puts D at 300 + 5 + 1 = 306 and
  // 400 + 6 + 2 = 408.
  Q->AddChild(B);
  EXPECT_EQ(D->GetAbsX(), 306) << "a new parent is a new origin";
  EXPECT_EQ(D->GetAbsY(), 408);
  A->Release();
  Q->Release();
}

TEST(ViewGeometryTest, BoundsAndContainsPointAreHalfOpen) {
  Log L;
  CView* V = MakeView(&L, "V", nullptr, 10, 20, 5, 4);
  GUI_RECT R;
  EXPECT_EQ(V->GetBounds(&R), &R);
  EXPECT_EQ(R.Left, 10.0f);
  EXPECT_EQ(R.Top, 20.0f);
  EXPECT_EQ(R.Right, 15.0f);
  EXPECT_EQ(R.Bottom, 24.0f);
  // The left and top edges belong to the view, the right and bottom ones do not: with 5 x 4 at
  // 10,20 the last point inside is 14,23.
  const struct {
    INT32 X, Y;
    BOOLEAN Inside;
  } Points[] = {{10, 20, TRUE}, {14, 23, TRUE}, {15, 20, FALSE}, {10, 24, FALSE}, {9, 21, FALSE}, {12, 19, FALSE}};
  for (const auto& P : Points) {
    EXPECT_EQ(V->ContainsPoint(P.X, P.Y), P.Inside) << P.X << "," << P.Y;
  }
  V->Release();
}

TEST(ViewGeometryTest, PositionsAndSizesAreClamped) {
  Log L;
  // Positions are limited in both directions, while sizes stop at 0 from below, so -5 becomes an
  // empty width.
  CView* A = MakeView(&L, "A", nullptr, INT_MAX, INT_MIN, -5, INT_MAX);
  EXPECT_EQ(A->GetX(), kGuiCoordinateLimit);
  EXPECT_EQ(A->GetY(), -kGuiCoordinateLimit);
  EXPECT_EQ(A->GetWidth(), 0);
  EXPECT_EQ(A->GetHeight(), kGuiCoordinateLimit);
  // Each level adds the largest allowed x to its parent's absolute x. The sum is formed in 64 bits
  // and clamped at every level, so the deepest view ends exactly at the absolute limit.
  CView* B = MakeView(&L, "B", A, INT_MAX, 0, INT_MAX, 1);
  CView* D = MakeView(&L, "D", B, INT_MAX, 0, INT_MAX, 1);
  CView* E = MakeView(&L, "E", D, INT_MAX, 0, INT_MAX, 1);
  CView* F = MakeView(&L, "F", E, INT_MAX, 0, INT_MAX, 1);
  EXPECT_EQ(F->GetAbsX(), kGuiAbsoluteLimit);
  EXPECT_FALSE(F->ContainsPoint(INT_MAX, 0));  // no overflow on the way
  GUI_RECT R;
  F->GetBounds(&R);
  // The right edge is also summed in 64 bits before it becomes a float, so it does not wrap round
  // to the left of the view.
  EXPECT_GT(R.Right, R.Left);
  A->Release();
}

TEST(ViewGeometryTest, EffectiveAlphaMultipliesUpTheTree) {
  Log L;
  CView* A = MakeView(&L, "A", nullptr, 0, 0, 1, 1);
  CView* B = MakeView(&L, "B", A, 0, 0, 1, 1);
  CView* D = MakeView(&L, "D", B, 0, 0, 1, 1);
  EXPECT_EQ(D->GetEffectiveAlpha(), 255);
  B->SetAlpha(128);
  D->SetAlpha(128);
  EXPECT_EQ(D->GetEffectiveAlpha(), 64);
  A->SetAlpha(100);
  EXPECT_EQ(D->GetEffectiveAlpha(), 25);  // 128 * 128 / 255 = 64, 64 * 100 / 255 = 25
  // One fully transparent ancestor makes the whole product 0, whatever the views below it have.
  A->SetAlpha(0);
  EXPECT_EQ(D->GetEffectiveAlpha(), 0);
  A->Release();
}

TEST(ViewGeometryTest, NewChildTakesTheParentsForegroundColour) {
  Log L;
  CView* A = MakeView(&L, "A", nullptr, 0, 0, 1, 1);
  A->SetForegroundColour(0xFF112233);
  // Built directly rather than with MakeView, so the values below are the constructor's own. Of
  // the colours, the foreground comes from the parent and the background starts at 0.
  CView* B = new CView(A);
  EXPECT_EQ(B->GetForegroundColour(), 0xFF112233u);
  EXPECT_EQ(B->GetBackgroundColour(), 0u);
  EXPECT_FALSE(B->GetHasContent());
  EXPECT_EQ(B->GetAlpha(), 255);
  EXPECT_EQ(B->GetHAlign(), kViewAlignNone);
  EXPECT_TRUE(B->GetBoxFrame());
  EXPECT_TRUE(B->GetBoxFill());
  EXPECT_FALSE(B->GetBoxGlow());
  EXPECT_TRUE(B->GetVisible());
  EXPECT_FALSE(B->GetEnabled());
  EXPECT_EQ(B->GetScale(), 1.0f);
  A->Release();
}

}  // namespace
