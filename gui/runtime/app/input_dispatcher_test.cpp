// Tests of the input dispatcher: the singleton's registrations, click
// recognition (slop and moves), press-drag-release to the pressed view,
// hover enter and leave, the focus move on click, the right, third and
// other buttons, releasing pointer handlers, views that go away, and the
// whole path from the pointer device through the application's pass.
#include "gui/runtime/app/input_dispatcher.h"

#include <gtest/gtest.h>

#include "gui/runtime/app/testing/gui_application_test_support.h"

namespace guiapptest {
namespace {

// The root sits at the origin and the two 50 by 20 children at (100,100) and (200,100), so the
// local positions expected in the log are the screen position minus the child's corner. The log L
// records the events of all three views in one sequence, which lets the tests check order across
// views.
class InputDispatcherTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Root = Top("root", 0, 0, 400, 300);
    Button = MakeView(&L, "button", Root, 100, 100, 50, 20);
    Other = MakeView(&L, "other", Root, 200, 100, 50, 20);
    Dispatcher->SetRootView(Root);
  }
  RecordingView* Root = nullptr;
  RecordingView* Button = nullptr;
  RecordingView* Other = nullptr;
};

// Index 0 in both tables shows that the dispatcher and its focus manager were registered before
// any other handler. The last check shows that a further call returns the same object.
TEST_F(InputDispatcherTest, TheSingletonIsTheFirstPointerHandlerWithItsFocusManagerFirstKeyHandler) {
  EXPECT_EQ(App->GetPointerHandler(0), Dispatcher);
  EXPECT_EQ(Dispatcher->GetPointerHandlerIndex(), 0);
  ASSERT_NE(Focus, nullptr);
  EXPECT_EQ(App->GetKeyHandler(0), Focus);
  EXPECT_EQ(Focus->GetKeyHandlerIndex(), 0);
  EXPECT_EQ(GetInputDispatcher(), Dispatcher);
}

// The view starts at (100,100), so the pointer at (110,105) is logged as (10,5). The release must
// also drop the pressed view and the remembered press.
TEST_F(InputDispatcherTest, PressAndReleaseInPlaceIsAClick) {
  Dispatcher->OnLeftDown(110, 105, 0);
  EXPECT_EQ(Dispatcher->GetPressedView(), Button);
  Dispatcher->OnLeftUp(110, 105, 0);
  EXPECT_EQ(L, (Log{"down button(10,5) button", "up button(10,5) button", "click button(10,5) button"}));
  EXPECT_EQ(Dispatcher->GetPressedView(), nullptr);
  EXPECT_EQ(Dispatcher->GetPressX(), -1);
}

TEST_F(InputDispatcherTest, AClickNeedsTheReleaseWithinTwentyPixelsOnBothAxes) {
  // The press is at (125,110), the middle of the button. Some releases inside the slop land
  // outside the button, such as (125,130), and must still click, because the release goes to the
  // pressed view and not to the one hit.
  struct Case {
    INT32 Dx, Dy;
    bool Click;
  } Cases[] = {{20, 0, true}, {21, 0, false}, {0, 20, true}, {0, 21, false}, {-20, -20, true}, {-21, 3, false}};
  for (const Case& C : Cases) {
    L.clear();
    Dispatcher->OnLeftDown(125, 110, 0);
    Dispatcher->OnLeftUp(125 + C.Dx, 110 + C.Dy, 0);
    // The click is fired last in a release, so looking at the start of the final log entry is
    // enough to tell whether there was one.
    bool Clicked = !L.empty() && L.back().rfind("click button", 0) == 0;
    EXPECT_EQ(Clicked, C.Click) << C.Dx << "," << C.Dy;
  }
}

// The release is exactly on the press position, so distance cannot be what rules out the click;
// the move in between does. The move is logged local to the pressed button, 210 - 100 = 110, but
// names the other view as the hit.
TEST_F(InputDispatcherTest, AMoveBetweenPressAndReleaseIsADragWithoutClick) {
  Dispatcher->OnLeftDown(110, 105, 0);
  Dispatcher->OnPointerMove(210, 105, 0);  // over the other view
  Dispatcher->OnLeftUp(110, 105, 0);       // back where it started
  EXPECT_EQ(L, (Log{"down button(10,5) button", "move button(110,5) other", "up button(10,5) button"}));
}

TEST_F(InputDispatcherTest, ARealPointerSessionThroughTheApplication) {
  UseFakePointer();
  Pointer(110, 105, kPointerButtonLeft);
  // Two pixels is well within the slop, yet this move with the button held forgets the press, so
  // the release in the next pass gives no click.
  Pointer(112, 105, kPointerButtonLeft);
  Pointer(112, 105, 0);
  EXPECT_EQ(L, (Log{"down button(10,5) button", "move button(12,5) button", "up button(12,5) button",
                    "enter button(12,5) button"}))
      << "the release pass ends with a move, which hovers";
  L.clear();
  Pointer(120, 106, kPointerButtonLeft);
  // The position has not changed since the press, so the click survives. The move that ends the
  // pass comes after the release and shows up as the final enter.
  Pointer(120, 106, 0);
  EXPECT_EQ(L, (Log{"down button(20,6) button", "up button(20,6) button", "click button(20,6) button",
                    "enter button(20,6) button"}));
}

// The second move stays inside the button and enters it again. Crossing to the other view logs the
// leave at 201 - 100 = 101, outside the button's width of 50, before the enter.
TEST_F(InputDispatcherTest, HoverEntersOnEveryMoveAndLeavesBeforeTheNextView) {
  Dispatcher->OnPointerMove(101, 101, 0);
  Dispatcher->OnPointerMove(102, 101, 0);
  Dispatcher->OnPointerMove(201, 101, 0);
  Dispatcher->OnPointerMove(5, 5, 0);
  EXPECT_EQ(L, (Log{"enter button(1,1) button", "enter button(2,1) button", "leave button(101,1) button",
                    "enter other(1,1) other", "leave other(-195,-95) other", "enter root(5,5) root"}));
  EXPECT_EQ(Dispatcher->GetHoverView(), Root);
  Dispatcher->Reset();
  EXPECT_EQ(Dispatcher->GetHoverView(), nullptr);
}

TEST_F(InputDispatcherTest, OnlyHitTestableViewsAreHit) {
  // The button is still there but is skipped, so the hit falls to its parent.
  Button->SetHitTestable(FALSE);
  Dispatcher->OnLeftDown(110, 105, 0);
  EXPECT_EQ(Dispatcher->GetPressedView(), Root);
}

TEST_F(InputDispatcherTest, AClickMovesTheFocusOnlyFromAnotherView) {
  Focus->Register(Button, TRUE);
  Focus->Register(Other, TRUE);
  Dispatcher->OnLeftDown(110, 105, 0);
  Dispatcher->OnLeftUp(110, 105, 0);
  // Both views are registered, so the focus stays empty because OnLeftUp moves it just from one
  // view to another.
  EXPECT_EQ(Focus->GetFocusedView(), nullptr) << "nothing had the focus: the click leaves it";
  Focus->SetFocus(Other);
  L.clear();
  Dispatcher->OnLeftDown(110, 105, 0);
  Dispatcher->OnLeftUp(110, 105, 0);
  // The order matters: the focused view hears of the release first, then the pressed view, then
  // the focus changes hands, and the click comes last. The up-other position (10,5) is local to
  // the button, not to the view that receives it.
  EXPECT_EQ(L, (Log{"down button(10,5) button", "up-other other(10,5) button", "up button(10,5) button",
                    "kill-focus other", "set-focus button", "click button(10,5) button"}));
  EXPECT_EQ(Focus->GetFocusedView(), Button);
}

// The button was never registered with the focus manager, so the focus change asked for by the
// click has no effect, while the click itself is still delivered.
TEST_F(InputDispatcherTest, AClickOnAViewOutsideTheFocusListLeavesTheFocus) {
  Focus->Register(Other, TRUE);
  Focus->SetFocus(Other);
  L.clear();
  Dispatcher->OnLeftDown(110, 105, 0);
  Dispatcher->OnLeftUp(110, 105, 0);
  EXPECT_EQ(Focus->GetFocusedView(), Other);
  EXPECT_EQ(L.back(), "click button(10,5) button");
}

// The right press makes the button the pressed view, so the move to (300,200) reaches it as
// (200,100) with the root as the hit. The right release then hits the other view, which takes over
// as pressed view.
TEST_F(InputDispatcherTest, RightButtonsMakeThePressedViewSoMovesDrag) {
  Dispatcher->OnRightDown(110, 105, 0);
  Dispatcher->OnPointerMove(300, 200, 0);
  Dispatcher->OnRightUp(210, 105, 0);
  Dispatcher->OnThirdButton(120, 105, 0);
  EXPECT_EQ(L, (Log{"right-down button(10,5) button", "move button(200,100) root", "right-up other(10,5) other",
                    "third button(20,5) button"}));
  EXPECT_EQ(Dispatcher->GetPressedView(), Other) << "the third button leaves the pressed view";
}

TEST_F(InputDispatcherTest, WithoutRootNothingHappensButAMoveStillForgetsThePress) {
  // A hover view and a pressed view are set up first, so that a leave or a drag sent without a
  // root would show in the log.
  Dispatcher->OnPointerMove(101, 101, 0);
  Dispatcher->OnLeftDown(110, 105, 0);
  L.clear();
  Dispatcher->SetRootView(nullptr);
  Dispatcher->OnPointerMove(210, 105, 0);  // no leave to the hover view, no drag to the pressed one
  Dispatcher->SetPressPosition(4, 4);
  Dispatcher->OnLeftDown(110, 105, 0);
  Dispatcher->OnRightDown(110, 105, 0);
  Dispatcher->OnLeftUp(110, 105, 0);
  EXPECT_TRUE(L.empty());
  // The release above returned before touching the press, so a position is set once more to show
  // that the move alone clears it.
  Dispatcher->SetPressPosition(4, 4);
  Dispatcher->OnPointerMove(1, 1, 0);
  EXPECT_EQ(Dispatcher->GetPressX(), -1);
}

TEST_F(InputDispatcherTest, ReleasePointerHandlersReleasesThePressWithoutClick) {
  Dispatcher->OnLeftDown(110, 105, 0);
  L.clear();
  App->ReleasePointerHandlers();
  // The release arrives as if at screen position (0,0): minus the button's corner that is
  // (-100,-100), and the root is the view hit there. The press at (110,105) is farther away than
  // the slop, so no click may follow.
  EXPECT_EQ(L, (Log{"up button(-100,-100) root"}));
  EXPECT_EQ(Dispatcher->GetPressedView(), nullptr);
}

TEST_F(InputDispatcherTest, ViewsThatGoAwayAreForgotten) {
  Dispatcher->OnPointerMove(101, 101, 0);
  Dispatcher->OnLeftDown(110, 105, 0);
  ASSERT_EQ(Dispatcher->GetHoverView(), Button);
  ASSERT_EQ(Dispatcher->GetPressedView(), Button);
  // Removing the button must clear both roles through the view release hook. The left release
  // afterwards then has no view to report to.
  Root->RemoveChild(Button);
  EXPECT_EQ(Dispatcher->GetHoverView(), nullptr);
  EXPECT_EQ(Dispatcher->GetPressedView(), nullptr);
  L.clear();
  Dispatcher->OnLeftUp(110, 105, 0);
  EXPECT_TRUE(L.empty());
}

// A view whose press handler removes it from the tree: the dispatcher's
// own reference keeps it alive until the call returns.
class SelfRemoving : public RecordingView {
 public:
  using RecordingView::RecordingView;
  // The event is logged first, then the view leaves its parent. From there on the reference held
  // by OnLeftUp keeps the object alive, and a second release would find no parent to call.
  VOID FirePointerUp(INT32 X, INT32 Y, UINT32 B, CView* Hit) override {
    RecordingView::FirePointerUp(X, Y, B, Hit);
    GetParent()->RemoveChild(this);
  }
};

TEST_F(InputDispatcherTest, AViewThatRemovesItselfOnReleaseStillGetsItsClick) {
  SelfRemoving* Doomed = new SelfRemoving(&L, "doomed", Root);
  Doomed->SetX(0);
  Doomed->SetY(200);
  Doomed->SetWidth(20);
  Doomed->SetHeight(20);
  Doomed->SetHitTestable(TRUE);
  Dispatcher->OnLeftDown(5, 205, 0);
  Dispatcher->OnLeftUp(5, 205, 0);
  EXPECT_EQ(L, (Log{"down doomed(5,5) doomed", "up doomed(5,5) doomed", "click doomed(5,5) doomed"}));
  // The two children left are the button and the other view from SetUp.
  EXPECT_EQ(Root->GetChildCount(), 2u);
}

}  // namespace
}  // namespace guiapptest
