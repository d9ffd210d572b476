// Navigation between the form pages over the reference board's forms: a
// REF into a sub-form and ESC back with the focus on that REF, the back
// button, ESC on a tab's page asking "Exit Without Saving", the history's
// push and pop rules and its bound, the favourites mode returning to the
// favourites tab after two steps forward and two back, the path of titles
// in favourites mode, and the help line following the focus and the
// pointer.
#include "setup/form_navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/forms/form_browser_actions.h"
#include "setup/form_help_line.h"
#include "setup/question_rows.h"
#include "setup/setup_node_values.h"
#include "setup/menu_actions.h"
#include "setup/message_box.h"
#include "setup/setup_widget_event.h"
#include "setup/testing/dialog_test_fixture.h"
#include "setup/testing/form_area_fixture.h"

namespace {

using formareatest::FormAreaTest;
using formareatest::NodeText;

class FormNavigation : public FormAreaTest {
 protected:
  // Raises Code with Data on Item as its widget would.
  static VOID Raise(SETUP_NODE_ITEM* Item, UINT32 Code, VOID* Data = nullptr) {
    CONTROL_EVENT Event = {Code};
    SetupWidgetEvent(reinterpret_cast<UINT64>(Item), &Event, Data);
  }
  // ESC in the form area: the frame root's back event.
  VOID Escape() { Raise(FrameRoot->Item, 13); }
  // The REF prompt of a page's row.
  static SETUP_NODE* RefPrompt(SETUP_NODE* Page, const std::u16string& Prompt) {
    return ChildOfKind(RowByPrompt(Page, Prompt), kItemPrompt);
  }
  static std::u16string HelpText() { return NodeText(FormHelpLine()); }
  // The screen's pixels over the help line's view.
  std::vector<uint32_t> HelpLinePixels() const {
    std::vector<uint32_t> Out;
    CView* View = SetupNodeView(FormHelpLine());
    if (View == nullptr) return Out;
    for (INT32 Y = View->GetAbsY(); Y < View->GetAbsY() + View->GetHeight(); Y++)
      for (INT32 X = View->GetAbsX(); X < View->GetAbsX() + View->GetWidth(); X++) Out.push_back(Fb(X, Y));
    return Out;
  }
  // The pixels of the help line that stand out from its first one (the
  // background at its corner): the text's ink.
  UINTN HelpLineInk() const {
    std::vector<uint32_t> Pixels = HelpLinePixels();
    UINTN Ink = 0;
    for (uint32_t P : Pixels) {
      INT32 Spread = 0;
      for (INT32 Shift : {0, 8, 16})
        Spread = std::max(Spread, std::abs(static_cast<INT32>((P >> Shift) & 0xFF) -
                                           static_cast<INT32>((Pixels[0] >> Shift) & 0xFF)));
      Ink += Spread > 0x30 ? 1 : 0;
    }
    return Ink;
  }
};

TEST_F(FormNavigation, ARefOpensItsFormAndEscapeComesBackWithTheFocusOnIt) {
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  SETUP_NODE* Advanced = gCurrentFormPage;
  SETUP_NODE* Storage = RefPrompt(Advanced, u"Storage Configuration");
  ASSERT_NE(Storage, nullptr);
  App->SetFocus(SetupNodeView(Storage));
  Raise(Storage->Item, 9);  // Enter on the REF
  Settle();
  ASSERT_EQ(FormPageFormId(gCurrentFormPage), 10603);
  EXPECT_EQ(gCurrentTabPageNode, gCurrentFormPage);
  EXPECT_EQ(gGuiCurrentPageId, PageIdOf(10603));
  ASSERT_NE(FormHistoryHead(), nullptr);
  EXPECT_EQ(FormHistoryHead()->PageId, PageIdOf(10009));
  EXPECT_EQ(FormHistoryHead()->TopFormId, 10009);
  EXPECT_FALSE(SetupNodeView(Advanced)->GetVisible());

  Escape();
  Settle();
  EXPECT_EQ(gCurrentFormPage, Advanced);
  EXPECT_EQ(Focus->GetFocusedView(), SetupNodeView(Storage)) << "the focus is back on the REF";
  EXPECT_EQ(FormHistoryHead(), nullptr);
  // The tab remembers the page it shows now.
  EXPECT_EQ(static_cast<FORM_TAB_PAYLOAD*>(FindTabByForm(10009)->Item->Data)->LastPageId, PageIdOf(10009));
}

TEST_F(FormNavigation, TheBackButtonAndEscapeOnATabPage) {
  OnTabSelected(FindTabByForm(10009)->Item);
  Raise(RefPrompt(gCurrentFormPage, u"CPU Configuration")->Item, 9);
  ASSERT_EQ(FormPageFormId(gCurrentFormPage), 10601);
  SETUP_NODE* Back = SetupNodeFindById(gCurrentFormPage, kElementBackButton);
  ASSERT_NE(Back, nullptr);
  Raise(Back->Item, 9);
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10009);
  // Without a history entry the back button goes to the parent page.
  ASSERT_NE(GoToForm(PageIdOf(10602)), nullptr);
  EXPECT_EQ(FormHistoryHead(), nullptr);
  Raise(SetupNodeFindById(gCurrentFormPage, kElementBackButton)->Item, 9);
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10009);
  // ESC on a tab's own page asks whether to leave without saving.
  Escape();
  EXPECT_EQ(gLastShownPage, gMessagePage);
  EXPECT_EQ(static_cast<SETUP_ROW_PAYLOAD*>(MessageBoxRow(kMessageRowOk)->Item->Data)->ActionCode,
            static_cast<UINT32>(kActionExitWithoutSaving));
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10009);
}

TEST_F(FormNavigation, TheHistoryPushesAndPops) {
  const UINT16 Advanced = PageIdOf(10009), Cpu = PageIdOf(10601), Dram = PageIdOf(10602), Sata = PageIdOf(10603),
               Boot = PageIdOf(10016), Csm = PageIdOf(10701), Main = PageIdOf(10003);
  EXPECT_EQ(TopLevelFormOf(Cpu), 10009);
  EXPECT_EQ(TopLevelFormOf(Advanced), 10009);
  EXPECT_EQ(TopLevelFormOf(Csm), 10016);
  EXPECT_EQ(TopLevelFormOf(500), 0);
  // Advanced -> CPU -> DRAM, and Boot -> CSM in another tab.
  PushHistory(Advanced, Cpu);
  PushHistory(Cpu, Dram);
  PushHistory(Boot, Csm);
  EXPECT_EQ(PopHistory(Dram), Cpu) << "the newest of the page's own tab";
  EXPECT_EQ(PopHistory(Cpu), Advanced);
  EXPECT_EQ(PopHistory(Advanced), 0) << "no entry of that tab left";
  EXPECT_EQ(PopHistory(Csm), Boot);
  EXPECT_EQ(FormHistoryHead(), nullptr);

  // Going back to a page already left removes its entry.
  PushHistory(Advanced, Cpu);
  PushHistory(Cpu, Advanced);
  EXPECT_EQ(FormHistoryHead(), nullptr);
  // A jump from a page already in the history keeps one entry for it.
  PushHistory(Advanced, Cpu);
  PushHistory(Advanced, Sata);
  ASSERT_NE(FormHistoryHead(), nullptr);
  EXPECT_EQ(FormHistoryHead()->PageId, Advanced);
  EXPECT_EQ(FormHistoryHead()->Next, nullptr);
  // An entry of the current page itself or of an unbuilt page is passed over.
  while (FormHistoryHead() != nullptr) RemoveHistoryEntry(FormHistoryHead());
  PushHistory(Main, Cpu);    // another tab's page: TopLevelFormOf(CPU) is Advanced
  PushHistory(Cpu, Dram);
  PushHistory(Dram, Sata);
  EXPECT_EQ(PopHistory(Dram), Cpu) << "the entry naming DRAM itself is skipped";
  // The history is bounded: the oldest entries go.
  while (FormHistoryHead() != nullptr) RemoveHistoryEntry(FormHistoryHead());
  for (UINT16 Step = 0; Step < 3 * kFormHistoryCapacity; Step++) PushHistory(static_cast<UINT16>(1000 + Step), Cpu);
  UINTN Count = 0;
  for (FORM_HISTORY_ENTRY* Entry = FormHistoryHead(); Entry != nullptr; Entry = Entry->Next) Count++;
  EXPECT_EQ(Count, kFormHistoryCapacity);
  EXPECT_EQ(FormHistoryHead()->PageId, 1000 + 3 * kFormHistoryCapacity - 1);
}

TEST_F(FormNavigation, FavouritesModeReturnsToTheFavouritesTabAfterTwoStepsEachWay) {
  OnTabSelected(FindTabByForm(kFormFavourites)->Item);
  gFavouritesMode = TRUE;
  gFavouritesDepth = 0;
  gNavigationDirection = kNavigationFromFavourites;
  ASSERT_NE(GoToForm(PageIdOf(10009)), nullptr);  // from the favourites: not counted
  gNavigationDirection = kNavigationForward;
  gFavouritesDepth = 0;
  Raise(RefPrompt(gCurrentFormPage, u"CPU Configuration")->Item, 9);
  EXPECT_EQ(gFavouritesDepth, 1);
  ASSERT_NE(GoToForm(PageIdOf(10602)), nullptr);
  EXPECT_EQ(gFavouritesDepth, 2);
  // The path starts at the favourites tab and holds the steps walked.
  EXPECT_EQ(NodeText(SetupNodeFindById(gCurrentFormPage, kElementBackButton)), u"My Favorite\\DRAM Configuration");
  Escape();
  EXPECT_EQ(gFavouritesDepth, 1);
  Escape();
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), kFormFavourites);
  EXPECT_EQ(static_cast<FORM_TAB_PAYLOAD*>(FindTabByForm(kFormFavourites)->Item->Data)->LastPageId,
            PageIdOf(kFormFavourites));
}

TEST_F(FormNavigation, TheHelpLineFollowsTheFocusAndThePointer) {
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  EXPECT_EQ(HelpText(), u"Threads, cores, virtualisation and power states") << "the first row has the focus";
  SETUP_NODE* Storage = RefPrompt(gCurrentFormPage, u"Storage Configuration");
  App->SetFocus(SetupNodeView(Storage));
  Settle();
  EXPECT_EQ(HelpText(), u"The SATA controller, its mode and its ports");
  // The pointer resting on a row shows its help; leaving it empties the line.
  SETUP_NODE* CpuRow = RowByPrompt(gCurrentFormPage, u"CPU Configuration");
  Raise(CpuRow->Item, 3);
  EXPECT_EQ(HelpText(), u"Threads, cores, virtualisation and power states");
  UINT32 Left = 3;
  Raise(CpuRow->Item, 3, &Left);
  EXPECT_EQ(HelpText(), u"");
  // The row entered last is remembered in the page item and found again.
  EXPECT_EQ(FindRememberedRow(gCurrentFormPage), CpuRow);
  App->SetFocus(SetupNodeView(Storage));
  EXPECT_EQ(FindRememberedRow(gCurrentFormPage), RowByPrompt(gCurrentFormPage, u"Storage Configuration"));
  Raise(CpuRow->Item, 3);
  EXPECT_EQ(FindRememberedRow(gCurrentFormPage), CpuRow);
  // On the PCIe page the line shows the page's own help.
  ASSERT_NE(GoToForm(PageIdOf(kFormPcie)), nullptr);
  Raise(CpuRow->Item, 3, &Left);
  CHAR16* Pcie = HiiFetchString(EngineHiiHandle, kStringPcieHelp, nullptr);
  ASSERT_NE(Pcie, nullptr);
  EXPECT_EQ(HelpText(), std::u16string(reinterpret_cast<const char16_t*>(Pcie)));
  PoolFree(Pcie);
}

// A row that the list expansion builds (one per entry of a list-type
// question) shows its question's help like the page's own rows.
TEST_F(FormNavigation, AListEntryRowShowsItsQuestionsHelp) {
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  SETUP_NODE* Own = RowByPrompt(gCurrentFormPage, u"Storage Configuration");
  ASSERT_NE(Own, nullptr);
  SETUP_NODE List = {};
  SETUP_NODE* Entry = SetupNodeBuildQuestionRow(&List, SetupItemControl(Own->Item));
  ASSERT_NE(Entry, nullptr);
  ASSERT_NE(Entry->Item->Callback, nullptr);
  SetFormHelpText(u"something else");
  Entry->Item->Callback(Entry->Item, nullptr);
  EXPECT_EQ(HelpText(), u"The SATA controller, its mode and its ports");
  EXPECT_EQ(FindRememberedRow(gCurrentFormPage), Own) << "the entry's question is remembered for the page";
  UINT32 Left = 3;
  Entry->Item->Callback(Entry->Item, &Left);
  EXPECT_EQ(HelpText(), u"");
  SetupNodeRemoveChild(&List, Entry);
  FreeFormNodeTree(Entry);
}

// A message box over a form page gives the focus back to the row that had
// it, whether the box waits in the main loop (F10, ESC on a tab's page:
// its "No" or "Cancel" shows the current page again) or runs its own modal
// loop (an error box with one "Ok").
BOOLEAN gBoxWasShown = FALSE;
VOID PressOkOfModalBox() {
  gBoxWasShown = gLastShownPage != nullptr && gLastShownPage == gMessagePage;
  dialogtest::Press(kMessageRowOk);
}

TEST_F(FormNavigation, AMessageBoxGivesTheFocusBackToTheRowThatHadIt) {
  struct Case {
    const char* Opener;
    const char16_t* Prompt;
    const char16_t* Help;
  } cases[] = {
      {"F10", u"Storage Configuration", u"The SATA controller, its mode and its ports"},
      {"F10", u"Driver Health", nullptr},  // the last row
      {"Escape", u"Storage Configuration", u"The SATA controller, its mode and its ports"},
      {"ErrorBox", u"Storage Configuration", u"The SATA controller, its mode and its ports"},
  };
  for (const Case& c : cases) {
    std::string Shot = std::to_string(&c - cases);
    std::u16string Prompt = c.Prompt;
    SCOPED_TRACE(std::string(c.Opener) + " over the row " + std::string(Prompt.begin(), Prompt.end()));
    OnTabSelected(FindTabByForm(10009)->Item);
    Settle();
    SETUP_NODE* Row = RefPrompt(gCurrentFormPage, c.Prompt);
    ASSERT_NE(Row, nullptr);
    App->SetFocus(SetupNodeView(Row));
    Settle();
    ASSERT_EQ(Focus->GetFocusedView(), SetupNodeView(Row));
    std::string Opener = c.Opener;
    if (Opener == "ErrorBox") {
      gBoxWasShown = FALSE;
      gSetupRunModal = &PressOkOfModalBox;
      MESSAGE_TEMPLATE Error = {0x47, kMessageTemplateEngineHandle, 0x4A};  // "ERROR" / "Invalid Input Range"
      EXPECT_EQ(ShowMessageBox(&Error, kBoxOk), 0u);
      gSetupRunModal = &SetupRunModalLoop;
      EXPECT_TRUE(gBoxWasShown);
    } else {
      if (Opener == "F10") {
        OnSaveKey();
      } else {
        Escape();
      }
      ASSERT_EQ(gLastShownPage, gMessagePage);
      Settle();
      Screenshot("box_" + Shot);
      EXPECT_NE(Focus->GetFocusedView(), SetupNodeView(Row)) << "the box holds the focus";
      dialogtest::Press(kMessageRowCancel);
    }
    Settle();
    EXPECT_EQ(gLastShownPage, FrameRoot);
    EXPECT_EQ(Focus->GetFocusedView(), SetupNodeView(Row)) << "the focus is back on the row";
    if (c.Help != nullptr) EXPECT_EQ(HelpText(), std::u16string(c.Help)) << "the help line is the row's";
    Screenshot("after_box_" + Shot);
  }
}

// What the screen shows of the help line: after each change only the
// areas the change marked are painted again, and they must hold what a
// paint of the whole screen would show; an empty help text leaves no ink.
TEST_F(FormNavigation, TheHelpLineOnTheScreenIsTheOneOfTheRowFocusedNow) {
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  SETUP_NODE* CpuRow = RowByPrompt(gCurrentFormPage, u"CPU Configuration");
  ASSERT_NE(CpuRow, nullptr);
  struct Case {
    const char* Step;
    const char16_t* Focus;  // the row focused, or null: the pointer leaves a row
    const char16_t* Help;
  } cases[] = {
      {"storage", u"Storage Configuration", u"The SATA controller, its mode and its ports"},
      {"left", nullptr, u""},
      {"usb", u"USB Configuration", u"Legacy USB, hand-off and USB power"},
      {"storage_again", u"Storage Configuration", u"The SATA controller, its mode and its ports"},
      {"usb_shorter", u"USB Configuration", u"Legacy USB, hand-off and USB power"},
      {"left_again", nullptr, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Step);
    if (c.Focus != nullptr) {
      SETUP_NODE* Row = RefPrompt(gCurrentFormPage, c.Focus);
      ASSERT_NE(Row, nullptr);
      App->SetFocus(SetupNodeView(Row));
    } else {
      UINT32 Left = 3;
      Raise(CpuRow->Item, 3, &Left);
    }
    Settle();
    Screenshot(std::string("help_") + c.Step);
    ASSERT_EQ(HelpText(), std::u16string(c.Help));
    std::vector<uint32_t> Painted = HelpLinePixels();
    UINTN Ink = HelpLineInk();
    GetRenderManager()->Invalidate(GetRootWindow()->GetScreenView());
    Frame();
    EXPECT_EQ(Painted, HelpLinePixels()) << "what was painted is what the whole screen shows";
    if (*c.Help == 0) {
      EXPECT_EQ(Ink, 0u) << "an empty help line shows no text";
    } else {
      EXPECT_GT(Ink, 50u) << "the help text is drawn";
    }
  }
}

TEST_F(FormNavigation, ScreenshotOfASubFormWithItsBackRow) {
  OnTabSelected(FindTabByForm(10009)->Item);
  Raise(RefPrompt(gCurrentFormPage, u"CPU Configuration")->Item, 9);
  Settle();
  Screenshot("cpu_page");
  SETUP_NODE* Back = SetupNodeFindById(gCurrentFormPage, kElementBackButton);
  CView* View = SetupNodeView(Back);
  ASSERT_NE(View, nullptr);
  UINTN Accent = 0;
  for (INT32 X = View->GetAbsX(); X < View->GetAbsX() + 200; X++)
    for (INT32 Y = View->GetAbsY(); Y < View->GetAbsY() + 25; Y++) Accent += (Fb(X, Y) & 0xFF) > 0xC0 ? 1 : 0;
  EXPECT_GT(Accent, 20u) << "the path of titles is drawn in the accent colour";
}

}  // namespace
