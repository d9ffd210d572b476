// The tabs of the Advanced frame over the reference board's forms: one tab
// per top-level form in page order with its form's title (the formsets
// flagged as no tab have none), a tab reopening the page last opened under
// it, Right moving to the next tab and opening its page, the transition
// run only when the form changes and "Setup" byte 646 is 0, and a tab
// selected by form without the transition.
#include "setup/advanced_tabs.h"

#include <gtest/gtest.h>

#include "engine/forms/variable_slice.h"
#include "gui/widgets/key_actions.h"
#include "gui/widgets/page_container.h"
#include "setup/testing/form_area_fixture.h"

namespace {

using formareatest::FormAreaTest;
using formareatest::NodeText;

class AdvancedTabs : public FormAreaTest {};

TEST_F(AdvancedTabs, OneTabPerTopLevelFormInPageOrder) {
  EXPECT_EQ(gFormRootPageId, PageIdOf(kFormRoot));
  const struct {
    UINT16 Form;
    const char16_t* Title;
  } Expected[] = {{10002, u"My Favorite"}, {10003, u"Main"}, {10008, u"OC Tweaker"}, {10009, u"Advanced"},
                  {10012, u"H/W Monitor"}, {10014, u"Tool"}, {10016, u"Boot"},       {10017, u"Exit"}};
  ASSERT_EQ(AdvancedTabCount(), std::size(Expected));
  SETUP_NODE* Tab = AdvancedTabBar()->FirstChild;
  for (const auto& E : Expected) {
    ASSERT_NE(Tab, nullptr);
    const FORM_TAB_PAYLOAD* Payload = static_cast<const FORM_TAB_PAYLOAD*>(Tab->Item->Data);
    EXPECT_EQ(Payload->FormId, E.Form);
    EXPECT_EQ(Payload->PageId, PageIdOf(E.Form));
    EXPECT_EQ(Payload->LastPageId, Payload->PageId);
    EXPECT_EQ(Tab->ElementId, kElementTab);
    EXPECT_EQ(Tab->RowKey, kRowKeyTab);
    EXPECT_EQ(NodeText(Tab), E.Title);
    Tab = Tab->Next;
  }
  // The storage-security and network pages are top-level but flagged as no tab.
  EXPECT_EQ(FindTabByForm(1), nullptr);
}

TEST_F(AdvancedTabs, ATabReopensThePageLastOpenedUnderIt) {
  SETUP_NODE* AdvancedTab = FindTabByForm(10009);
  OnTabSelected(AdvancedTab->Item);
  ASSERT_NE(GoToForm(PageIdOf(10603)), nullptr);
  OnTabSelected(FindTabByForm(10003)->Item);
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10003);
  OnTabSelected(AdvancedTab->Item);
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10603) << "not the tab's top page";
  EXPECT_EQ(gCurrentTabPageNode, gCurrentFormPage);
  // Only the page shown is visible once the leaving one has faded out.
  Settle();
  for (SETUP_NODE* Page = FormPagesContainer()->FirstChild; Page != nullptr; Page = Page->Next) {
    CView* View = SetupNodeView(Page);
    if (View != nullptr) EXPECT_EQ(View->GetVisible(), Page == gCurrentFormPage) << FormPageFormId(Page);
  }
}

TEST_F(AdvancedTabs, RightInAPageOpensTheNextTab) {
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  CView* Focused = Focus->GetFocusedView();
  ASSERT_NE(Focused, nullptr);
  ASSERT_NE(Focused->GetListener(), nullptr);
  Focused->GetListener()->OnKey(kActionRight);
  Settle();
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10012);
  Focus->GetFocusedView()->GetListener()->OnKey(kActionLeft);
  Settle();
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10009);
}

TEST_F(AdvancedTabs, TheTransitionRunsWhenTheFormChangesUnlessByte646IsSet) {
  SETUP_NODE* Transitions = ChildOfKind(RowByPrompt(FindPageNodeByIndex(10003), u"Page Transitions"), kItemValue);
  ASSERT_NE(Transitions, nullptr);
  UINT32 SetupVariable = static_cast<CONTROL_RECORD*>(Transitions->Item->Data)->VariableIndex;
  const struct {
    UINT8 Byte646;
    UINT16 From, To;
    BOOLEAN Slides;
  } Cases[] = {{0, 10003, 10008, TRUE}, {0, 10008, 10008, FALSE}, {1, 10003, 10008, FALSE}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Byte646) << " " << C.From << " -> " << C.To);
    OnTabSelected(FindTabByForm(C.From)->Item);
    Settle();
    UINT8 Value = C.Byte646;
    ASSERT_EQ(WriteVariableSlice(SetupVariable, 646, 1, &Value), EFI_SUCCESS);
    gPageTransitionDone = 1;  // a slide that starts clears it
    OnTabSelected(FindTabByForm(C.To)->Item);
    EXPECT_EQ(gPageTransitionDone == 0, C.Slides);
    Settle();
  }
  // Selecting a tab by form never slides.
  UINT8 Clear = 0;
  ASSERT_EQ(WriteVariableSlice(SetupVariable, 646, 1, &Clear), EFI_SUCCESS);
  OnTabSelected(FindTabByForm(10003)->Item);
  Settle();
  gPageTransitionDone = 1;
  SelectTabByForm(10012);
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10012);
  EXPECT_EQ(gPageTransitionDone, 1);
}

}  // namespace
