// Tests of the pointer companions on the virtual clock: the velocity
// tracker (grab, bounds, velocity over five samples), the fling scroller
// (glide, page snapping, minimum duration, axes, stop on press) and the
// drag handler (resizing within bounds), with the application's pointer
// handler table.
#include "gui/runtime/gesture/pointer_tracker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/gesture/drag_handler.h"
#include "gui/runtime/gesture/kinetic_scroller.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/testing/gui_clock_test_support.h"
#include "gui/runtime/view/view.h"

namespace {

// A pointer handler that only takes a slot.
class IdleHandler : public CPointerHandler {};

class PointerTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App = GetGuiApplication();
    App->Reset();
    GetAnimationManager()->Reset();
    Parent = new CView();
    Parent->SetX(50);
    Parent->SetY(20);
    Parent->SetWidth(2000);
    Parent->SetHeight(2000);
    Child = new CView(Parent);
    Child->SetWidth(100);
    Child->SetHeight(80);
  }
  void TearDown() override {
    Parent->Release();
    GetAnimationManager()->Reset();
    App->Reset();
  }

  // The pointer pass of a press at (X, Y): the position, then the press.
  template <typename COMPANION>
  void Press(COMPANION& Companion, INT32 X, INT32 Y) {
    App->PointerX = (UINT32)X;
    App->PointerY = (UINT32)Y;
    Companion.OnPress();
  }
  // 10 ms later, a move to (X, Y) sent to every registered handler.
  void Move(INT32 X, INT32 Y) {
    Clock.AdvanceMs(10);
    App->PointerX = (UINT32)X;
    App->PointerY = (UINT32)Y;
    for (UINT32 Index = 0; Index < kGuiPointerHandlerCount; Index++)
      if (CPointerHandler* Handler = App->GetPointerHandler(Index)) Handler->OnPointerMove(X, Y, 0);
  }
  // Count moves of (Dx, Dy) each from the pointer's position.
  void Moves(int Count, INT32 Dx, INT32 Dy) {
    for (int I = 0; I < Count; I++) Move((INT32)App->PointerX + Dx, (INT32)App->PointerY + Dy);
  }
  // Advances the clock to Ms after now and runs one animation frame.
  void Frame(UINT64 Ms) {
    Clock.AdvanceMs(Ms);
    GetAnimationManager()->Tick();
  }
  // A flick at 1400 pixels per second to the right, released with the view
  // at x 0, without page snapping.
  void FlickRightFromZero(CFlingScroller& Scroller) {
    Scroller.SetView(Child);
    Scroller.SnapToPages = FALSE;
    Press(Scroller, 100, 100);
    Moves(6, 14, 0);
    Child->SetX(0);
    Scroller.OnRelease();
  }
  UINT32 RegisteredHandlers() {
    UINT32 Count = 0;
    for (UINT32 Index = 0; Index < kGuiPointerHandlerCount; Index++) Count += App->GetPointerHandler(Index) != nullptr;
    return Count;
  }

  emu::DriverTestPlatform Platform;
  guiclocktest::ScopedPlatformClock Clock{Platform.core().GetClock()};
  CGuiApplication* App = nullptr;
  CView* Parent = nullptr;
  CView* Child = nullptr;
};

TEST_F(PointerTrackerTest, TrackerMovesTheViewKeepingItsGrabOffset) {
  CVelocityTracker Tracker;
  Tracker.View = Child;
  Child->SetX(30);
  Child->SetY(40);
  Press(Tracker, 100, 90);  // the child is at (80, 60) on the screen
  EXPECT_TRUE(Tracker.Active);
  EXPECT_EQ(Tracker.GrabX, -20);
  EXPECT_EQ(Tracker.GrabY, -30);
  ASSERT_EQ(Tracker.HandlerIndex, 0);
  EXPECT_EQ(App->GetPointerHandler(0), Tracker.GetPointerHandler());
  Move(150, 70);
  EXPECT_EQ(Child->GetX(), 80);  // 150 - 20 - the parent's 50
  EXPECT_EQ(Child->GetY(), 20);
  Tracker.OnRelease();
  EXPECT_FALSE(Tracker.Active);
  EXPECT_EQ(RegisteredHandlers(), 0u);
  Move(300, 300);  // no longer registered: nothing moves
  EXPECT_EQ(Child->GetX(), 80);
}

TEST_F(PointerTrackerTest, TrackerMovesOnlyTheAxesOfItsModeWithinItsBounds) {
  struct Case {
    INT32 Mode;
    INT32 X, Y;
  } Cases[] = {{kTrackHorizontal, 100, 0}, {kTrackVertical, 0, 130}, {kTrackBoth, 100, 130}};
  for (const Case& C : Cases) {
    Child->SetX(0);
    Child->SetY(0);
    CVelocityTracker Tracker(C.Mode);
    Tracker.View = Child;
    Press(Tracker, 60, 30);
    Move(160, 160);
    EXPECT_EQ(Child->GetX(), C.X) << C.Mode;
    EXPECT_EQ(Child->GetY(), C.Y) << C.Mode;
    Tracker.OnRelease();
  }
  CVelocityTracker Bounded;
  Bounded.View = Child;
  Bounded.SetBounds(0, 10, 200, 50);
  Child->SetX(0);
  Child->SetY(10);
  Press(Bounded, 60, 40);
  Move(0, 0);  // left of the parent's origin and above the bounds
  EXPECT_EQ(Child->GetX(), 0);
  EXPECT_EQ(Child->GetY(), 10);
  Move(900, 900);
  EXPECT_EQ(Child->GetX(), 200);
  EXPECT_EQ(Child->GetY(), 50);
  Bounded.OnRelease();
}

TEST_F(PointerTrackerTest, VelocityIsTheMeanOfTheLastFiveSamples) {
  CVelocityTracker Tracker;
  Tracker.View = Child;
  Press(Tracker, 100, 100);
  Moves(3, 30, 0);   // older samples drop out of the ring
  Moves(5, 14, -7);  // 1400 and -700 pixels per second
  Tracker.OnRelease();
  EXPECT_EQ(Tracker.SampleCount, 8);
  EXPECT_DOUBLE_EQ(Tracker.VelocityX, 1400.0);
  EXPECT_DOUBLE_EQ(Tracker.VelocityY, -700.0);
}

TEST_F(PointerTrackerTest, ShortOrSmallGesturesHaveNoVelocity) {
  CVelocityTracker Tracker;
  Tracker.View = Child;
  Press(Tracker, 100, 100);
  Moves(4, 14, 0);
  Tracker.OnRelease();
  EXPECT_EQ(Tracker.VelocityX, 0.0);
  Press(Tracker, 100, 100);
  Moves(5, 2, 2);  // 10 pixels from the press: not more than 10
  Tracker.OnRelease();
  EXPECT_EQ(Tracker.SampleCount, 5);
  EXPECT_EQ(Tracker.VelocityX, 0.0);
  EXPECT_EQ(Tracker.VelocityY, 0.0);
}

TEST_F(PointerTrackerTest, FlingGlidesToWhereTheDecelerationStops) {
  CFlingScroller Scroller(kTrackHorizontal);
  FlickRightFromZero(Scroller);
  ASSERT_TRUE(Scroller.Animation.IsRunning());
  EXPECT_EQ(Scroller.RestX, 700);
  EXPECT_EQ(Scroller.Animation.GetRecord()->DurationMs, 1000u);
  Frame(500);
  EXPECT_EQ(Child->GetX(), 525);  // EaseOutQuad at half time: 0.75 of the way
  Frame(500);
  EXPECT_EQ(Child->GetX(), 700);
  Frame(100);
  EXPECT_FALSE(Scroller.Animation.IsRunning());
  EXPECT_EQ(Child->GetX(), 700);
  EXPECT_EQ(RegisteredHandlers(), 0u);
}

TEST_F(PointerTrackerTest, FlingSnapsToTheNearestPageInItsDirection) {
  struct Case {
    INT32 Dx;
    INT32 Start;
    INT32 Page;
    INT32 Rest;
  } Cases[] = {{14, 0, 300, 600}, {14, 0, 0, 700}, {-14, 0, 300, -600}, {14, 100, 400, 800}, {14, 50, 100, 800}};
  for (const Case& C : Cases) {
    CFlingScroller Scroller(kTrackHorizontal);
    Scroller.SetView(Child);
    Scroller.PageWidth = C.Page;
    Press(Scroller, 500, 100);
    Moves(6, C.Dx, 0);
    Child->SetX(C.Start);
    Scroller.OnRelease();
    EXPECT_EQ(Scroller.RestX, C.Rest) << C.Dx << " " << C.Start << " " << C.Page;
    Frame(1000);
    EXPECT_EQ(Child->GetX(), C.Rest) << C.Dx << " " << C.Start << " " << C.Page;
  }
  EXPECT_EQ(SnapToPage(150, 300, 1), 300);   // a half rounds in the direction of the fling
  EXPECT_EQ(SnapToPage(-150, 300, -1), -300);
  EXPECT_EQ(SnapToPage(149, 300, 1), 0);
}

TEST_F(PointerTrackerTest, SlowFlingStillAnimatesForHalfASecond) {
  CFlingScroller Scroller(kTrackVertical);
  Scroller.SetView(Child);
  Scroller.SnapToPages = FALSE;
  Press(Scroller, 100, 100);
  Moves(6, 0, 5);  // 500 pixels per second
  Child->SetY(0);
  Scroller.OnRelease();
  ASSERT_TRUE(Scroller.Animation.IsRunning());
  EXPECT_EQ(Scroller.Animation.GetRecord()->DurationMs, 500u);
  EXPECT_EQ(Scroller.RestY, 89);  // 500^2 / 2800
  Frame(500);
  EXPECT_EQ(Child->GetY(), 89);
}

TEST_F(PointerTrackerTest, ScrollerIgnoresFlicksAcrossItsAxis) {
  struct Case {
    INT32 Mode;
    INT32 Dx, Dy;
  } Cases[] = {{kTrackHorizontal, 0, 14}, {kTrackVertical, 14, 0}};
  for (const Case& C : Cases) {
    Child->SetX(0);
    Child->SetY(0);
    CFlingScroller Scroller(C.Mode);
    Scroller.SetView(Child);
    Press(Scroller, 100, 100);
    Moves(6, C.Dx, C.Dy);
    Scroller.OnRelease();
    EXPECT_FALSE(Scroller.Animation.IsRunning()) << C.Mode;
    EXPECT_EQ(Child->GetX(), 0) << C.Mode;
    EXPECT_EQ(Child->GetY(), 0) << C.Mode;
  }
}

TEST_F(PointerTrackerTest, MinimumBoundHoldsWhileDraggedAndWhileGliding) {
  CFlingScroller Scroller(kTrackHorizontal);
  Scroller.SetView(Child);
  Scroller.SetBounds(0, kTrackUnbounded, kTrackUnbounded, kTrackUnbounded);
  Scroller.SnapToPages = FALSE;
  Child->SetX(200);
  Press(Scroller, 300, 100);
  Moves(6, -14, 0);
  EXPECT_EQ(Child->GetX(), 116);
  Moves(10, -14, 0);
  EXPECT_EQ(Child->GetX(), 0);  // dragged: held at the parent's origin
  Child->SetX(300);
  Scroller.OnRelease();
  ASSERT_TRUE(Scroller.Animation.IsRunning());
  EXPECT_EQ(Scroller.RestX, -400);
  for (int Step = 0; Step < 12; Step++) {
    Frame(100);
    EXPECT_GE(Child->GetX(), 0);
  }
  EXPECT_EQ(Child->GetX(), 0);
}

TEST_F(PointerTrackerTest, PressStopsARunningFlingWhereItIs) {
  CFlingScroller Scroller(kTrackHorizontal);
  FlickRightFromZero(Scroller);
  Frame(500);
  ASSERT_EQ(Child->GetX(), 525);
  Press(Scroller, 600, 100);
  EXPECT_FALSE(Scroller.Animation.IsRunning());
  Frame(500);
  EXPECT_EQ(Child->GetX(), 525);
  Scroller.OnRelease();  // no velocity: nothing more
  Frame(500);
  EXPECT_EQ(Child->GetX(), 525);
}

TEST_F(PointerTrackerTest, DragResizesWithinItsBounds) {
  CDragHandler Drag(kTrackBoth);
  Drag.View = Child;
  Drag.MaxWidth = 400;
  Drag.MinHeight = 30;
  Press(Drag, 200, 200);
  EXPECT_EQ(Drag.StartWidth, 100);
  EXPECT_EQ(Drag.StartHeight, 80);
  ASSERT_EQ(Drag.HandlerIndex, 0);
  Move(250, 230);
  EXPECT_EQ(Child->GetWidth(), 150);
  EXPECT_EQ(Child->GetHeight(), 110);
  Move(5000, 100);
  EXPECT_EQ(Child->GetWidth(), 400);  // however far the pointer goes
  EXPECT_EQ(Child->GetHeight(), 30);
  Drag.OnRelease();
  EXPECT_FALSE(Drag.Active);
  EXPECT_EQ(RegisteredHandlers(), 0u);
  Move(100, 100);
  EXPECT_EQ(Child->GetWidth(), 400);

  CDragHandler WidthOnly(kTrackHorizontal);
  WidthOnly.View = Child;
  Press(WidthOnly, 0, 0);
  Move(-50, 70);
  EXPECT_EQ(Child->GetWidth(), 350);
  EXPECT_EQ(Child->GetHeight(), 30);
  WidthOnly.OnRelease();
}

TEST_F(PointerTrackerTest, FullHandlerTableLeavesCompanionsActiveButDeaf) {
  IdleHandler Others[kGuiPointerHandlerCount];
  for (IdleHandler& H : Others) ASSERT_GE(App->AddPointerHandler(&H), 0);
  CDragHandler Drag;
  Drag.View = Child;
  Press(Drag, 10, 10);
  EXPECT_TRUE(Drag.Active);
  EXPECT_EQ(Drag.HandlerIndex, -1);
  Move(60, 60);
  EXPECT_EQ(Child->GetWidth(), 100);
  Drag.OnRelease();
  EXPECT_EQ(RegisteredHandlers(), kGuiPointerHandlerCount);  // the table is left alone
  App->ClearPointerHandler(2);
}

TEST_F(PointerTrackerTest, ReleaseClearsOnlyItsOwnEntryOnce) {
  CVelocityTracker Tracker;
  Tracker.View = Child;
  Press(Tracker, 10, 10);
  ASSERT_EQ(Tracker.HandlerIndex, 0);
  Tracker.OnRelease();
  IdleHandler Other;
  ASSERT_EQ(App->AddPointerHandler(&Other), 0);  // takes the freed entry
  Tracker.OnRelease();                          // a release without a press
  EXPECT_EQ(App->GetPointerHandler(0), &Other);
  EXPECT_EQ(Tracker.VelocityX, 0.0);
  // A copy holds the state but never the registration.
  Press(Tracker, 10, 10);
  CVelocityTracker Copy(Tracker);
  EXPECT_EQ(Copy.PressX, 10);
  EXPECT_NE(Copy.GetPointerHandler(), Tracker.GetPointerHandler());
  Copy.OnRelease();
  EXPECT_EQ(App->GetPointerHandler(1), Tracker.GetPointerHandler());
  Tracker.OnRelease();
  EXPECT_EQ(App->GetPointerHandler(1), nullptr);
  App->ClearPointerHandler(0);
}

TEST_F(PointerTrackerTest, InertCompanionsWithoutAView) {
  CVelocityTracker Tracker;
  Press(Tracker, 10, 10);
  EXPECT_FALSE(Tracker.Active);
  CDragHandler Drag;
  Press(Drag, 10, 10);
  EXPECT_FALSE(Drag.Active);
  EXPECT_EQ(RegisteredHandlers(), 0u);
  CFlingScroller Scroller;
  Press(Scroller, 10, 10);
  Scroller.OnRelease();
  EXPECT_FALSE(Scroller.Animation.IsRunning());
}

TEST_F(PointerTrackerTest, TicksToNanosecondsUsesTheCalibratedFrequency) {
  // The test clock counts platform nanoseconds: a 1 GHz counter.
  EXPECT_EQ(TicksToNanoseconds(0), 0u);
  EXPECT_EQ(TicksToNanoseconds(1), 1u);
  EXPECT_EQ(TicksToNanoseconds(1234567891ULL), 1234567891ULL);
  EXPECT_EQ(TicksToNanoseconds(0xFFFFFFFFFFULL), 0xFFFFFFFFFFULL);
}

}  // namespace
