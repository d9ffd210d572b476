// Changes that show without a move or a resize: hiding a drawn view takes
// its pixels off the screen, bringing a view to the front or sending it to
// the back repaints the overlap, and an alpha or visibility change below a
// view that caches its subtree shows on the next frame.
#include "gui/runtime/draw/testing/render_test_support.h"

namespace {

using namespace rendertest;

using ViewRepaintTest = RenderFixture;

TEST_F(ViewRepaintTest, HidingADrawnViewTakesItsPixelsOff) {
  CView* V = MakeView(Root, 10, 10, 40, 40, 0xFFFF0000);
  Frame();
  ASSERT_EQ(Fb(20, 20), 0xFF0000u);
  V->SetVisible(FALSE);
  Frame();
  EXPECT_EQ(Fb(20, 20), 0u) << "the hidden view's area is repainted";
  V->SetVisible(TRUE);
  Frame();
  EXPECT_EQ(Fb(20, 20), 0xFF0000u) << "and shown again";
}

TEST_F(ViewRepaintTest, OrderChangesRepaintTheOverlap) {
  CView* Back = MakeView(Root, 10, 10, 40, 40, 0xFFFF0000);
  CView* Front = MakeView(Root, 30, 30, 40, 40, 0xFF00FF00);
  Frame();
  ASSERT_EQ(Fb(35, 35), 0x00FF00u);
  Back->BringToFront();
  Frame();
  EXPECT_EQ(Fb(35, 35), 0xFF0000u) << "brought to the front";
  Back->SendToBack();
  Frame();
  EXPECT_EQ(Fb(35, 35), 0x00FF00u) << "sent to the back";
  Front->SendToBack();
  Frame();
  EXPECT_EQ(Fb(35, 35), 0xFF0000u);
}

struct CachedCase {
  const char* Name;
  void (*Change)(CView* Child);
};

TEST_F(ViewRepaintTest, ChangesBelowACachedViewShow) {
  const CachedCase Cases[] = {
      {"alpha", [](CView* C) { C->SetAlpha(0); }},
      {"visibility", [](CView* C) { C->SetVisible(FALSE); }},
      {"order", [](CView* C) { C->SendToBack(); }},
  };
  for (const CachedCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    CView* Cached = MakeView(Root, 100, 100, 60, 60);
    MakeView(Cached, 0, 0, 60, 60, 0xFF0000FF);  // blue under the child
    CView* Child = MakeView(Cached, 10, 10, 20, 20, 0xFFFFFFFF);
    Cached->SetCacheEnabled(TRUE);
    Frame();
    ASSERT_TRUE(Cached->GetCacheValid());
    ASSERT_EQ(Fb(115, 115), 0xFFFFFFu);
    Case.Change(Child);
    Frame();
    EXPECT_EQ(Fb(115, 115), 0x0000FFu) << "the blue view under the child shows";
    Root->RemoveChild(Cached);
    Frame();
  }
}

}  // namespace
