// The render manager: the dirty area of a view (off screen, shadow,
// rotation), one layout and one paint event per frame whatever the number
// of requests, the frame copied to the screen, the whole screen while a
// backdrop blur is visible, and views forgotten when they are destroyed.
#include <vector>

#include "gui/runtime/draw/testing/render_test_support.h"

namespace {

using namespace rendertest;

std::vector<UINT32>* gEvents = nullptr;
VOID RecordEvent(UINT32 Event) { gEvents->push_back(Event); }

class RenderManagerTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    gEvents = &Events;
    GetRenderManager()->SetEventRequestHandler(RecordEvent);
    Frame();  // nothing pending afterwards
    Events.clear();
  }
  void TearDown() override {
    RenderFixture::TearDown();
    gEvents = nullptr;
  }
  GUI_RECT Only() {
    const CDirtyRectList& D = GetRenderManager()->GetDirtyRects();
    EXPECT_EQ(D.GetCount(), 1u);
    return D.Get(0);
  }
  std::vector<UINT32> Events;
};

TEST_F(RenderManagerTest, AViewOffTheScreenLeavesNothingDirty) {
  CView* V = MakeView(Root, -100, 10, 50, 50);
  Frame();
  Events.clear();
  V->Invalidate();
  EXPECT_EQ(GetRenderManager()->GetDirtyRects().GetCount(), 0u);
  EXPECT_FALSE(GetRenderManager()->IsPaintRequested());
  EXPECT_TRUE(Events.empty());
}

TEST_F(RenderManagerTest, AShadowGrowsTheAreaAndTheScreenCutsIt) {
  CView* V = MakeView(Root, 4, 100, 50, 40);
  V->SetShadowEnabled(TRUE);
  V->SetShadowRadius(8);
  Frame();
  V->Invalidate();
  GUI_RECT R = Only();
  EXPECT_EQ(R.Left, 0);
  EXPECT_EQ(R.Top, 92);
  EXPECT_EQ(R.Right, 62);
  EXPECT_EQ(R.Bottom, 148);
}

TEST_F(RenderManagerTest, ARotatedViewAddsItsRotatedBoxGrownByOnePixel) {
  CView* V = MakeView(Root, 100, 100, 100, 100);
  V->SetPivotX(50);
  V->SetPivotY(50);
  V->SetRotation(45);
  Frame();
  V->Invalidate();
  // Half the diagonal is 70.71: the box runs from 79.29 to 220.71,
  // truncated to 79 and 220, one pixel more each way.
  GUI_RECT R = Only();
  EXPECT_EQ(R.Left, 78);
  EXPECT_EQ(R.Top, 78);
  EXPECT_EQ(R.Right, 221);
  EXPECT_EQ(R.Bottom, 221);
}

TEST_F(RenderManagerTest, AChildOfARotatedViewTurnsWithIt) {
  CView* P = MakeView(Root, 100, 100, 200, 100);
  CView* C = MakeView(P, 0, 0, 20, 20);
  P->SetPivotX(100);
  P->SetPivotY(50);
  P->SetRotation(180);
  Frame();
  C->Invalidate();
  // Turned half round the parent's centre (200, 150): (280..300, 180..200).
  GUI_RECT R = Only();
  EXPECT_LE(R.Left, 279);
  EXPECT_GE(R.Right, 301);
  EXPECT_LE(R.Top, 179);
  EXPECT_GE(R.Bottom, 201);
}

TEST_F(RenderManagerTest, RequestsRaiseOneEventPerFrame) {
  CView* V = MakeView(Root, 10, 10, 10, 10);
  for (int I = 0; I < 5; I++) {
    V->RequestLayout();
    GetRenderManager()->RequestLayout(V);
    V->Invalidate();
  }
  EXPECT_EQ(Events, (std::vector<UINT32>{kRenderEventLayout, kRenderEventPaint}));
  EXPECT_TRUE(V->IsLayoutPending());
  GetRenderManager()->OnEvent(kRenderEventLayout, 0);
  EXPECT_FALSE(GetRenderManager()->IsLayoutRequested());
  EXPECT_TRUE(GetRenderManager()->IsPaintRequested());
  GetRenderManager()->OnEvent(kRenderEventPaint, 1);
  EXPECT_FALSE(GetRenderManager()->IsPaintRequested());
  EXPECT_EQ(GetRenderManager()->GetDirtyRects().GetCount(), 0u);
  V->Invalidate();
  EXPECT_EQ(Events.back(), kRenderEventPaint);
  EXPECT_EQ(Events.size(), 3u);
}

TEST_F(RenderManagerTest, OnlyDirtyRectanglesReachTheScreen) {
  CView* A = MakeView(Root, 10, 10, 30, 30, 0xFFFF0000);
  CView* B = MakeView(Root, 300, 10, 30, 30, 0xFF00FF00);
  Frame();
  EXPECT_EQ(Fb(20, 20), 0xFF0000u);
  EXPECT_EQ(Fb(310, 20), 0x00FF00u);
  FillScreen(0x123456);
  A->SetBackgroundColour(0xFF0000FF);
  Frame();
  EXPECT_EQ(Fb(20, 20), 0x0000FFu);
  EXPECT_EQ(Fb(310, 20), 0x123456u) << "B was not dirty: the screen keeps what it had";
  EXPECT_EQ(Fb(500, 500), 0x123456u);
  (void)B;
}

TEST_F(RenderManagerTest, ABackdropBlurCopiesAndRepaintsTheWholeScreen) {
  MakeView(Root, 0, 0, 100, 100, 0xFFFFFFFF);
  CView* Panel = MakeView(Root, 200, 200, 100, 100);
  Panel->SetBlurBackdrop(TRUE);
  Frame();
  FillScreen(0x123456);
  Panel->SetAlpha(200);  // dirties the panel only
  Frame();
  EXPECT_EQ(Fb(700, 700), 0x000000u) << "the whole screen was copied";
  // The white square was blurred once from a fresh frame: its inside stays
  // white, its edge is soft.
  EXPECT_EQ(Fb(50, 50), 0xFFFFFFu);
  uint32_t Edge = Fb(100, 50);
  EXPECT_GT(Edge & 0xFF, 0x20u);
  EXPECT_LT(Edge & 0xFF, 0xE0u);
  Frame();
  Panel->SetAlpha(100);
  Frame();
  EXPECT_EQ(Fb(100, 50), Edge) << "blurring again starts from the same fresh frame";
}

TEST_F(RenderManagerTest, DestroyedViewsAreForgotten) {
  CView* Cursor = MakeView(Root, 0, 0, 8, 8);
  CView* Tip = MakeView(Root, 0, 0, 8, 8);
  CView* Key = MakeView(Root, 0, 0, 8, 8);
  GetRenderManager()->SetCursorView(Cursor);
  GetRenderManager()->SetTooltipView(Tip);
  GetRenderManager()->SetDefaultKeyView(Key);
  Root->RemoveChild(Cursor);
  Root->RemoveChild(Tip);
  EXPECT_EQ(GetRenderManager()->GetCursorView(), nullptr);
  EXPECT_EQ(GetRenderManager()->GetTooltipView(), nullptr);
  EXPECT_EQ(GetRenderManager()->GetDefaultKeyView(), Key);
  Root->Release();
  Root = nullptr;
  EXPECT_EQ(GetRenderManager()->GetRootView(), nullptr);
  EXPECT_EQ(GetRenderManager()->GetDefaultKeyView(), nullptr);
  EXPECT_EQ(GetRenderManager()->GetBackBuffer(), nullptr);
  Frame();  // nothing to draw, nothing breaks
}

}  // namespace
