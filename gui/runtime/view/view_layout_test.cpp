// Alignment in the parent, auto-size to the visible children, keeping a
// view inside its viewport, and the layout hook's re-runs.
#include <gtest/gtest.h>

#include "gui/runtime/view/testing/view_test_support.h"

namespace {

using namespace viewtest;

// These tests build small view trees with MakeView, change one property or call one method, and
// compare the resulting position, size or log with worked values. The table tests build a fresh
// tree for each row, so no row sees the state another left behind. Alignment is driven through its
// setters, which act at once, while auto-size and viewport moves are tested both by direct calls
// and as a result of other changes. Each tree is given back by releasing its root alone.
struct AlignCase {
  INT32 HAlign;
  INT32 VAlign;
  INT32 ParentWidth;
  INT32 ParentHeight;
  INT32 X;  // expected
  INT32 Y;
};

// Centre gives (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20; the end alignment gives 100 - 7 - 20 =
// 73 and 50 - 3 - 10 = 37.
TEST(ViewAlignTest, AlignmentsInTheParent) {
  // Child 20 x 10 at (5, 6), margins 7 and 3.
  const AlignCase Cases[] = {
      {kViewAlignStart, kViewAlignStart, 100, 50, 7, 3},
      {kViewAlignCentre, kViewAlignCentre, 100, 50, 40, 20},
      {kViewAlignEnd, kViewAlignEnd, 100, 50, 73, 37},
      {kViewAlignNone, kViewAlignNone, 100, 50, 5, 6},
      {kViewAlignCentre, kViewAlignNone, 101, 50, 40, 6},    // 81 / 2 truncates
      {kViewAlignCentre, kViewAlignCentre, 10, 1, -5, -4},   // -11 / 2 and -9 / 2 truncate toward zero
      {kViewAlignEnd, kViewAlignStart, 10, 50, -17, 3},
      {99, -1, 100, 50, 5, 6},                               // unknown alignments leave the position
  };
  for (const AlignCase& Case : Cases) {
    Log L;
    CView* P = MakeView(&L, "P", nullptr, 0, 0, Case.ParentWidth, Case.ParentHeight);
    CView* V = MakeView(&L, "V", P, 5, 6, 20, 10);
    // The margins go in before the alignments because their setters only store the value; it is
    // SetHAlign and SetVAlign that compute the position from them.
    V->SetAlignMarginX(7);
    V->SetAlignMarginY(3);
    V->SetHAlign(Case.HAlign);
    V->SetVAlign(Case.VAlign);
    EXPECT_EQ(V->GetX(), Case.X) << Case.HAlign << " in " << Case.ParentWidth;
    EXPECT_EQ(V->GetY(), Case.Y) << Case.VAlign << " in " << Case.ParentHeight;
    P->Release();
  }
}

// Centre and end need the parent's size and so leave the position alone here; start needs only the
// margin.
TEST(ViewAlignTest, WithoutParentOnlyTheStartAlignmentActs) {
  Log L;
  CView* V = MakeView(&L, "V", nullptr, 5, 6, 20, 10);
  V->SetAlignMarginX(7);
  V->SetHAlign(kViewAlignCentre);
  V->SetVAlign(kViewAlignEnd);
  EXPECT_EQ(V->GetX(), 5);
  EXPECT_EQ(V->GetY(), 6);
  V->SetHAlign(kViewAlignStart);
  EXPECT_EQ(V->GetX(), 7);
  V->Release();
}

TEST(ViewAlignTest, AResizedParentRealignsItsSubtree) {
  Log L;
  CView* P = MakeView(&L, "P", nullptr, 0, 0, 100, 100);
  CView* V = MakeView(&L, "V", P, 0, 0, 40, 40);
  CView* W = MakeView(&L, "W", V, 0, 0, 10, 10);
  V->SetHAlign(kViewAlignCentre);
  W->SetVAlign(kViewAlignEnd);
  EXPECT_EQ(V->GetX(), 30);
  EXPECT_EQ(W->GetY(), 30);
  // Nothing is called on V: the new parent width alone must move it, to (200 - 40) / 2 = 80.
  P->SetWidth(200);
  EXPECT_EQ(V->GetX(), 80);
  V->SetHeight(60);
  EXPECT_EQ(W->GetY(), 50);
  // W keeps x 0 inside V, so its absolute x follows V's move to 80.
  EXPECT_EQ(W->GetAbsX(), 80);
  P->Release();
}

struct AutoSizeCase {
  BOOLEAN Both;
  BOOLEAN WidthOnly;
  BOOLEAN HeightOnly;
  INT32 Width;  // expected
  INT32 Height;
};

// A ends at x 10 + 30 = 40 and B at y 40 + 10 = 50, so the width is 40 + 2 + 3 = 45 and the
// height, which takes no padding, is 50. With no flag set, AutoSize returns early and the view
// stays 1 x 1.
TEST(ViewAutoSizeTest, FlagsChooseTheAxes) {
  // Visible children reach x 40 and y 50; a hidden one reaches 500; the
  // paddings 2 and 3 are added to the width.
  const AutoSizeCase Cases[] = {
      {FALSE, FALSE, FALSE, 1, 1},
      {TRUE, FALSE, FALSE, 45, 50},
      {FALSE, TRUE, FALSE, 45, 1},
      {FALSE, FALSE, TRUE, 1, 50},
      {FALSE, TRUE, TRUE, 45, 50},
  };
  for (const AutoSizeCase& Case : Cases) {
    Log L;
    CView* P = MakeView(&L, "P", nullptr, 0, 0, 1, 1);
    MakeView(&L, "A", P, 10, 5, 30, 20);
    MakeView(&L, "B", P, 0, 40, 10, 10);
    MakeView(&L, "H", P, 0, 0, 500, 500)->SetVisible(FALSE);
    P->SetPaddingX(2);
    P->SetPaddingY(3);
    P->SetAutoSize(Case.Both);
    P->SetAutoWidth(Case.WidthOnly);
    P->SetAutoHeight(Case.HeightOnly);
    // The flag and padding setters only store their values, so the sizing has to be asked for.
    P->AutoSize();
    EXPECT_EQ(P->GetWidth(), Case.Width) << int(Case.Both) << int(Case.WidthOnly) << int(Case.HeightOnly);
    EXPECT_EQ(P->GetHeight(), Case.Height) << int(Case.Both) << int(Case.WidthOnly) << int(Case.HeightOnly);
    P->Release();
  }
}

TEST(ViewAutoSizeTest, ChildChangesResizeTheParentAndChainUpward) {
  Log L;
  RecordingHost Host(&L);
  Host.RecordInvalidate = FALSE;
  Host.RecordLayout = FALSE;
  HostScope Scope(&Host);
  CView* G = MakeView(&L, "G", nullptr, 0, 0, 1, 1);
  G->SetAutoSize(TRUE);
  CView* P = MakeView(&L, "P", G, 3, 4, 1, 1);
  P->SetAutoSize(TRUE);
  CView* A = MakeView(&L, "A", P, 0, 0, 10, 10);
  EXPECT_EQ(P->GetWidth(), 10);
  // P sits at x 3 in G and is now 10 wide, so G grows to 13 without a call of its own.
  EXPECT_EQ(G->GetWidth(), 13);
  A->SetX(20);
  EXPECT_EQ(P->GetWidth(), 30);
  EXPECT_EQ(G->GetWidth(), 33);
  // P's y of 4 plus its height of 10.
  EXPECT_EQ(G->GetHeight(), 14);
  A->SetVisible(FALSE);
  P->AutoSize();
  EXPECT_EQ(P->GetWidth(), 0) << "only visible children count";
  G->Release();
}

struct ViewportCase {
  INT32 X, Y, W, H;
  INT32 ExpectX, ExpectY;
};

// A view at x 90 and 20 wide ends at 110, which is 10 past the port, so it moves back to 80. An
// empty view skips the early return for contained views, but passes no edge and so gets a shift of
// 0.
TEST(ViewViewportTest, MoveIntoTheClippingAncestor) {
  const ViewportCase Cases[] = {
      {10, 10, 20, 20, 10, 10},   // inside: stays
      {-5, 10, 20, 20, 0, 10},    // left of it
      {90, 95, 20, 20, 80, 80},   // past the right and bottom edges
      {-30, 200, 20, 20, 0, 80},
      {80, 80, 20, 20, 80, 80},   // touching the far edges is inside
      {50, 50, 0, 0, 50, 50},     // empty: no shift is needed
  };
  for (const ViewportCase& Case : Cases) {
    Log L;
    CView* Port = MakeView(&L, "Port", nullptr, 0, 0, 100, 100);
    Port->SetClipChildren(TRUE);
    // Mid does not clip, so the search for a viewport must walk past it, however large it is.
    CView* Mid = MakeView(&L, "Mid", Port, 0, 0, 500, 500);  // not a viewport
    CView* V = MakeView(&L, "V", Mid, Case.X, Case.Y, Case.W, Case.H);
    V->MoveIntoViewport();
    EXPECT_EQ(V->GetX(), Case.ExpectX) << Case.X << "," << Case.Y;
    EXPECT_EQ(V->GetY(), Case.ExpectY) << Case.X << "," << Case.Y;
    EXPECT_EQ(V->FindViewport(), Port);
    Port->Release();
  }
}

TEST(ViewViewportTest, KeepInViewportActsAfterAResize) {
  Log L;
  CView* Port = MakeView(&L, "Port", nullptr, 0, 0, 100, 100);
  Port->SetClipChildren(TRUE);
  CView* V = MakeView(&L, "V", Port, 90, 10, 5, 5);
  V->SetKeepInViewport(TRUE);
  // The view ended at 95 and fitted; at width 20 it would end at 110, so the resize itself must
  // pull it back by 10.
  V->SetWidth(20);
  EXPECT_EQ(V->GetX(), 80);
  Port->Release();
}

TEST(ViewViewportTest, WithoutClippingAncestorTheRootViewIsTheViewport) {
  Log L;
  RecordingHost Host(&L);
  HostScope Scope(&Host);
  CView* Root = MakeView(&L, "Root", nullptr, 0, 0, 640, 480);
  // FindViewport falls back to the host's root view when no ancestor clips, so the host must know
  // it first.
  Host.Root = Root;
  CView* V = MakeView(&L, "V", Root, 630, 470, 20, 20);
  EXPECT_EQ(V->FindViewport(), Root);
  V->MoveIntoViewport();
  EXPECT_EQ(V->GetX(), 620);
  EXPECT_EQ(V->GetY(), 460);
  EXPECT_TRUE(V->IntersectsScreen());
  V->SetX(640);
  EXPECT_FALSE(V->IntersectsScreen()) << "touching the edge is no overlap";
  // Cleared before the release, so that the host is not left pointing at a view that may be gone.
  Host.Root = nullptr;
  Root->Release();
}

TEST(ViewLayoutHookTest, RunLayoutArrangesThenNotifies) {
  Log L;
  RecordingLayout Layout(&L, "LL");
  CView* V = MakeView(&L, "V", nullptr, 0, 0, 10, 10);
  RecordingSubscriber Sub(&L, "sub");
  V->AddSubscriber(&Sub, kViewNotifyY);  // 18 shares bit 2 with the y mask
  V->SetLayout(&Layout);
  // SetLayout already arranges once; clearing the log leaves just the calls under test.
  L.Clear();
  V->RunLayout();
  // With FALSE only AutoSize runs, and without auto-size flags it does nothing, so this adds no
  // log entry.
  V->AutoSizeAndRelayout(FALSE);
  EXPECT_EQ(L.Entries, std::vector<std::string>({"LL arrange V", "sub pending"}));
  V->Release();
}

}  // namespace
