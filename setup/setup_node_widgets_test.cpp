// The node tree's widgets on the headless screen: the factory's classes,
// attaching and refreshing through the Dirty values (3, 5, 6 and 7 clear
// without a refresh), page views found by their item, showing a page twice
// without rebuilding its focus lists, and Dirty 8 rebuilding a subtree.
#include "setup/setup_node_widgets.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/runtime/view/root_window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_widget_event.h"
#include "setup/widget_factory.h"

namespace {

// Builds small page trees from layout rows and runs the widget functions on them with a real root
// window, focus manager and application object. LabelKind makes the row with key 1 the page root
// and gives the others an item kind whose text reads "Setup", which the tests look for on the
// buttons. The fixture keeps the trees until TearDown, because widgets refer to their items. The
// tests set Dirty bytes or show pages and then check widgets, focus and view order.
UINT32 LabelKind(const SETUP_LAYOUT_ROW* Row) { return Row->RowKey == 1 ? kItemPageRoot : kItemFixedSetup; }

// Page hands out trees that the fixture owns, so a test must not free them itself.
class NodeWidgets : public widgettest::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    ASSERT_EQ(GetRootWindow()->InstallScreen(static_cast<UINT32>(Width), static_cast<UINT32>(Height)), EFI_SUCCESS);
    SetupResetPageGlobals();
  }
  // The order matters: the page timer and page pointers go first, then the focus lists and the
  // screen. The nodes are freed after that, since attached widgets hold item addresses as their
  // event context.
  void TearDown() override {
    SetupResetPageGlobals();
    App->ClearFocusLists();
    GetRootWindow()->ReleaseScreen();
    for (auto& Tree : Trees) SetupNodeFreeRowNodes(Tree.first, Tree.second);
    WidgetFixture::TearDown();
  }
  // A page (Kind 2001) with Count buttons showing "Setup".
  SETUP_NODE* Page(UINTN Buttons, UINT32 Element) {
    // Four rows leave room for at most three buttons. Page(2, 0x200) gives the page key 1 and
    // element 0x200, and the buttons keys 2 and 3 with elements 0x201 and 0x202.
    SETUP_LAYOUT_ROW Rows[4] = {{0, 0, 0, kKindPageContainer, 0, 1, Element}};
    for (UINTN Index = 0; Index < Buttons; Index++) {
      Rows[Index + 1] = {0, 0, 105, kKindButton, 1, static_cast<UINT32>(Index + 2), Element + 1 + static_cast<UINT32>(Index)};
    }
    SETUP_NODE* Nodes = nullptr;
    SETUP_NODE* Root = nullptr;
    // EXPECT is used because the ASSERT macros need a function that returns void.
    EXPECT_EQ(SetupNodeBuildFromRows(Rows, Buttons + 1, LabelKind, nullptr, &Nodes, &Root), EFI_SUCCESS);
    Trees.push_back({Nodes, Buttons + 1});
    return Root;
  }
  std::vector<std::pair<SETUP_NODE*, UINTN>> Trees;
};

TEST_F(NodeWidgets, FactoryMakesTheLandedClassesAndNothingForOtherKinds) {
  SETUP_NODE Node = {};
  struct Case {
    UINT32 Kind;
    bool Made;
  } cases[] = {{kKindStaticText, true}, {kKindButton, true}, {kKindListItemButton, true}, {kKindPageContainer, true},
               {kKindVerticalList, true}, {kKindHorizontalList, true}, {kKindItemRow, true}, {kKindSetupPage, true},
               {kKindSlidingPage, true}, {kKindSeparator, true}, {kKindStateLabel, true}, {kKindCheckBox, true}, {kKindListBox, true}, {kKindToggleSwitch, true}, {1014, false}, {0, false}, {9999, false}};
  for (const Case& c : cases) {
    Node.Kind = c.Kind;
    VOID* Widget = SetupNodeCreateWidget(&Node, Root);
    EXPECT_EQ(Widget != nullptr, c.Made) << c.Kind;
    if (Widget != nullptr) {
      CView* View = static_cast<CControl*>(Widget)->GetView();
      EXPECT_EQ(View->GetParent(), Root) << c.Kind;
      // The view is removed after each case, so the widgets of earlier kinds do not pile up under
      // Root.
      Root->RemoveChild(View);
    }
  }
  Node.Kind = kKindPlainView;
  CView* Plain = static_cast<CView*>(SetupNodeCreateWidget(&Node, Root));
  ASSERT_NE(Plain, nullptr);
  // A plain view comes back without a parent, unlike the controls above, so no view tree holds it
  // and the test has to release it.
  EXPECT_EQ(Plain->GetParent(), nullptr);
  EXPECT_EQ(Plain->GetWidth(), Width);
  Plain->Release();
}

TEST_F(NodeWidgets, DirtyValuesRefreshWhatTheySayAndOthersClearWithoutEffect) {
  // Value 1 refreshes only the condition, so no text appears. Values 2 and 4 both reach
  // SetupNodeRefreshText, and 3, 5, 6 and 7 fall into the default branch.
  struct Case {
    UINT8 Dirty;
    bool Text;
  } cases[] = {{1, false}, {2, true}, {3, false}, {4, true}, {5, false}, {6, false}, {7, false}};
  for (const Case& c : cases) {
    SETUP_NODE* Root = Page(1, 0x100 + c.Dirty * 16);
    SETUP_NODE* Button = Root->FirstChild;
    SetupNodeCreateWidgets(Root);
    // Pass 2 is left out on purpose: it would show the text before the Dirty byte under test is
    // applied.
    SetupNodeBindWidgets(Root, 1);
    ASSERT_NE(SetupNodeControl(Button), nullptr);
    // The page is set clean so that the button's byte is the only one with an effect.
    Root->Dirty = kDirtyNone;
    Button->Dirty = c.Dirty;
    SetupNodeApplyDirty(Root);
    EXPECT_EQ(Button->Dirty, kDirtyNone) << (int)c.Dirty;
    const CHAR16* Shown = static_cast<CButton*>(SetupNodeControl(Button))->GetValueText();
    EXPECT_EQ(Shown != nullptr && std::u16string(Shown) == u"Setup", c.Text) << (int)c.Dirty;
    SetupNodeDestroyWidgets(Root);
    EXPECT_EQ(Button->Widget, nullptr);
  }
}

TEST_F(NodeWidgets, ShowingAPageTwiceKeepsItsFocusAndAnotherPageComesToTheFront) {
  SETUP_NODE* First = Page(2, 0x200);
  SETUP_NODE* Second = Page(1, 0x300);
  SetupNodeShowPage(First, nullptr);
  CView* FirstView = SetupNodeView(First);
  ASSERT_NE(FirstView, nullptr);
  EXPECT_EQ(FirstView->GetId(), static_cast<INT32>(static_cast<UINT32>(reinterpret_cast<UINTN>(First->Item))));
  EXPECT_EQ(gLastShownPage, First);
  CView* B = SetupNodeView(First->FirstChild->Next);
  App->SetFocus(B);
  ASSERT_EQ(Focus->GetFocusedView(), B);
  // The page's item equals gLastShownItem, so the focus lists are not cleared and B keeps the
  // focus.
  SetupNodeShowPage(First, nullptr);
  EXPECT_EQ(Focus->GetFocusedView(), B) << "the same page again: the focus lists stay";
  SetupNodeShowPage(Second, nullptr);
  EXPECT_EQ(GetRootWindow()->GetContentRootView()->GetLastChild(), SetupNodeView(Second));
  // Second was shown in between, so the lists are rebuilt here and the focus returns to B only
  // because its item is passed.
  SetupNodeShowPage(First, First->FirstChild->Next->Item);
  EXPECT_EQ(GetRootWindow()->GetContentRootView()->GetLastChild(), FirstView) << "found by its id, brought to the front";
  EXPECT_EQ(Focus->GetFocusedView(), B) << "the item to focus";
  SetupNodeShowPage(Second, nullptr);
  SetupNodeShowPage(First, nullptr);
  EXPECT_EQ(Focus->GetFocusedView(), SetupNodeView(First->FirstChild)) << "rebuilt lists focus the first entry";
  EXPECT_NE(SetupPageTimerHandle(), kTimerHandleNone) << "the page timer";
}

TEST_F(NodeWidgets, DirtyEightRebuildsTheSubtreeWidgets) {
  SETUP_NODE* Root = Page(2, 0x400);
  SetupNodeShowPage(Root, nullptr);
  VOID* Old = Root->FirstChild->Widget;
  ASSERT_NE(Old, nullptr);
  Root->Dirty = kDirtyRebuild;
  // This mark shows that the walk stops at the rebuilt node: the value pass refreshes the button
  // but does not clear its byte.
  Root->FirstChild->Dirty = kDirtyText;
  SetupNodeApplyDirty(Root);
  EXPECT_EQ(Root->Dirty, kDirtyNone);
  ASSERT_NE(SetupNodeView(Root), nullptr);
  EXPECT_NE(SetupNodeControl(Root->FirstChild), nullptr);
  EXPECT_EQ(Root->FirstChild->Dirty, kDirtyText) << "the children are not visited again after 8";
}

// A widget can outlive its node's binding: the control whose own event
// tore its page down is still held by that event, and the focus manager
// still tells it that it lost the focus. From then on it raises nothing
// into the node tree, whose items may already be gone.
TEST_F(NodeWidgets, AWidgetHeldPastItsDestructionRaisesNothingIntoTheTree) {
  struct Case {
    const char* Name;
    UINTN Held;  // 0 the page, 1 and 2 its buttons
  } cases[] = {{"the page", 0}, {"a button", 1}, {"the last button", 2}};
  for (const Case& c : cases) {
    SETUP_NODE* Root = Page(2, static_cast<UINT32>(0x500 + 0x10 * c.Held));
    SETUP_NODE* Nodes[3] = {Root, Root->FirstChild, Root->FirstChild->Next};
    // Attaching reads HasCallback, so it has to be set before the page is shown and its widgets
    // are made.
    for (SETUP_NODE* Node : Nodes) Node->HasCallback = 1;
    SetupNodeShowPage(Root, nullptr);
    CControl* Held = SetupNodeControl(Nodes[c.Held]);
    ASSERT_NE(Held, nullptr) << c.Name;
    // This item is in no tree. Finding its address in gCurrentFocusItem proves that the event went
    // through the callback.
    SETUP_NODE_ITEM Reported = {kItemOriginLayoutRow, kItemFixedSetup};
    UINT64 Word = reinterpret_cast<UINT64>(&Reported);
    // Bound, the widget reports into the tree.
    gCurrentFocusItem = nullptr;
    RaiseControlEvent(Held, kEventPageFocus, &Word, RaiseGuard::CallbackOnly);
    ASSERT_EQ(gCurrentFocusItem, &Reported) << c.Name;
    // The extra reference keeps the control alive through the destruction below; the Release at
    // the end of the loop matches it.
    Held->AddRef();
    App->ClearFocusLists();
    SetupNodeDestroyWidgets(Root);
    // The first event left &Reported here, so without this reset the checks below could not tell
    // whether a later event got through.
    gCurrentFocusItem = nullptr;
    // Raising still returns true without a callback, so the unchanged global is what shows that
    // the control is detached.
    EXPECT_TRUE(RaiseControlEvent(Held, kEventPageFocus, &Word, RaiseGuard::CallbackOnly)) << c.Name;
    EXPECT_EQ(gCurrentFocusItem, nullptr) << c.Name << ": nothing reached the tree";
    EXPECT_TRUE(RaiseControlEvent(Held, kEventFocusLost, &Word, RaiseGuard::Full)) << c.Name;
    EXPECT_EQ(gCurrentFocusItem, nullptr) << c.Name;
    Held->Release();
  }
}

}  // namespace
