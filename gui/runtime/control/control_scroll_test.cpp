// CControl's scroll animation: a child brought into a viewport by its
// start or end edge, vertically and horizontally, animated over 100 ms with
// EaseInCubic on the animation manager, or at once; and the animation's
// manager slot freed with the control.
#include "gui/runtime/control/control.h"
#include "gui/runtime/control/testing/control_test_support.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/testing/gui_clock_test_support.h"

namespace {

// Scrolls a child into a viewport by moving the content view that holds it, with a clock the tests
// advance by hand. A test asks Owner for a scroll or a jump, lets time pass through FrameAfter or
// RunToEnd, and compares the child's absolute position with the viewport's. The animation manager
// is obtained from a global function, so it is reset around each test to keep animations from
// reaching the next one.
class ControlScrollTest : public controltest::ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    Clock = std::make_unique<guiclocktest::ScopedPlatformClock>(Platform->core().GetClock());
    Manager = GetAnimationManager();
    Manager->Reset();
    // No handler is told of frame requests, so the tests poll IsFrameRequested and call Tick
    // themselves.
    Manager->SetFrameRequestHandler(nullptr);
    // Viewport at (50, 40), 200 x 100, in the box; the content inside it
    // holds a child at (400, 300), 30 x 20.
    Owner = Make();
    Viewport = viewtest::MakeView(&L, "viewport", BoxView, 50, 40, 200, 100);
    Content = viewtest::MakeView(&L, "content", Viewport, 0, 0, 1000, 1000);
    Child = viewtest::MakeView(&L, "child", Content, 400, 300, 30, 20);
  }
  void TearDown() override {
    // The manager drops its animations while the clock is still in place.
    Manager->Reset();
    Clock.reset();
    ControlFixture::TearDown();
  }
  VOID FrameAfter(UINT64 Ms) {
    // The clock counts nanoseconds: 40 ms is 40,000,000.
    Platform->core().GetClock().Advance(Ms * 1000000);
    if (Manager->IsFrameRequested()) {
      Manager->Tick();
    }
  }
  VOID RunToEnd() {
    // Four frames of 40 ms make 160 ms, past the 100 ms an animation lasts.
    for (int Frame = 0; Frame < 4; Frame++) FrameAfter(40);
  }

  std::unique_ptr<guiclocktest::ScopedPlatformClock> Clock;
  CAnimationManager* Manager = nullptr;
  CControl* Owner = nullptr;
  CView* Viewport = nullptr;
  CView* Content = nullptr;
  CView* Child = nullptr;
};

TEST_F(ControlScrollTest, StartEdgeWithNoMarginLandsOnTheViewportsTop) {
  // The last three arguments are margin, axis (0 vertical, 1 horizontal) and mode (1 start edge, 2
  // end edge).
  Owner->ScrollChildIntoView(Content, Child, Viewport, 0, 0, 1);
  EXPECT_EQ(Owner->AnimatedView, Content);
  // The child lies 300 below the content's top, so the content has to move to 0 - 300 to bring it
  // to the viewport's top.
  EXPECT_EQ(Owner->ToY, -300);
  EXPECT_EQ(Owner->ToX, 0);
  ASSERT_TRUE(Owner->GetAnimation()->IsRunning());
  FrameAfter(50);  // halfway: t^3 = 0.125 of the way
  // An eighth of -300 is -37.5, held as the whole number -37.
  EXPECT_EQ(Content->GetY(), -37);
  EXPECT_EQ(Content->GetX(), 0);
  RunToEnd();
  EXPECT_FALSE(Owner->GetAnimation()->IsRunning());
  EXPECT_EQ(Child->GetAbsY(), Viewport->GetAbsY());
}

TEST_F(ControlScrollTest, EdgesAndAxesPlaceTheChildInsideTheViewport) {
  struct Case {
    UINT32 Axis;
    UINT32 Mode;
    INT32 Margin;
  } const Cases[] = {{0, 1, 10}, {0, 2, 5}, {1, 1, 7}, {1, 2, 3}};
  for (const Case& K : Cases) {
    // Puts the content back, so that a move left over from the previous case cannot upset the
    // check that the other axis stays at 0.
    Content->SetX(0);
    Content->SetY(0);
    Owner->ScrollChildIntoView(Content, Child, Viewport, K.Margin, K.Axis, K.Mode);
    RunToEnd();
    if (K.Axis == 0) {
      EXPECT_EQ(Content->GetX(), 0);
      if (K.Mode == 1) {
        EXPECT_EQ(Child->GetAbsY(), Viewport->GetAbsY() + K.Margin);
      } else {
        // The child's bottom edge is its top plus its height of 20. With margin 5 its top lands at
        // 100 - 5 - 20 = 75 in the viewport, which puts the content at 75 - 300 = -225.
        EXPECT_EQ(Child->GetAbsY() + 20, Viewport->GetAbsY() + 100 - K.Margin);
      }
    } else {
      EXPECT_EQ(Content->GetY(), 0);
      if (K.Mode == 1) {
        EXPECT_EQ(Child->GetAbsX(), Viewport->GetAbsX() + K.Margin);
      } else {
        // With margin 3 the child's left lands at 200 - 3 - 30 = 167, so the content goes to 167 -
        // 400 = -233.
        EXPECT_EQ(Child->GetAbsX() + 30, Viewport->GetAbsX() + 200 - K.Margin);
      }
    }
  }
}

TEST_F(ControlScrollTest, OtherAxesAndModesDoNothing) {
  Owner->ScrollChildIntoView(Content, Child, Viewport, 0, 2, 1);
  Owner->ScrollChildIntoView(Content, Child, Viewport, 0, 0, 3);
  Owner->ScrollChildIntoView(nullptr, Child, Viewport, 0, 0, 1);
  // A jump takes no axis and works vertically; its last argument is the mode, and 0 is neither
  // edge.
  Owner->JumpChildIntoView(Content, Child, Viewport, 0, 0);
  EXPECT_FALSE(Owner->GetAnimation()->IsRunning());
  EXPECT_EQ(Owner->AnimatedView, nullptr);
  EXPECT_EQ(Content->GetY(), 0);
}

TEST_F(ControlScrollTest, AJumpMovesAtOnce) {
  Owner->JumpChildIntoView(Content, Child, Viewport, 10, 1);
  EXPECT_EQ(Child->GetAbsY(), Viewport->GetAbsY() + 10);
  EXPECT_FALSE(Owner->GetAnimation()->IsRunning());
  // Starts from where the first jump left the content, at 10 - 300 = -290. The child's top must
  // now be at 100 - 4 - 20 = 76, so the content moves to -224: the target depends on the child's
  // place in the content, not on the earlier scroll.
  Owner->JumpChildIntoView(Content, Child, Viewport, 4, 2);
  EXPECT_EQ(Child->GetAbsY() + 20, Viewport->GetAbsY() + 100 - 4);
}

TEST_F(ControlScrollTest, DestroyingTheControlFreesItsAnimationSlot) {
  Owner->ScrollChildIntoView(Content, Child, Viewport, 0, 0, 1);
  // The slot number is saved now because Owner is destroyed with its view below and must not be
  // used after that.
  INT32 Slot = Owner->GetAnimation()->GetManagerIndex();
  ASSERT_GE(Slot, 0);
  ASSERT_NE(Manager->GetSlot(static_cast<UINT32>(Slot)), nullptr);
  BoxView->RemoveChild(Owner->GetView());
  EXPECT_EQ(Manager->GetSlot(static_cast<UINT32>(Slot)), nullptr);
  FrameAfter(50);  // nothing left to step
  EXPECT_EQ(Content->GetY(), 0);
}

TEST_F(ControlScrollTest, AContentViewDestroyedMidwayIsForgotten) {
  Owner->ScrollChildIntoView(Content, Child, Viewport, 0, 0, 1);
  FrameAfter(50);
  // Owner's own view stays in the box, so the control outlives the view it is animating and has to
  // drop its pointer to it.
  BoxView->RemoveChild(Viewport);  // the content view goes with it
  EXPECT_EQ(Owner->AnimatedView, nullptr);
  RunToEnd();  // the remaining steps touch nothing
  EXPECT_FALSE(Owner->GetAnimation()->IsRunning());
}

}  // namespace
