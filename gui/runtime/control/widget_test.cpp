// CWidget: its views and defaults, the content view following the size,
// the box layers drawn into a bitmap, and which pointer presses and
// releases go on to the parent.
#include "gui/runtime/control/widget.h"

#include <string>
#include <vector>

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/control/testing/control_test_support.h"
#include "gui/runtime/gesture/drag_handler.h"
#include "gui/runtime/gesture/kinetic_scroller.h"
#include "gui/runtime/gesture/pointer_tracker.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/testing/gui_clock_test_support.h"

namespace {

using WidgetTest = controltest::ControlFixture;

// The widget's drawing of its box into a bitmap of its view's size.
class Drawn {
 public:
  // Calls OnDraw directly, without the view tree, and only once: colours, flags and size must be
  // set before a Drawn is built. The tests read alpha 0 as a pixel that nothing was drawn on.
  explicit Drawn(CGuiObject* Object) {
    CView* V = Object->GetView();
    Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, V->GetWidth(), V->GetHeight());
    Canvas = GfxCanvas::Create(Bitmap);
    Object->OnDraw(Canvas);
  }
  ~Drawn() {
    // The canvas goes before the bitmap it draws into.
    delete Canvas;
    delete Bitmap;
  }
  UINT32 Alpha(INT32 X, INT32 Y) const { return Bitmap->GetColor(X, Y) >> 24; }
  UINT32 Rgb(INT32 X, INT32 Y) const { return Bitmap->GetColor(X, Y) & 0xFFFFFF; }
  GfxBitmap* Bitmap;
  GfxCanvas* Canvas;
};

// Sizes through the view, so the widget's size handlers run and the content view follows. Returns
// W to allow chaining with Make.
CWidget* Sized(CWidget* W, INT32 Width, INT32 Height) {
  W->GetView()->SetWidth(Width);
  W->GetView()->SetHeight(Height);
  return W;
}

TEST_F(WidgetTest, BuildsItsViewAndAnInsetContentView) {
  CWidget* W = Make<CWidget>();
  CView* V = W->GetView();
  EXPECT_EQ(V->GetParent(), BoxView);
  EXPECT_EQ(V->GetListener(), W);
  EXPECT_TRUE(V->GetHasContent());
  EXPECT_EQ(W->FillColour, 0x80FFFFFFu);
  EXPECT_EQ(W->FrameColour, 0xFF404040u);
  EXPECT_EQ(W->CornerRadius, 5);
  EXPECT_EQ(W->BoxInset, 10);
  CView* Content = W->GetContentView();
  ASSERT_NE(Content, nullptr);
  EXPECT_EQ(Content->GetParent(), V);
  EXPECT_TRUE(Content->GetClipChildren());
  EXPECT_EQ(Content->GetX(), 30);
  EXPECT_EQ(Content->GetY(), 30);
  // The inset counts on both sides: 200 - 2 * 30 = 140 and 100 - 2 * 30 = 40.
  Sized(W, 200, 100);
  EXPECT_EQ(Content->GetWidth(), 140);
  EXPECT_EQ(Content->GetHeight(), 40);
  // Changing the inset resizes nothing by itself; the next width change picks it up: 50 - 2 * 5 =
  // 40.
  W->ContentInsetX = 5;
  V->SetWidth(50);
  EXPECT_EQ(Content->GetWidth(), 40);
}

TEST_F(WidgetTest, TheParentsLayoutHearsOfTheNewView) {
  viewtest::RecordingLayout Layout(&L, "layout");
  CView* Holder = new CView(BoxView);
  // The test's own reference keeps Holder alive through RemoveChild, so the final Release decides
  // when it dies, which has to be before Layout leaves scope.
  Holder->AddRef();
  Holder->SetLayout(&Layout);
  L.Clear();
  CWidget* W = Make<CWidget>(Holder);
  L.Name(W->GetView(), "w");
  // The widget tells its parent's layout of the new view (after whatever
  // the parent's AddChild told it).
  ASSERT_FALSE(Events().empty());
  // Checks only the start of the entry, since the view gets its name after the event was logged.
  EXPECT_EQ(Events().back().rfind("layout added", 0), 0u) << Events().back();
  BoxView->RemoveChild(Holder);
  Holder->Release();  // gone before the layout on the stack
}

TEST_F(WidgetTest, TheFillCoversTheInsetBoxWithRoundedCorners) {
  CWidget* W = Sized(Make<CWidget>(), 100, 60);
  // The frame's stroke straddles the box edge and would blur the fill's limits. The box spans 10
  // to 90 across and 10 to 50 down, so x = 8 and y = 52 lie outside.
  W->GetView()->SetBoxFrame(FALSE);
  W->FillColour = 0xFF00FF00;
  Drawn D(W);
  EXPECT_EQ(D.Bitmap->GetColor(50, 30), 0xFF00FF00u);
  EXPECT_EQ(D.Bitmap->GetColor(11, 30), 0xFF00FF00u) << "inside the left edge";
  EXPECT_EQ(D.Alpha(8, 30), 0u) << "outside the box";
  EXPECT_EQ(D.Alpha(50, 52), 0u);
  // The corner's arc is centred on (15,15) with radius 5; the middle of this pixel, (10.5,10.5),
  // is about 6.4 away and so outside the arc.
  EXPECT_LT(D.Alpha(10, 10), 128u) << "the corner is rounded";
  W->CornerRadius = 0;
  Drawn Square(W);
  EXPECT_EQ(Square.Bitmap->GetColor(10, 10), 0xFF00FF00u) << "square corners";
}

TEST_F(WidgetTest, TheFrameIsAOnePixelStrokeOnTheBoxEdge) {
  CWidget* W = Sized(Make<CWidget>(), 100, 60);
  W->GetView()->SetBoxFill(FALSE);
  W->CornerRadius = 0;
  W->FrameColour = 0xFFFF0000;
  Drawn D(W);
  // The stroke is centred on x = 10: half of pixels 9 and 10 each.
  EXPECT_NEAR(static_cast<int>(D.Alpha(9, 30)), 128, 8);
  EXPECT_NEAR(static_cast<int>(D.Alpha(10, 30)), 128, 8);
  // The pixel is only half covered yet reads as full red, so GetColor returns the colour without
  // alpha multiplied in.
  EXPECT_EQ(D.Rgb(10, 30), 0xFF0000u);
  EXPECT_EQ(D.Alpha(30, 30), 0u) << "no fill";
  EXPECT_EQ(D.Alpha(5, 30), 0u);
}

TEST_F(WidgetTest, TheGlowLiesOnlyOutsideTheBox) {
  CWidget* W = Sized(Make<CWidget>(), 100, 60);
  CView* V = W->GetView();
  V->SetBoxFill(FALSE);
  V->SetBoxFrame(FALSE);
  V->SetBoxGlow(TRUE);
  W->CornerRadius = 0;
  Drawn D(W);
  // The box edge is at x = 10, so these samples lie about two and seven pixels outside it.
  EXPECT_GT(D.Alpha(8, 30), 0u) << "the blur spreads outside";
  EXPECT_GT(D.Alpha(8, 30), D.Alpha(3, 30)) << "and fades away from the box";
  EXPECT_EQ(D.Alpha(50, 30), 0u) << "outer style: nothing inside";
  // An untouched pixel would also read 0 here; the check means something only because the alpha at
  // this point was shown to be above 0.
  EXPECT_EQ(D.Rgb(8, 30), 0u) << "in the glow colour, black";
}

TEST_F(WidgetTest, AControlDrawsNoBoxUntilAskedTo) {
  CControl* C = Make();
  Sized(C, 60, 40);
  Drawn None(C);
  // Every third pixel is enough: the samples include (3,3), the first pixel of the control's box,
  // as well as its interior.
  for (INT32 Y = 0; Y < 40; Y += 3) {
    for (INT32 X = 0; X < 60; X += 3) ASSERT_EQ(None.Alpha(X, Y), 0u) << X << "," << Y;
  }
  C->GetView()->SetBoxFill(TRUE);
  C->FillColour = 0xFF0000FF;
  Drawn Filled(C);
  EXPECT_EQ(Filled.Bitmap->GetColor(3, 3), 0xFF0000FFu) << "inset 3, square corners";
  EXPECT_EQ(Filled.Alpha(2, 20), 0u);
}

// The three mode flags of a widget, then whether the box above it should hear the press and the
// release.
struct PointerCase {
  BOOLEAN Move, Drag, Fling;
  BOOLEAN DownBubbles, UpBubbles;
};

TEST_F(WidgetTest, PressesAndReleasesBubbleOnlyWithoutAPointerMode) {
  const PointerCase Cases[] = {
      {FALSE, FALSE, FALSE, TRUE, TRUE},
      {TRUE, FALSE, FALSE, FALSE, TRUE},
      {FALSE, TRUE, FALSE, FALSE, FALSE},
      {FALSE, FALSE, TRUE, FALSE, FALSE},
      {TRUE, TRUE, TRUE, FALSE, TRUE},  // move takes precedence
  };
  for (const PointerCase& K : Cases) {
    // A new widget for each case, removed at the end of the loop, so no mode or tracking state
    // carries over.
    CWidget* W = Make<CWidget>();
    W->MoveEnabled = K.Move;
    W->DragEnabled = K.Drag;
    W->FlingEnabled = K.Fling;
    L.Name(W->GetView(), "w");
    // Cleared after the set-up, so only the two pointer events are compared.
    L.Clear();
    W->GetView()->FirePointerDown(4, 5, 1, W->GetView());
    W->GetView()->FirePointerUp(6, 7, 0, W->GetView());
    std::vector<std::string> Want;
    if (K.DownBubbles) Want.push_back("box down 4,5 b1 hit w");
    if (K.UpBubbles) Want.push_back("box up 6,7 b0 hit w");
    EXPECT_EQ(Events(), Want) << int(K.Move) << int(K.Drag) << int(K.Fling);
    BoxView->RemoveChild(W->GetView());
  }
}

TEST_F(WidgetTest, MovingBringsTheViewToTheFront) {
  CWidget* Back = Make<CWidget>();
  CWidget* Front = Make<CWidget>();
  ASSERT_EQ(BoxView->GetLastChild(), Front->GetView());
  Back->MoveEnabled = TRUE;
  Back->GetView()->FirePointerDown(0, 0, 1, Back->GetView());
  EXPECT_EQ(BoxView->GetLastChild(), Back->GetView());
  // The press registered the tracker's pointer handler with the application; the release takes it
  // out again before the widget is destroyed.
  Back->GetView()->FirePointerUp(0, 0, 0, Back->GetView());
}

// Compares addresses over the whole handler table, as a handler may sit in any slot.
BOOLEAN Registered(CPointerHandler* Handler) {
  for (UINT32 Index = 0; Index < kGuiPointerHandlerCount; Index++) {
    if (GetGuiApplication()->GetPointerHandler(Index) == Handler) return TRUE;
  }
  return FALSE;
}

// The application object is shared between tests, so the pointer position is saved before each
// test and put back after it.
class WidgetPointerTest : public controltest::ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    App = GetGuiApplication();
    SavedX = App->PointerX;
    SavedY = App->PointerY;
  }
  void TearDown() override {
    App->PointerX = SavedX;
    App->PointerY = SavedY;
    ControlFixture::TearDown();
  }
  // Sets the position the companions start from on a press. They take it from the application, not
  // from the coordinates of the event.
  VOID PointerAt(UINT32 X, UINT32 Y) {
    App->PointerX = X;
    App->PointerY = Y;
  }
  CGuiApplication* App = nullptr;
  UINT32 SavedX = 0;
  UINT32 SavedY = 0;
};

TEST_F(WidgetPointerTest, MovingFollowsThePointerBetweenPressAndRelease) {
  CWidget* W = Sized(Make<CWidget>(), 80, 40);
  W->GetView()->SetX(10);
  W->GetView()->SetY(10);
  W->MoveEnabled = TRUE;
  CVelocityTracker* Tracker = W->GetVelocityTracker();
  ASSERT_NE(Tracker, nullptr);
  EXPECT_EQ(Tracker->View, W->GetView());
  PointerAt(100, 50);
  // The event says (90,40) but the application says (100,50), and the latter counts: moving to
  // (120,60) shifts the view by 20 and 10, from (10,10) to (30,20).
  W->GetView()->FirePointerDown(90, 40, 1, W->GetView());
  ASSERT_TRUE(Registered(Tracker->GetPointerHandler()));
  CVelocityTracker State;
  EXPECT_EQ(W->GetDragState(&State), &State);
  EXPECT_TRUE(State.Active) << "a drag in progress";
  Tracker->GetPointerHandler()->OnPointerMove(120, 60, 0);
  EXPECT_EQ(W->GetView()->GetX(), 30);
  EXPECT_EQ(W->GetView()->GetY(), 20);
  W->GetView()->FirePointerUp(0, 0, 0, W->GetView());
  EXPECT_FALSE(Registered(Tracker->GetPointerHandler()));
  // State is a copy and does not follow the tracker, so it has to be fetched again after the
  // release.
  W->GetDragState(&State);
  EXPECT_FALSE(State.Active);
  EXPECT_EQ(W->GetDragState(nullptr), nullptr);
}

TEST_F(WidgetPointerTest, DraggingResizesTheView) {
  CWidget* W = Sized(Make<CWidget>(), 80, 40);
  W->DragEnabled = TRUE;
  CDragHandler* Drag = W->GetDragHandler();
  ASSERT_NE(Drag, nullptr);
  PointerAt(100, 50);
  W->GetView()->FirePointerDown(0, 0, 1, W->GetView());
  ASSERT_TRUE(Registered(Drag->GetPointerHandler()));
  // The pointer moves by 30 and 20, which is added to the size at the press: 80 + 30 = 110 and 40
  // + 20 = 60. The content view then gets 110 - 60 = 50.
  Drag->GetPointerHandler()->OnPointerMove(130, 70, 0);
  EXPECT_EQ(W->GetView()->GetWidth(), 110);
  EXPECT_EQ(W->GetView()->GetHeight(), 60);
  EXPECT_EQ(W->GetContentView()->GetWidth(), 50) << "the content view follows";
  W->GetView()->FirePointerUp(0, 0, 0, W->GetView());
  EXPECT_FALSE(Registered(Drag->GetPointerHandler()));
}

TEST_F(WidgetPointerTest, FlingingTracksThroughTheScroller) {
  CWidget* W = Sized(Make<CWidget>(), 80, 40);
  W->FlingEnabled = TRUE;
  CFlingScroller* Fling = W->GetFlingScroller();
  ASSERT_NE(Fling, nullptr);
  EXPECT_EQ(Fling->View, W->GetView());
  EXPECT_EQ(Fling->Mode, kTrackBoth);
  PointerAt(10, 10);
  W->GetView()->FirePointerDown(0, 0, 1, W->GetView());
  EXPECT_TRUE(Fling->Tracker.Active);
  // The pointer has not moved since the press, so the release ends the tracking with no speed to
  // carry on.
  W->GetView()->FirePointerUp(0, 0, 0, W->GetView());
  EXPECT_FALSE(Fling->Tracker.Active);
  EXPECT_FALSE(Fling->Animation.IsRunning()) << "no velocity, no fling";
}

TEST_F(WidgetPointerTest, AWidgetDestroyedMidFlingFreesTheAnimationSlot) {
  guiclocktest::ScopedPlatformClock Clock(Platform->core().GetClock());
  CWidget* W = Sized(Make<CWidget>(), 80, 40);
  CFlingScroller* Fling = W->GetFlingScroller();
  ASSERT_NE(Fling, nullptr);
  Fling->Animation.SetDuration(500);
  // Started by hand, so the test needs no real gesture to have an animation running in the
  // manager.
  Fling->Animation.Start();
  // Read now, because the scroller dies with the widget and only this number can be used
  // afterwards.
  INT32 Slot = Fling->Animation.GetManagerIndex();
  ASSERT_GE(Slot, 0);
  ASSERT_NE(GetAnimationManager()->GetSlot(static_cast<UINT32>(Slot)), nullptr);
  // The tree holds the last reference, so this destroys the widget together with its scroller; W
  // and Fling dangle from here on. A slot left filled would have the manager pointing at a freed
  // animation.
  BoxView->RemoveChild(W->GetView());
  EXPECT_EQ(GetAnimationManager()->GetSlot(static_cast<UINT32>(Slot)), nullptr);
  // The manager is shared too, so it is reset for the tests that follow.
  GetAnimationManager()->Reset();
}

}  // namespace
