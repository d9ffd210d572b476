// The setup item row: prompt and value on one line or wrapped, the height
// that follows the content, the highlight bar, the focus and hover states
// with their events, and Left, Right and Tab by flow mode.
#include "gui/widgets/setup_item_row.h"

#include "gui/runtime/view/testing/view_test_support.h"
#include "gui/widgets/button.h"
#include "gui/widgets/flow_layout.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

using widgettest::gEvents;
using Events = std::vector<std::string>;

// Each test builds a CSetupItemRow under a recording parent, fills its item view with plain views
// or focusable buttons, and then drives it by resizing, moving the focus or sending events. The
// results are read in three places: the geometry and colours of the views, gEvents for what the
// owner is told, and VL for what the parent listener receives. Child positions are read straight
// after a change, while heights that follow the content are read after FlushUpdateQueue or a
// direct call of OnHeightChanged.
constexpr UINT32 kFocusColour = 0xFF2060C0;
constexpr UINT32 kHoverColour = 0xFF406080;

class SetupItemRowTest : public widgettest::WidgetFixture {
 protected:
  // A row under a recording parent, Width wide; auto-height unless Height.
  CSetupItemRow* Row(INT32 Width, UINT32 FlowMode = 0, INT32 Height = 0) {
    Parent = viewtest::MakeObject(&VL, "parent", Root);
    Parent->GetView()->SetWidth(Width);
    Parent->GetView()->SetHeight(400);
    // The number 21 is the context under which the owner's events are recorded, so this row's
    // entries in gEvents begin with "21".
    CSetupItemRow* R = Report(Make<CSetupItemRow>(Parent->GetView()), 21);
    R->GetView()->SetWidth(Width);
    // The gaps of 10 and 4 return in the expected positions: a prompt 300 wide puts the value at
    // 310, and a prompt 24 high puts a wrapped value at 28.
    std::vector<widgettest::PROP> List = {{kPropLayoutGapX, 4, 10}, {kPropLayoutGapY, 4, 4}, {kPropFlowMode, 4, FlowMode},
                                          {336, 4, kFocusColour}, {337, 4, kHoverColour}};
    if (Height == 0) {
      List.push_back({kPropAutoHeight, 1, 1});
    } else {
      R->GetView()->SetHeight(Height);
    }
    R->SetProperties(Props(List));
    return R;
  }
  CView* Child(CSetupItemRow* R, INT32 W, INT32 H) {
    CView* V = new CView(R->Reserved53());
    V->SetWidth(W);
    V->SetHeight(H);
    // The layout hears of the child once its width and height are set, so it can place it at its
    // full size.
    R->Reserved53()->NotifyLayoutChildAdded(V);
    return V;
  }
  CButton* FocusableChild(CSetupItemRow* R, INT32 W) {
    CButton* B = Make<CButton>(R->Reserved53());
    B->GetView()->SetWidth(W);
    B->GetView()->SetHeight(24);
    B->SetState(kControlStateEnabled);  // a view is enabled by its state
    // Registered with the application as well as enabled, so that the tests can move the focus to
    // it.
    App->RegisterFocusable(B->GetView(), TRUE);
    return B;
  }
  // Whether the parent was handed the navigation event Code.
  bool ParentGot(UINT32 Code) const {
    std::string Entry = "parent event " + std::to_string(Code);
    for (const std::string& E : VL.Entries) {
      // The whole entry has to match, so an event whose number merely begins with the same digits
      // does not count.
      if (E == Entry) return true;
    }
    return false;
  }
  viewtest::Log VL;
  viewtest::RecordingListener* Parent = nullptr;
};

TEST_F(SetupItemRowTest, PromptAndValueOnOneLineOrWrapped) {
  CSetupItemRow* R = Row(600);
  CView* Prompt = Child(R, 300, 24);
  CView* Value = Child(R, 200, 30);
  // 300 of prompt and the gap of 10 give 310, and with the value's 200 the line takes 510 of the
  // 600 pixels.
  EXPECT_EQ(Value->GetX(), 310);
  EXPECT_EQ(Value->GetY(), 0);
  FlushUpdateQueue();
  EXPECT_EQ(R->GetContentView()->GetHeight(), 30);
  // The same 510 pixels no longer fit in 400, so the value moves to a second line below the
  // prompt's 24 and the gap of 4.
  R->GetView()->SetWidth(400);
  EXPECT_EQ(Value->GetX(), 0);
  EXPECT_EQ(Value->GetY(), Prompt->GetHeight() + 4);
  FlushUpdateQueue();
  EXPECT_EQ(R->GetLayout()->ContentHeight, 24 + 4 + 30);
  EXPECT_EQ(R->GetContentView()->GetHeight(), 58);
  EXPECT_EQ(R->GetView()->GetHeight(), 58) << "the row grows with what it holds";
  EXPECT_EQ(R->GetHighlightView()->GetHeight(), 58 - 6);
}

TEST_F(SetupItemRowTest, ALayoutThatHasNotMeasuredLeavesTheRowAtZero) {
  CSetupItemRow* R = Row(600);
  Child(R, 300, 24);
  FlushUpdateQueue();
  // Makes sure the row had a height first, so that the zeros below come from the call and not from
  // a row that never grew.
  ASSERT_GT(R->GetContentView()->GetHeight(), 0);
  // -1 is the height of a layout that has not measured yet; the row has to turn it into 0 and not
  // into a negative height.
  R->GetLayout()->ContentHeight = -1;
  R->OnHeightChanged();
  EXPECT_EQ(R->GetContentView()->GetHeight(), 0);
  EXPECT_EQ(R->GetHighlightView()->GetHeight(), 0);
}

TEST_F(SetupItemRowTest, TheHighlightBarIsThreePixelsInside) {
  struct Case {
    INT32 Height;
    INT32 Bar;
  };
  // Heights 30 and 40 lose 3 pixels at the top and 3 at the bottom, giving 24 and 34. Height 6
  // leaves exactly nothing, and 5 would give -1 and has to stop at 0.
  for (const Case& C : {Case{30, 24}, Case{5, 0}, Case{6, 0}, Case{40, 34}}) {
    CSetupItemRow* R = Row(500, 0, C.Height);
    R->OnHeightChanged();
    EXPECT_EQ(R->GetHighlightView()->GetHeight(), C.Bar) << "row " << C.Height;
    EXPECT_EQ(R->GetHighlightView()->GetY(), R->GetContentView()->GetY() + 3);
  }
}

TEST_F(SetupItemRowTest, FocusRaisesEventThreeBeforeTheHighlightAndLeavingClearsIt) {
  CSetupItemRow* R = Row(600);
  CButton* B = FocusableChild(R, 120);
  // The reaction below captures nothing, so what it reads and writes has to be static.
  static CSetupItemRow* sRow;
  static UINT32 sColourAtEvent;
  sRow = R;
  // The start value 1 is neither cleared nor a highlight colour, so finding 0 later proves that
  // the reaction ran while the bar was still clear.
  sColourAtEvent = 1;
  widgettest::gEventReaction = [](UINT64 Context, UINT32 Code) {
    if (Context == 21) sColourAtEvent = sRow->GetHighlightView()->GetBackgroundColour();
  };
  App->SetFocus(B->GetView());
  EXPECT_EQ(gEvents.front(), "21 3");
  EXPECT_EQ(sColourAtEvent, 0u) << "the event comes before the highlight";
  EXPECT_EQ(R->GetHighlightView()->GetBackgroundColour(), kFocusColour);
  EXPECT_TRUE(R->RowFocused);
  // The active children form a chain from the row's view down to the button, and each link is
  // checked on its own view.
  EXPECT_EQ(R->GetView()->GetActiveChild(), R->GetContentView()) << "the path to the focused child is remembered";
  EXPECT_EQ(R->GetItemView()->GetActiveChild(), B->GetView());
  R->OnEvent(kControlEventPointerEnter);
  EXPECT_EQ(R->GetHighlightView()->GetBackgroundColour(), kFocusColour) << "focus wins over hover";
  R->OnEvent(kControlEventPointerLeave);
  EXPECT_EQ(R->GetHighlightView()->GetBackgroundColour(), kFocusColour) << "leaving a focused row changes nothing";
  gEvents.clear();
  // The owner hears code 3 again, this time with an extra 3, which tells leaving from the plain
  // "21 3" of entering.
  R->OnEvent(kControlEventFocusOut);
  EXPECT_EQ(gEvents, (Events{"21 3 3"}));
  EXPECT_EQ(R->GetHighlightView()->GetBackgroundColour(), 0u);
  // With the focus flag gone, the same two pointer events that changed nothing above now set and
  // clear the bar.
  R->OnEvent(kControlEventPointerEnter);
  EXPECT_EQ(R->GetHighlightView()->GetBackgroundColour(), kHoverColour);
  R->OnEvent(kControlEventPointerLeave);
  EXPECT_EQ(R->GetHighlightView()->GetBackgroundColour(), 0u);
}

TEST_F(SetupItemRowTest, LeftRightAndTabByFlowMode) {
  struct Case {
    UINT32 Mode;
    bool LeftRightCircle;
    bool TabCircles;
  };
  // Mode 0 leaves both kinds of key to the parent, mode 1 circles with both, and mode 3 circles
  // with Left but hands Tab to the parent.
  for (const Case& C : {Case{0, false, false}, Case{1, true, true}, Case{3, true, false}}) {
    CSetupItemRow* R = Row(600, C.Mode);
    CButton* A = FocusableChild(R, 100);
    CButton* B = FocusableChild(R, 100);
    App->SetFocus(A->GetView());
    // Emptied after the focus has moved, so that ParentGot sees just what the next event causes.
    VL.Clear();
    R->OnEvent(kControlEventNavLeft);  // from the first: round to the last
    EXPECT_EQ(R->GetItemView()->GetActiveChild(), C.LeftRightCircle ? B->GetView() : A->GetView()) << C.Mode;
    EXPECT_EQ(ParentGot(kControlEventNavLeft), !C.LeftRightCircle) << C.Mode;
    // Back to the first button, since in the circling modes Left has moved the focus to the
    // second, from where a step forward would not end on B.
    App->SetFocus(A->GetView());
    VL.Clear();
    R->OnEvent(kControlEventNavTab);
    EXPECT_EQ(ParentGot(kControlEventNavTab), !C.TabCircles) << C.Mode;
    EXPECT_EQ(R->GetItemView()->GetActiveChild(), C.TabCircles ? B->GetView() : A->GetView()) << C.Mode;
    // Takes this round's tree off the root before the next round builds its own.
    Root->RemoveChild(Parent->GetView());
  }
}

TEST_F(SetupItemRowTest, AHiddenRowIsHiddenAndItsChildrenAreCreatedInTheItemView) {
  CSetupItemRow* R = Row(600);
  EXPECT_EQ(R->Reserved53(), R->GetItemView());
  R->SetState(kControlStateHidden);
  EXPECT_FALSE(R->GetView()->GetVisible());
  // Another state has to undo the hiding, even though the row is still not enabled.
  R->SetState(kControlStateDisabled);
  EXPECT_TRUE(R->GetView()->GetVisible());
  EXPECT_FALSE(R->OnKey(4));
}

}  // namespace
