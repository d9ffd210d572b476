// The page containers: the slide and the fade of a page transition, focus
// movement by navigation mode, the dialog root that always wraps, the tab
// bar forwarding of the setup page container, the key nobody used, and End
// offered to a container that cannot hand it further.
#include "gui/widgets/page_container.h"

#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/testing/view_test_support.h"
#include "gui/widgets/button.h"
#include "gui/widgets/class_tags.h"
#include "gui/widgets/horizontal_list_container.h"
#include "gui/widgets/sliding_page_container.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "gui/widgets/velk_setup_page_container.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

using widgettest::gEvents;
using Events = std::vector<std::string>;

// Drives real containers through a fixture that installs a screen, and checks focus, position and
// reported events. Page and Button build the widgets under a given view, and a page reports to the
// owner with context 40. A recording listener named "outer" placed above a page shows which events
// were passed up. Time moves only when a test calls Advance or Tick, so values in mid-transition
// can be checked exactly. An entry in gEvents reads as context, code and, where there is one, the
// extra value.
class PageContainerTest : public widgettest::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    // The root window needs a screen before a test can hang pages below its content view, so this
    // follows the base set-up. TearDown undoes the two in reverse order.
    ASSERT_EQ(GetRootWindow()->InstallScreen(static_cast<UINT32>(Width), static_cast<UINT32>(Height)), EFI_SUCCESS);
  }
  void TearDown() override {
    GetRootWindow()->ReleaseScreen();
    WidgetFixture::TearDown();
  }
  template <typename T = CPageContainer>
  T* Page(CView* Parent, UINT32 Mode) {
    // X 224 and width 800 are the numbers behind the slide checks: 224 + 800 = 1024 is the
    // starting position.
    T* P = Report(Make<T>(Parent), 40);
    P->GetView()->SetX(224);
    P->GetView()->SetWidth(800);
    P->GetView()->SetHeight(600);
    P->SetProperties(Props({{kPropNavigationMode, 1, Mode}}));
    return P;
  }
  CButton* Button(CView* Parent, INT32 Y, UINT64 Context = 0) {
    CButton* B = Make<CButton>(Parent);
    // A button with context 0 is not hooked up to gEvents, so tests that don't look at button
    // events leave it out.
    if (Context != 0) Report(B, Context);
    B->GetView()->SetY(Y);
    B->GetView()->SetWidth(100);
    B->GetView()->SetHeight(30);
    B->SetState(kControlStateEnabled);
    // Registration puts the button where key navigation and SetFocus can reach it; the End test
    // depends on it.
    App->RegisterFocusable(B->GetView(), TRUE);
    return B;
  }
  CView* Focused() { return Focus->GetFocusedView(); }
  viewtest::Log VL;  // outlives the views that log into it
  CView* Top() { return GetRootWindow()->GetContentRootView(); }
  bool Got(const viewtest::Log& Log, const std::string& Name, UINT32 Code) {
    // Whole entries are compared, so code 1 is not mistaken for code 10.
    std::string Entry = Name + " event " + std::to_string(Code);
    for (const std::string& E : Log.Entries) {
      if (E == Entry) return true;
    }
    return false;
  }
};

TEST_F(PageContainerTest, APageSlidesInFromItsWidthAndEndsExactlyAtRest) {
  CPageContainer* P = Page(Top(), 1);
  CView* V = P->GetView();
  P->StartSlideAnimation();
  EXPECT_EQ(gPageTransitionDone, 0);
  // A step at time zero puts the page at its starting position before any time has passed.
  Advance(0);
  EXPECT_EQ(V->GetX(), 1024);
  Advance(200);
  // Half the time cubed is 0.125, and 0.125 of the 800 to travel is 100: 1024 - 100 = 924.
  EXPECT_EQ(V->GetX(), 924) << "in-cubic: an eighth of the way at half the time";
  Advance(200);
  EXPECT_EQ(V->GetX(), 224);
  EXPECT_EQ(gPageTransitionDone, 1);
  // A second transition started away from rest still ends at rest.
  V->SetX(600);
  P->StartSlideAnimation();
  // A quarter of the time gives 1/64 of the way, so the page is still near 1011 and the third
  // start falls in mid-slide.
  Advance(100);
  EXPECT_GT(V->GetX(), 224);
  P->StartSlideAnimation();  // and a third one mid-way takes over
  // 450 is more than the full 400, so the restarted slide has ended whatever the earlier one had
  // used up.
  Advance(450);
  EXPECT_EQ(V->GetX(), 224);
  EXPECT_EQ(P->RestX, 224);
}

TEST_F(PageContainerTest, AFadeOutEndsHiddenAtFullAlpha) {
  CPageContainer* P = Page(Top(), 1);
  P->FadeOut = TRUE;
  P->StartSlideAnimation();
  Advance(200);
  // At half the time the eased value is 0.125, and 0.875 * 255 is 223 after the fraction is
  // dropped.
  EXPECT_EQ(P->GetView()->GetAlpha(), 223);
  EXPECT_TRUE(P->GetView()->GetVisible());
  // 200 + 250 = 450 passes the duration of 400, so the end handler has run.
  Advance(250);
  EXPECT_EQ(P->GetView()->GetAlpha(), 255);
  EXPECT_FALSE(P->GetView()->GetVisible());
  EXPECT_FALSE(P->FadeOut);
  EXPECT_EQ(P->GetView()->GetX(), 224) << "a fade does not move the page";
}

TEST_F(PageContainerTest, ModeOneWrapsOnATopLevelPageAndPassesUpWhenNested) {
  CPageContainer* P = Page(Top(), 1);
  CButton* First = Button(P->GetView(), 0);
  Button(P->GetView(), 40);
  CButton* Last = Button(P->GetView(), 80);
  App->SetFocus(First->GetView());
  // The first button has no sibling before it, and the nearest listener above is the content root,
  // so the search starts again at the last child.
  P->OnEvent(kControlEventNavUp);
  EXPECT_EQ(Focused(), Last->GetView()) << "top-level: round to the last control";

  // The extra listener makes "outer" the nearest one above the nested page. That page is then no
  // longer directly below the content root, and mode 1 stops wrapping.
  viewtest::RecordingListener* Outer = viewtest::MakeObject(&VL, "outer", Top());
  CPageContainer* Nested = Page(Outer->GetView(), 1);
  CButton* Only = Button(Nested->GetView(), 0);
  Button(Nested->GetView(), 40);
  App->SetFocus(Only->GetView());
  Nested->OnEvent(kControlEventNavUp);
  EXPECT_EQ(Focused(), Only->GetView());
  EXPECT_TRUE(Got(VL, "outer", kControlEventNavUp)) << "nested: the event goes to the parent";
}

TEST_F(PageContainerTest, ModesSixSevenAndTwo) {
  viewtest::RecordingListener* Outer = viewtest::MakeObject(&VL, "outer", Top());
  struct Case {
    UINT32 Mode;
    UINT32 Event;
    bool FocusMoves;
    bool PassedUp;
  };
  // Each row gives the mode, the event, whether the focus leaves the first button and whether
  // "outer" sees the event. Both flags false means the event was dropped, as for Up and Down in
  // mode 2.
  const Case Cases[] = {
      {6, kControlEventNavDown, false, false}, {6, kControlEventNavUp, false, false},
      {7, kControlEventNavDown, false, true},  {7, kControlEventNavLeft, false, true},
      {7, kControlEventNavTab, false, true},   {2, kControlEventNavDown, false, false},
      {2, kControlEventNavUp, false, false},   {2, kControlEventNavTab, true, false},
      {2, kControlEventNavRight, true, false}, {3, kControlEventNavDown, false, true},
      {3, kControlEventNavUp, false, false},   {4, kControlEventNavUp, false, true},
  };
  for (const Case& C : Cases) {
    CPageContainer* P = Page(Outer->GetView(), C.Mode);
    CButton* A = Button(P->GetView(), 0);
    Button(P->GetView(), 40);
    App->SetFocus(A->GetView());
    // Setting the focus may itself log events, so the log is emptied just before the event under
    // test.
    VL.Clear();
    P->OnEvent(C.Event);
    EXPECT_EQ(Focused() != A->GetView(), C.FocusMoves) << "mode " << C.Mode << " event " << C.Event;
    EXPECT_EQ(Got(VL, "outer", C.Event), C.PassedUp) << "mode " << C.Mode << " event " << C.Event;
    // The focus lists are emptied before the page is taken out, so they don't go on naming its
    // buttons in the next round.
    App->ClearFocusLists();
    Outer->GetView()->RemoveChild(P->GetView());
  }
}

TEST_F(PageContainerTest, ModeTwoTabCirclesThroughThePage) {
  CPageContainer* P = Page(Top(), 2);
  CButton* A = Button(P->GetView(), 0);
  CButton* B = Button(P->GetView(), 40);
  App->SetFocus(B->GetView());
  // The second button is the last child, so Tab finds no next sibling and has to wrap.
  P->OnEvent(kControlEventNavTab);
  EXPECT_EQ(Focused(), A->GetView());
}

TEST_F(PageContainerTest, ADialogRootWrapsFromItsLastControlToItsFirst) {
  viewtest::RecordingListener* Outer = viewtest::MakeObject(&VL, "outer", Top());
  // Mode 1 below "outer" is the arrangement in which a plain container passes the event up. The
  // sliding container wraps instead.
  CSlidingPageContainer* Dialog = Page<CSlidingPageContainer>(Outer->GetView(), 1);
  CButton* First = Button(Dialog->GetView(), 0);
  CButton* Last = Button(Dialog->GetView(), 40);
  App->SetFocus(Last->GetView());
  VL.Clear();
  Dialog->OnEvent(kControlEventNavDown);
  EXPECT_EQ(Focused(), First->GetView());
  Dialog->OnEvent(kControlEventNavUp);
  EXPECT_EQ(Focused(), Last->GetView());
  EXPECT_FALSE(Got(VL, "outer", kControlEventNavDown)) << "nothing leaves a dialog";
  // The derived class still answers to the base container's tag.
  EXPECT_TRUE(Dialog->HasClassTag(&gPageContainerClass));
}

TEST_F(PageContainerTest, AKeyNobodyUsedGoesToTheOwnerWithAByteAtZero) {
  CPageContainer* P = Page(Top(), 1);
  EXPECT_FALSE(P->OnKey(4));
  // The page has no controls to move to, so the owner with context 40 receives code 4 and a byte
  // still at 0, which makes OnKey answer FALSE.
  EXPECT_EQ(gEvents, (Events{"40 4 0"}));
  EXPECT_TRUE(P->OnKey(18)) << "Home";
}

TEST_F(PageContainerTest, EndOfferedToAContainerThatCannotHandItOnStopsThere) {
  CPageContainer* P = Page(Top(), 1);
  Button(P->GetView(), 0);
  CButton* Last = Button(P->GetView(), 40);
  EXPECT_TRUE(P->OnKey(19));  // its own view is an ancestor of the control: no endless offer
  EXPECT_EQ(Focused(), Last->GetView());
}

TEST_F(PageContainerTest, TheSetupPageContainerMovesItsTabBarAndReportsTheFocusedControl) {
  viewtest::RecordingListener* Outer = viewtest::MakeObject(&VL, "outer", Top());
  CVelkSetupPageContainer* Frame = Page<CVelkSetupPageContainer>(Outer->GetView(), 1);
  CHorizontalListContainer* Tabs = Make<CHorizontalListContainer>(Frame->GetView());
  Tabs->GetView()->SetWidth(800);
  Tabs->GetView()->SetHeight(40);
  CButton* Tab1 = Button(Tabs->Reserved53(), 0, 51);
  CButton* Tab2 = Button(Tabs->Reserved53(), 0, 52);
  CPageContainer* Form = Page(Frame->GetView(), 1);
  CButton* Field = Button(Form->GetView(), 100, 77);
  App->SetFocus(Tab1->GetView());
  // Focusing the first tab has already reported events; the list is emptied so that only the move
  // to the field is compared.
  gEvents.clear();
  App->SetFocus(Field->GetView());
  // The order matters: the old tab reports first, then the owner with context 40 gets code 30 with
  // the field's context 77, then the field reports.
  EXPECT_EQ(gEvents, (Events{"51 27 0", "40 30 77", "77 26 1"})) << "the frame names the control that has the focus";
  Frame->OnEvent(kControlEventNavRight);  // Right on any control of the page
  EXPECT_EQ(Focused(), Tab2->GetView()) << "the tab bar moved as if Right had been pressed on it";
  EXPECT_FALSE(Frame->OnKey(2));
  EXPECT_TRUE(Frame->HasClassTag(&gVelkSetupPageContainerClass));
}

TEST_F(PageContainerTest, TheTickReachesTheOwnerEveryPeriod) {
  CPageContainer* P = Page(Top(), 1);
  // A period of 2 means the first Tick stays silent and the second raises code 23.
  P->SetProperties(Props({{kPropTickPeriod, 1, 2}}));
  ASSERT_NE(P->GetTimerHandle(), 0u);
  GetTimerManager()->Tick();
  EXPECT_TRUE(gEvents.empty());
  GetTimerManager()->Tick();
  EXPECT_EQ(gEvents, (Events{"40 23"}));
  // The handle is copied first because removing the view takes the container with it, and P must
  // not be used afterwards.
  UINT32 Handle = P->GetTimerHandle();
  Top()->RemoveChild(P->GetView());
  EXPECT_FALSE(GetTimerManager()->IsActive(Handle)) << "removed with the container";
}

}  // namespace
