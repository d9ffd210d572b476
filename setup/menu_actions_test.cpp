// Hot keys and menu actions: which key opens which box on which screen,
// the menu-action table by id, and what each confirmed box does to the
// values, the stores, the pending reset and the main loop: Exit Without
// Saving after and without an earlier save, Save & Exit without a
// reset-required change, the change-list save always resetting, a save that
// did not reach every store staying in setup, and the shell for a code in
// no table.
#include "setup/menu_actions.h"

#include "engine/core/boot_option_record.h"
#include "engine/forms/exit_actions.h"
#include "gui/runtime/app/gui_application.h"
#include "setup/testing/dialog_test_fixture.h"
#include "uefi/protocol/simple_text_input.h"

namespace dialogtest {
namespace {

class MenuActions : public DialogTest {
 protected:
  // Shows Page as the last page and sends Scan to the hot-key scan.
  void Key(UINT16 Scan, SETUP_NODE* On) {
    gLastShownPage = On;
    GUI_KEY_RECORD Key = {};
    Key.ScanCode = Scan;
    MatchSetupHotKey(&Key);
  }
  // The message page is the page last shown, with this code in its buttons.
  bool BoxShown(UINT32 Code) { return gLastShownPage == gMessagePage && ShownActionCode() == Code; }
  SETUP_NODE Dashboard = {};
  SETUP_NODE Other = {};
};

TEST_F(MenuActions, HotKeysOpenTheirBoxOnlyOnTheirScreens) {
  gVyDashboardPage = &Dashboard;
  enum Screen { kAdvanced, kDashboard, kOther };
  struct Case {
    UINT16 Scan;
    Screen On;
    UINT32 Code;  // 0: no box
    UINTN Tools;  // tool screens asked for
  } Cases[] = {
      {SCAN_F2, kAdvanced, kActionLoadPreviousValues, 0}, {SCAN_F2, kDashboard, 0, 0},
      {SCAN_F1, kAdvanced, kActionHelp, 0},              {SCAN_F1, kDashboard, 0, 0},
      {SCAN_ESC, kAdvanced, kActionEscape, 0},           {SCAN_ESC, kDashboard, 0, 0},
      {SCAN_F5, kAdvanced, kActionLoadOptimizedDefaults, 0}, {SCAN_F5, kDashboard, kActionLoadOptimizedDefaults, 0},
      {SCAN_F5, kOther, 0, 0},
      {SCAN_F10, kAdvanced, kActionSaveWithChangeList, 0}, {SCAN_F10, kDashboard, kActionSaveWithChangeList, 0},
      {SCAN_F10, kOther, 0, 0},
      {SCAN_F6, kAdvanced, 0, 1}, {SCAN_F6, kDashboard, 0, 1}, {SCAN_F6, kOther, 0, 0},
      {SCAN_F11, kAdvanced, 0, 1}, {SCAN_F11, kDashboard, 0, 1}, {SCAN_F11, kOther, 0, 0},
      {SCAN_F3, kAdvanced, 0, 1}, {SCAN_F3, kDashboard, 0, 0},
      {SCAN_F8, kAdvanced, 0, 0}, {SCAN_F8, kDashboard, 0, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "scan " << C.Scan << " on " << int(C.On));
    ASSERT_EQ(BuildMessageBoxPage(), EFI_SUCCESS);  // no code in the buttons
    gSetupPlaceholderRuns = {};
    SETUP_NODE* On = C.On == kAdvanced ? Page : C.On == kDashboard ? &Dashboard : &Other;
    Key(C.Scan, On);
    if (C.Code != 0) {
      EXPECT_TRUE(BoxShown(C.Code)) << "code " << ShownActionCode();
    } else {
      EXPECT_NE(gLastShownPage, gMessagePage);
      EXPECT_EQ(ShownActionCode(), 0u);
    }
    EXPECT_EQ(gSetupPlaceholderRuns.ToolScreen, C.Tools);
  }
  Key(SCAN_ESC, &Dashboard);
  EXPECT_EQ(gLastShownPage, Page) << "ESC elsewhere shows the current page again";
}

TEST_F(MenuActions, MenuActionsShowTheirConfirmationByTheLowByteOfTheId) {
  struct Case {
    UINT64 Id;
    UINT32 Code;
    const char16_t* Text;
  } Cases[] = {
      {1, kActionSaveAndExit, u"Save configuration and exit?"},
      {0x102, kActionExitWithoutSaving, u"Quit without saving?"},
      {10, kActionResetWithoutSaving, u"Reset without saving?"},
      {3, kActionSaveChanges, u"Save configuration?"},
      {4, kActionLoadPreviousValues, u"Load Previous Values?"},
      {5, kActionLoadOptimizedDefaults, u"Load Optimized Defaults?"},
      {6, kActionSaveUserDefaults, u"Save configuration?"},
      {7, kActionRestoreUserDefaults, u"Restore User Defaults?"},
  };
  for (const Case& C : Cases) {
    EXPECT_TRUE(RunMenuAction(C.Id)) << C.Id;
    Draw();
    EXPECT_TRUE(BoxShown(C.Code)) << C.Id;
    EXPECT_EQ(NodeText(MessageBoxRow(kMessageRowText)), C.Text) << C.Id;
  }
  EXPECT_FALSE(RunMenuAction(0x55));
  gSetupPlaceholderRuns = {};
  EXPECT_TRUE(RunMenuAction(0x27));
  EXPECT_EQ(gSetupPlaceholderRuns.RunVyFlash, 1u);
}

// Confirms the box of a menu action.
void Confirm(UINT64 Id) {
  ASSERT_TRUE(RunMenuAction(Id));
  Press(kMessageRowOk);
}

TEST_F(MenuActions, ExitWithoutSavingKeepsAPendingResetOnlyAfterASave) {
  struct Case {
    bool SavedBefore;
    bool ResetAfter;
  } Cases[] = {{false, false}, {true, true}};
  for (const Case& C : Cases) {
    gResetOnExit = TRUE;
    gChangesSaved = FALSE;
    App->ExitRequested = FALSE;
    uint8_t Edit = 0x42;
    ASSERT_EQ(WriteVariableSlice(2, 0, 1, &Edit), EFI_SUCCESS);
    if (C.SavedBefore) Confirm(3);  // Save Changes: stays in setup
    EXPECT_FALSE(App->ExitRequested);
    EXPECT_EQ(gChangesSaved, C.SavedBefore);
    Edit = 0x43;
    ASSERT_EQ(WriteVariableSlice(2, 0, 1, &Edit), EFI_SUCCESS);
    Confirm(2);
    EXPECT_TRUE(App->ExitRequested);
    EXPECT_EQ(gResetOnExit, C.ResetAfter) << "saved before " << C.SavedBefore;
    EXPECT_FALSE(gChangesSaved);
    EXPECT_EQ(Cached(2), C.SavedBefore ? 0x42 : 2) << "the edit after the save is discarded";
    EXPECT_EQ(Stored(2), C.SavedBefore ? 0x42 : 2);
  }
}

TEST_F(MenuActions, SaveAndExitResetsOnlyWhenAResetIsDueAndTheChangeListSaveAlways) {
  struct Case {
    UINT64 Id;  // 1 Save & Exit; 9 the F10 save
    bool ResetDue;
    bool Reset;
  } Cases[] = {{1, false, false}, {1, true, true}, {9, false, true}};
  for (const Case& C : Cases) {
    App->ExitRequested = FALSE;
    gResetOnExit = C.ResetDue;
    uint8_t Edit = static_cast<uint8_t>(0x50 + C.Id + C.ResetDue);
    ASSERT_EQ(WriteVariableSlice(0, 0, 1, &Edit), EFI_SUCCESS);
    Confirm(C.Id);
    EXPECT_TRUE(App->ExitRequested) << C.Id;
    EXPECT_EQ(gResetOnExit, C.Reset) << C.Id << " " << C.ResetDue;
    EXPECT_EQ(Stored(0), Edit);
  }
}

const char16_t* gRefused = nullptr;
EFI_SET_VARIABLE gRealSetVariable = nullptr;
EFI_STATUS EFIAPI RefusingSetVariable(CHAR16* Name, EFI_GUID* Guid, UINT32 Attributes, UINTN Size, VOID* Data) {
  if (gRefused != nullptr && std::u16string(reinterpret_cast<const char16_t*>(Name)) == gRefused)
    return EFI_DEVICE_ERROR;
  return gRealSetVariable(Name, Guid, Attributes, Size, Data);
}

TEST_F(MenuActions, ASaveThatMissedAStoreStaysInSetupAndSaysSo) {
  gRealSetVariable = gRT->SetVariable;
  gRT->SetVariable = &RefusingSetVariable;
  gRefused = u"Var2";
  for (UINT64 Id : {UINT64{1}, UINT64{9}, UINT64{3}}) {
    App->ExitRequested = FALSE;
    gResetOnExit = FALSE;
    gChangesSaved = FALSE;
    uint8_t Edit = static_cast<uint8_t>(0x60 + Id);
    ASSERT_EQ(WriteVariableSlice(0, 0, 1, &Edit), EFI_SUCCESS);
    ASSERT_EQ(WriteVariableSlice(2, 0, 1, &Edit), EFI_SUCCESS);
    Confirm(Id);
    Draw();
    EXPECT_FALSE(App->ExitRequested) << Id;
    EXPECT_FALSE(gResetOnExit) << Id;
    EXPECT_FALSE(gChangesSaved) << Id;
    EXPECT_EQ(Stored(0), Edit) << "the other variables are still written";
    EXPECT_EQ(Stored(2), 2);
    EXPECT_TRUE(BoxShown(kActionInformation)) << Id;
    EXPECT_EQ(NodeText(MessageBoxRow(kMessageRowTitle)), u"ERROR");
    EXPECT_NE(NodeText(MessageBoxRow(kMessageRowText)).find(u"Not every setting could be saved"), std::u16string::npos);
    Press(kMessageRowOk);
    EXPECT_EQ(gLastShownPage, Page);
  }
  gRT->SetVariable = gRealSetVariable;
  gRefused = nullptr;
}

TEST_F(MenuActions, LoadPreviousValuesDefaultsAndUserDefaultsStayInSetup) {
  uint8_t Edit = 0x77;
  ASSERT_EQ(WriteVariableSlice(2, 0, 1, &Edit), EFI_SUCCESS);
  Confirm(6);  // the user-default image holds 0x77
  ASSERT_EQ(WriteVariableSlice(2, 0, 1, &(Edit = 0x78)), EFI_SUCCESS);
  Confirm(4);  // previous values: the store's 2
  EXPECT_EQ(Cached(2), 2);
  Confirm(7);  // the user defaults again
  EXPECT_EQ(Cached(2), 0x77);
  EXPECT_FALSE(App->ExitRequested);
  EXPECT_EQ(gLastShownPage, Page);
  EXPECT_EQ(Stored(2), 2) << "nothing of this is stored";
}

TEST_F(MenuActions, CancelShowsTheCurrentPageAndTheAllOnesItemDoesNothing) {
  uint8_t Edit = 0x31;
  ASSERT_EQ(WriteVariableSlice(2, 0, 1, &Edit), EFI_SUCCESS);
  for (UINT64 Id : {1, 2, 3, 4, 5, 6, 7, 9, 10}) {
    ASSERT_TRUE(RunMenuAction(Id));
    Press(kMessageRowCancel);
    EXPECT_EQ(gLastShownPage, Page) << Id;
  }
  EXPECT_FALSE(App->ExitRequested);
  EXPECT_EQ(Cached(2), 0x31);
  EXPECT_EQ(Stored(2), 2);
  EXPECT_EQ(OnMessageBoxOk(SETUP_NO_ITEM), EFI_SUCCESS);
  OnMessageBoxCancel(SETUP_NO_ITEM);
}

TEST_F(MenuActions, ACodeInNoTableLaunchesTheShellOnOkAndGoesToTheFrontPageOnCancel) {
  SETUP_NODE Front = {};
  SETUP_NODE_ITEM FrontItem = {};
  Front.Item = &FrontItem;
  gFrontPage = &Front;
  const MESSAGE_TEMPLATE Odd = kTemplateSave;
  SetMessageBoxContent(&Odd, 77);
  SETUP_NODE* Ok = MessageBoxRow(kMessageRowOk);
  // No firmware volume and no file system hold a shell here: the launch's
  // failure comes back and setup stays where it was.
  EXPECT_TRUE(EFI_ERROR(OnMessageBoxOk(Ok->Item)));
  EXPECT_FALSE(App->ExitRequested);
  OnMessageBoxCancel(MessageBoxRow(kMessageRowCancel)->Item);
  EXPECT_EQ(gCurrentPageNode, &Front);
  EXPECT_EQ(gCurrentFocusItem, &FrontItem);
}

}  // namespace
}  // namespace dialogtest
