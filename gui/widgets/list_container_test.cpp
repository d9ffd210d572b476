// The list containers and the scroll bar: the thumb, Up, Down, Page Down
// and the keep-visible event of a vertical list with their scrolling, and
// the wrap, the stop at the ends and the activation of a tab bar.
#include "gui/widgets/vertical_list_container.h"

#include "uefi/protocol/pointer_driver.h"

#include "gui/runtime/view/testing/view_test_support.h"
#include "gui/widgets/button.h"
#include "gui/widgets/horizontal_list_container.h"
#include "gui/widgets/scroll_bar.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

using widgettest::gEvents;
using Events = std::vector<std::string>;

// Checks the thumb arithmetic by itself, then works a vertical list and a tab bar with keys,
// events and a fake pointer. Both fixtures create buttons under Reserved53 and register those that
// may take the focus; the tests set a starting focus or offset, act, and compare the content's
// position with the viewport's edges. Animated scrolls need clock time before positions are read,
// and the update queue has to be flushed where a test relies on the scroll range.
TEST(ScrollBarThumbTest, LengthAndOffset) {
  struct Case {
    INT32 Viewport;
    INT32 Content;
    INT32 Y;
    bool Shown;
    INT32 Length;
    INT32 Offset;
  };
  // The figures fit a length of viewport squared over content, 240 * 240 / 600 = 96, and an offset
  // of -Y * viewport / content, 300 * 240 / 600 = 120. The offset is held between 0 and viewport
  // less length, so -900 gives 144 and not 360. For the very long content the length would round
  // down to 0 and is raised to 1.
  const Case Cases[] = {
      {240, 600, -300, true, 96, 120},   // 240 - 360 * 240 / 600
      {240, 600, 0, true, 96, 0},
      {240, 600, -360, true, 96, 144},   // the content's end: the thumb at the bottom
      {240, 600, -900, true, 96, 144},   // beyond it: kept inside the viewport
      {240, 600, 50, true, 96, 0},       // pulled past the top
      {240, 240, 0, false, 0, 0},        // exactly as tall: no thumb
      {240, 100, 0, false, 0, 0},
      {10, 100000, 0, true, 1, 0},       // a very long content: a short thumb
      {10, 100000, -99990, true, 1, 9},  // at the end, still inside
  };
  for (const Case& C : Cases) {
    INT32 Length = 0;
    INT32 Offset = 0;
    EXPECT_EQ(ComputeThumb(C.Viewport, C.Content, C.Y, &Length, &Offset), C.Shown) << C.Content << " " << C.Y;
    // Without a thumb the two outputs are not compared, so the zeros in those cases are fillers.
    if (C.Shown) {
      EXPECT_EQ(Length, C.Length) << C.Content << " " << C.Y;
      EXPECT_EQ(Offset, C.Offset) << C.Content << " " << C.Y;
    }
  }
}

class ListContainerTest : public widgettest::WidgetFixture {
 protected:
  // A vertical list 400 wide and 240 high at (100, 100) with Rows rows of
  // 30 pixels, spacing and scroll margin Margin; the first Headers rows
  // are not focusable.
  CVerticalListContainer* List(INT32 Rows, INT32 Margin, INT32 Headers = 0) {
    CVerticalListContainer* L = Make<CVerticalListContainer>(nullptr);
    L->GetView()->SetX(100);
    L->GetView()->SetY(100);
    L->GetView()->SetWidth(400);
    L->GetView()->SetHeight(240);
    // One property serves as both the gap between rows and the scroll margin: a Margin of 4 puts
    // the rows 34 apart.
    L->SetProperties(Props({{kPropListSpacing, 4, static_cast<UINT64>(Margin)}}));
    for (INT32 Index = 0; Index < Rows; Index++) {
      CButton* B = Make<CButton>(L->Reserved53());
      B->GetView()->SetWidth(400);
      B->GetView()->SetHeight(30);
      if (Index < Headers) {
        // A header is neither enabled nor registered, so moving the focus passes over it.
        B->GetView()->SetFocusable(FALSE);
      } else {
        B->SetState(kControlStateEnabled);
        App->RegisterFocusable(B->GetView(), TRUE);
      }
      RowViews.push_back(B->GetView());
    }
    return L;
  }
  CView* Focused() { return Focus->GetFocusedView(); }
  // Lets a running scroll animation finish.
  VOID Settle() {
    Advance(0);
    // This is long enough for the scrolls started by keys and navigation events; a fling runs
    // longer and its test advances the clock itself.
    Advance(150);
  }
  // Both edges are in absolute coordinates, so they can be compared with a row's GetAbsY whatever
  // the scroll offset is.
  INT32 ViewportTop(CVerticalListContainer* L) { return L->GetContentView()->GetAbsY(); }
  INT32 ViewportBottom(CVerticalListContainer* L) { return ViewportTop(L) + L->GetContentView()->GetHeight(); }
  std::vector<CView*> RowViews;
};

TEST_F(ListContainerTest, TheListStacksItsRowsAndIsAsLargeAsItsViewport) {
  CVerticalListContainer* L = List(20, 0);
  FlushUpdateQueue();  // the size delegate runs with the loop's update step
  // Twenty rows of 30 without spacing make 600. The content can therefore move up by at most 600 -
  // 240 = 360, which the scroller holds as a minimum of -360.
  EXPECT_EQ(L->GetListContent()->GetHeight(), 600);
  EXPECT_EQ(RowViews[3]->GetY(), 90);
  EXPECT_EQ(L->GetScrollBar()->GetView()->GetHeight(), 240);
  EXPECT_EQ(L->GetScrollBar()->GetScroller()->MinY, 240 - 600) << "the scroll range follows the content";
  EXPECT_EQ(L->Reserved53(), L->GetListContent());
}

TEST_F(ListContainerTest, DownOnTheLastRowRunsEndAndUpOnTheFirstRunsHome) {
  CVerticalListContainer* L = List(20, 5, 2);
  App->SetFocus(RowViews.back());
  EXPECT_TRUE(L->OnKey(4));
  Settle();
  EXPECT_EQ(Focused(), RowViews.back());
  EXPECT_EQ(RowViews.back()->GetAbsY() + 30, ViewportBottom(L) - 5) << "the last child ends at the bottom less the margin";
  App->SetFocus(RowViews[2]);  // the first focusable row, below two headers
  // No focusable row lies above row 2, so Up keeps the focus and scrolls instead; the headers
  // cannot be reached by focus.
  L->OnKey(3);
  Settle();
  EXPECT_EQ(Focused(), RowViews[2]);
  EXPECT_EQ(RowViews[0]->GetAbsY(), ViewportTop(L) + 5) << "back to the first child, headers included";
}

TEST_F(ListContainerTest, DownAndUpScrollTheNextRowIntoView) {
  CVerticalListContainer* L = List(20, 0);
  App->SetFocus(RowViews[7]);  // rows 0-7 are inside 240 pixels
  L->OnEvent(kControlEventNavDown);
  Settle();
  EXPECT_EQ(Focused(), RowViews[8]);
  // Row 8 spans 240 to 270 in the content, 30 more than the viewport shows, so the content moves
  // up by just that much.
  EXPECT_EQ(RowViews[8]->GetAbsY() + 30, ViewportBottom(L));
  EXPECT_EQ(L->GetListContent()->GetY(), -30);
  App->SetFocus(RowViews[1]);
  L->OnEvent(kControlEventNavUp);
  Settle();
  EXPECT_EQ(Focused(), RowViews[0]);
  EXPECT_EQ(L->GetListContent()->GetY(), 0);
}

TEST_F(ListContainerTest, PageDownNearTheEndStopsAtTheContentsBottom) {
  CVerticalListContainer* L = List(20, 0);
  App->SetFocus(RowViews[10]);
  L->GetListContent()->SetY(-340);  // 20 pixels of content left below the viewport
  // A whole page from -340 would end at -580; the move is cut to -360. The offset is read without
  // Settle because paging is not animated.
  EXPECT_TRUE(L->OnKey(6));
  EXPECT_EQ(L->GetListContent()->GetY(), -360);
  EXPECT_EQ(L->GetListContent()->GetAbsY() + 600, ViewportBottom(L)) << "never above the viewport's bottom";
  L->OnKey(6);
  EXPECT_EQ(L->GetListContent()->GetY(), -360) << "at the end nothing moves";
  L->GetListContent()->SetY(0);
  L->OnKey(6);
  EXPECT_EQ(L->GetListContent()->GetY(), -240) << "a page is the viewport's height";
  EXPECT_GT(Focused()->GetAbsY(), ViewportTop(L)) << "a row inside the new page has the focus";
  L->OnKey(5);
  EXPECT_EQ(L->GetListContent()->GetY(), 0);
}

TEST_F(ListContainerTest, KeepVisibleMovesAHalfHiddenRowAtOnce) {
  CVerticalListContainer* L = List(20, 4);
  App->SetFocus(RowViews[7]);  // y 7 x 34 = 238: mostly below the viewport
  CurrentFocusView = RowViews[7];  // as the control that asks for it sets it
  // The event carries no view, so the list takes the row to show from CurrentFocusView.
  L->OnEvent(kControlEventChildNotify);
  // Unscrolled, row 7 ends at 238 + 30 = 268 and has to end at 240 - 4 = 236, so the content is 32
  // higher afterwards.
  EXPECT_EQ(RowViews[7]->GetAbsY() + 30, ViewportBottom(L) - 4) << "no animation: at once";
}

TEST_F(ListContainerTest, ADragOnARowMovesTheContentWithinItsRange) {
  CVerticalListContainer* L = List(20, 0);
  FlushUpdateQueue();
  UseFakePointer();
  Pointer(300, 250, 0);
  Pointer(300, 250, kPointerButtonLeft);  // on row 5, through it to the scroll bar
  // The list starts at y 100, so the press at 250 is 150 into it, on row 5. Ten moves of 10 pixels
  // then give the -100 below.
  for (UINT32 Y = 240; Y >= 150; Y -= 10) {
    Clock->AdvanceMs(200);  // slowly: no fling
    Pointer(300, Y, kPointerButtonLeft);
  }
  EXPECT_EQ(L->GetListContent()->GetY(), -100) << "the content follows the pointer";
  for (UINT32 Y = 140; Y >= 20; Y -= 20) {
    Clock->AdvanceMs(200);
    Pointer(300, Y, kPointerButtonLeft);
  }
  Clock->AdvanceMs(200);
  Pointer(300, 20, 0);
  EXPECT_EQ(L->GetListContent()->GetY(), -230) << "the pointer went on above the list";
  // The pointer travels back with no button down, so the next drag starts at 110 and the content
  // stays at -230.
  Pointer(300, 110, 0);
  Pointer(300, 110, kPointerButtonLeft);
  Clock->AdvanceMs(200);
  // This is 290 pixels down from an offset of -230, which would give 60; the content stops at 0
  // instead.
  Pointer(300, 400, kPointerButtonLeft);
  Clock->AdvanceMs(200);
  Pointer(300, 700, kPointerButtonLeft);
  EXPECT_EQ(L->GetListContent()->GetY(), 0) << "never past the first row";
  Pointer(300, 700, 0);
}

TEST_F(ListContainerTest, AFlingGlidesOnAfterTheReleaseAndStopsAtTheEnd) {
  CVerticalListContainer* L = List(20, 0);
  FlushUpdateQueue();
  UseFakePointer();
  Pointer(300, 320, 0);
  Pointer(300, 320, kPointerButtonLeft);
  for (UINT32 Y = 300; Y >= 200; Y -= 20) {
    Clock->AdvanceMs(10);  // 2000 pixels a second upward
    Pointer(300, Y, kPointerButtonLeft);
  }
  // The clock does not move between the last drag step and the release, so the content still has
  // its speed when let go. Six moves of 20 pixels make the -120.
  Pointer(300, 200, 0);
  INT32 Released = L->GetListContent()->GetY();
  EXPECT_EQ(Released, -120);
  Advance(0);
  Advance(300);
  EXPECT_LT(L->GetListContent()->GetY(), Released) << "it glides on";
  Advance(3000);
  EXPECT_EQ(L->GetListContent()->GetY(), 240 - 600) << "and rests at the content's end";
}

class TabBarTest : public widgettest::WidgetFixture {
 protected:
  CHorizontalListContainer* Bar(const std::vector<widgettest::PROP>& Extra) {
    // The bar gets a recording parent so that a test can tell whether an event was passed up.
    Parent = viewtest::MakeObject(&VL, "parent", Root);
    Parent->GetView()->SetWidth(1000);
    Parent->GetView()->SetHeight(100);
    CHorizontalListContainer* B = Make<CHorizontalListContainer>(Parent->GetView());
    B->GetView()->SetWidth(300);
    B->GetView()->SetHeight(40);
    B->SetProperties(Props(Extra));
    for (UINT64 Index = 0; Index < 4; Index++) {
      // Contexts 61 to 64 identify the tabs in gEvents. Four tabs of 120 make 480 in a bar of 300,
      // so the later ones need scrolling.
      CButton* T = Report(Make<CButton>(B->Reserved53()), 61 + Index);
      T->GetView()->SetWidth(120);
      T->GetView()->SetHeight(40);
      T->SetState(kControlStateEnabled);
      App->RegisterFocusable(T->GetView(), TRUE);
      Tabs.push_back(T->GetView());
    }
    return B;
  }
  bool ParentGot(UINT32 Code) {
    for (const std::string& E : VL.Entries) {
      // The whole entry is compared, so code 1 does not match an entry for code 10.
      if (E == "parent event " + std::to_string(Code)) return true;
    }
    return false;
  }
  CView* Focused() { return Focus->GetFocusedView(); }
  viewtest::Log VL;
  viewtest::RecordingListener* Parent = nullptr;
  std::vector<CView*> Tabs;
};

TEST_F(TabBarTest, RightOnTheLastTabWrapsUnlessTheBarStopsAtItsEnds) {
  CHorizontalListContainer* B = Bar({});
  EXPECT_EQ(Tabs[2]->GetX(), 240);
  App->SetFocus(Tabs[3]);
  EXPECT_TRUE(B->OnKey(2));
  EXPECT_EQ(Focused(), Tabs[0]);
  Advance(0);
  Advance(150);
  EXPECT_EQ(B->GetListContent()->GetX(), 0) << "the first tab is in view";
  App->SetFocus(Tabs[1]);
  B->OnKey(2);
  Advance(0);
  Advance(150);
  // Tab 2 spans 240 to 360 and the bar shows 300, so the content moves left by 60 and no further.
  EXPECT_EQ(Tabs[2]->GetAbsX() + 120, B->GetContentView()->GetAbsX() + 300) << "scrolled to its right edge";
}

TEST_F(TabBarTest, ABarThatStopsAtItsEndsPassesLeftUp) {
  CHorizontalListContainer* B = Bar({{kPropStopAtEnds, 1, 1}});
  App->SetFocus(Tabs[3]);
  // The two ends differ: Right on the last tab is refused without telling the parent, while Left
  // on the first is refused and also sent up.
  EXPECT_FALSE(B->OnKey(2));
  EXPECT_EQ(Focused(), Tabs[3]) << "nothing happens at the end";
  EXPECT_FALSE(ParentGot(kControlEventNavRight));
  App->SetFocus(Tabs[0]);
  // The log is emptied so that a NavLeft found in it can only come from the key below.
  VL.Clear();
  EXPECT_FALSE(B->OnKey(1));
  EXPECT_TRUE(ParentGot(kControlEventNavLeft)) << "Left on the first tab goes to the parent";
}

TEST_F(TabBarTest, ActivateOnFocusActivatesEachTabAsItGetsTheFocus) {
  CHorizontalListContainer* B = Bar({{kPropActivateOnFocusList, 1, 1}});
  App->SetFocus(Tabs[0]);
  // Setting the first focus raises events of its own, which are dropped here.
  gEvents.clear();
  B->OnEvent(kControlEventNavRight);
  B->OnEvent(kControlEventNavRight);
  // For each step the old tab reports the loss (27), the new one the gain (26), and then its
  // activation (9). Activation must follow the focus change.
  EXPECT_EQ(gEvents, (Events{"61 27 0", "62 26 1", "62 9", "62 27 0", "63 26 1", "63 9"}));
}

}  // namespace
