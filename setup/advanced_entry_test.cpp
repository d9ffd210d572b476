// Entering Advanced mode: the first entry loads the forms once and a second
// skips it; the default images are built when start-up left none; the frame opens on its first tab; the one-shot requests open
// their tool once, are cleared whether they open or not, and open only
// with the administrator's access when a setup password is set; "Setup"
// byte 644 chooses Vy mode; leaving the current page after a driver's exit
// request.
#include "setup/advanced_entry.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/post_flow_state.h"
#include "engine/forms/default_images.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/post/flag_variable.h"
#include "engine/post/setup_password_check.h"
#include "setup/advanced_main_frame.h"
#include "setup/setup_gui_session.h"
#include "setup/system_info.h"
#include "setup/testing/dialog_test_fixture.h"
#include "tools/zfan/zfan_variables.h"

namespace {

constexpr UINTN kEngineStateSize = 81;
constexpr UINTN kAdminField = 40;

class Entry : public dialogtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The engine's list again with its own state variable (index 5, where
    // the passwords live), "Setup" (6) and the pages of the first tab's form and two
    // below it.
    FreeVariableCaches();
    SetupDataFree();
    SetupTablesFree();
    std::string Lines = formstest::VariableLines(
        7, 4,
        {{5, std::string("name=VIRERIDivev guid=") + formstest::kTestGuidText + " size=81 attributes=nv|bs"},
         {6, "name=Setup guid=EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 size=673 attributes=nv|bs"}});
    formstest::Bytes Db = formstest::BuildDatabase(formstest::Description(
        Lines, "page 0 class=0\npage 1 class=0 form=10003 parent=0\npage 2 class=0 form=10010 parent=1\n"
        "page 3 class=0 form=10011 parent=2\n"));
    UINT8* Copy = static_cast<UINT8*>(PoolAlloc(Db.size()));
    std::memcpy(Copy, Db.data(), Db.size());
    ASSERT_EQ(SetupDataLoadFromBuffer(Copy, Db.size()), EFI_SUCCESS);
    PoolFree(SetupDataBindTables());
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    gAdvancedPagesBuilt = 0;
    gAdvancedEntryLoads = 0;
    AccessLevel = kAccessUndecided;
  }
  void TearDown() override {
    ReleaseAdvancedFrame();
    // The blank page is a static node: its widget goes with this screen.
    if (gSetupRootNode.Widget != nullptr) SetupNodeDestroyWidgets(&gSetupRootNode);
    SetupNodeReleaseTree(&gSetupRootNode);
    ReleaseEntryValues();
    SystemInfoReset();
    // The defaults' language copy lives in this platform's pool.
    PoolFree(gStoredLanguageCopy);
    gStoredLanguageCopy = nullptr;
    gStoredLanguageCopySize = 0;
    gAdvancedPagesBuilt = 0;
    AccessLevel = kAccessUndecided;
    DialogTest::TearDown();
  }

  VOID SetRequest(const CHAR16* Name, const EFI_GUID& Guid, UINT8 Value, UINT32 Attributes) {
    ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(Name), GuidPtr(Guid), Attributes, 1, &Value), EFI_SUCCESS);
  }
  // The request's byte and attributes; 0xEE when it is missing.
  UINT8 Request(const CHAR16* Name, const EFI_GUID& Guid, UINT32* Attributes = nullptr) {
    UINT8 Value = 0xEE;
    UINTN Size = 1;
    UINT32 Got = 0;
    if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(Name), GuidPtr(Guid), &Got, &Size, &Value))) return 0xEE;
    if (Attributes != nullptr) *Attributes = Got;
    return Value;
  }
  // An administrator password in the stored engine state.
  VOID SetAdminPassword() {
    std::vector<uint8_t> State(kEngineStateSize, 0);
    State[kAdminField] = 'a';
    ASSERT_EQ(Platform->SetVariable(u"VIRERIDivev", formstest::kTestGuid, 3, State), EFI_SUCCESS);
  }
  // A fresh visit, after the teardown of the last: the next entry is a
  // first one again and builds the caches from the stores.
  static VOID NewVisit() {
    ReleaseAdvancedFrame();
    ReleaseEntryValues();
    FreeVariableCaches();
    gAdvancedPagesBuilt = 0;
    gSetupPlaceholderRuns = {};
  }
};

TEST_F(Entry, TheFirstEntryLoadsTheFormsAndASecondOnlyShowsTheFirstTab) {
  EnterAdvancedSetupGui();
  ASSERT_NE(gAdvancedMainPage, nullptr);
  EXPECT_EQ(gAdvancedEntryLoads, 1u);
  EXPECT_EQ(gAdvancedPagesBuilt, 1);
  EXPECT_EQ(gLastShownPage, gAdvancedMainPage);
  EXPECT_EQ(gCurrentPageNode, gAdvancedMainPage);
  EXPECT_EQ(gCurrentFormId, kAdvancedFirstTabForm);
  SETUP_NODE* FirstTab = AdvancedTabBar() != nullptr ? AdvancedTabBar()->FirstChild : nullptr;
  EXPECT_NE(AdvancedTabBar(), nullptr) << "the frame holds the tab bar the tabs are built into";
  // The entry values are a copy of the current values.
  ASSERT_NE(gEntryValues, nullptr);
  EXPECT_EQ(gEntryValueCount, gCurrentValueCount);
  ASSERT_NE(gEntryValues[2].Image, nullptr);
  EXPECT_NE(gEntryValues[2].Image, gCurrentValues[2].Image);
  EXPECT_EQ(static_cast<UINT8*>(gEntryValues[2].Image)[0], 2);
  SETUP_NODE* Frame = gAdvancedMainPage;
  VARIABLE_CACHE_ENTRY* Values = gEntryValues;
  // Away and back: no second parse, the same frame on its first tab.
  SetupNodeShowPage(gMessagePage, nullptr);
  gSetupPlaceholderRuns = {};
  EnterAdvancedSetupGui();
  EXPECT_EQ(gAdvancedEntryLoads, 1u);
  EXPECT_EQ(gAdvancedMainPage, Frame);
  EXPECT_EQ(gEntryValues, Values);
  EXPECT_EQ(gLastShownPage, gAdvancedMainPage);
  // The tabs are the first entry's.
  EXPECT_EQ(AdvancedTabBar() != nullptr ? AdvancedTabBar()->FirstChild : nullptr, FirstTab);
  EXPECT_EQ(gCurrentFormId, kAdvancedFirstTabForm);
}

TEST_F(Entry, TheFirstEntryBuildsTheMissingDefaultImagesAndKeepsTheStartUpValues) {
  // Start-up (not a first boot) built the current values alone.
  ASSERT_EQ(gStdDefaultValues, nullptr);
  ASSERT_EQ(gMfgDefaultValues, nullptr);
  VARIABLE_CACHE_ENTRY* Values = gCurrentValues;
  ASSERT_NE(Values, nullptr);
  EnterAdvancedSetupGui();
  EXPECT_EQ(gAdvancedEntryLoads, 1u);
  EXPECT_EQ(gCurrentValues, Values) << "what drivers changed since start-up stays";
  ASSERT_NE(gStdDefaultValues, nullptr) << "the defaults actions have their images";
  ASSERT_NE(gMfgDefaultValues, nullptr);
  EXPECT_EQ(gStdDefaultValueCount, gCurrentValueCount);
  // A stored variable's default image starts as its stored value.
  ASSERT_NE(gStdDefaultValues[2].Image, nullptr);
  EXPECT_EQ(static_cast<UINT8*>(gStdDefaultValues[2].Image)[0], 2);
}

TEST_F(Entry, SecureEraseOpensOnceAndReadsZeroAfterwards) {
  // Cleared with attributes 7; a request stored with others (which a
  // write with 7 cannot change) is cleared with its own.
  for (UINT32 Stored : {7u, 3u}) {
    SCOPED_TRACE(Stored);
    NewVisit();
    gRT->SetVariable(const_cast<CHAR16*>(kSecureEraseVariableName), GuidPtr(gSecureEraseVariableGuid), 0, 0, nullptr);
    SetRequest(kSecureEraseVariableName, gSecureEraseVariableGuid, 1, Stored);
    EnterAdvancedSetupGui();
    EXPECT_EQ(gSetupPlaceholderRuns.ToolScreen, 1u);
    UINT32 Attributes = 0;
    EXPECT_EQ(Request(kSecureEraseVariableName, gSecureEraseVariableGuid, &Attributes), 0);
    EXPECT_EQ(Attributes, Stored);
    EnterAdvancedSetupGui();
    EXPECT_EQ(gSetupPlaceholderRuns.ToolScreen, 1u);
  }
}

TEST_F(Entry, TheRaidRequestOpensTheWizardAndKeepsItsAttributes) {
  SetRequest(kWizardRaidFlagVariableName, gSetupGuiVariableGuid, 1, 3);
  EnterAdvancedSetupGui();
  EXPECT_EQ(gSetupPlaceholderRuns.ToolScreen, 1u);
  EXPECT_EQ(gSetupPlaceholderRuns.WizardRaidStartCleared, 1u);
  UINT32 Attributes = 0;
  EXPECT_EQ(Request(kWizardRaidFlagVariableName, gSetupGuiVariableGuid, &Attributes), 0);
  EXPECT_EQ(Attributes, 3u);
}

TEST_F(Entry, WithASetupPasswordARequestOpensOnlyForTheAdministrator) {
  struct Case {
    bool Password;
    UINT8 Level;
    UINTN Opened;
  } Cases[] = {{false, kAccessUndecided, 2}, {true, kAccessUndecided, 0}, {true, kAccessUser, 0},
               {true, kAccessAdministrator, 2}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Password << " level " << int(C.Level));
    if (C.Password) SetAdminPassword();
    NewVisit();
    SetRequest(kSecureEraseVariableName, gSecureEraseVariableGuid, 1, 7);
    SetRequest(kWizardRaidFlagVariableName, gSetupGuiVariableGuid, 5, 3);
    EnterAdvancedSetupGui();
    AccessLevel = C.Level;
    gSetupPlaceholderRuns.ToolScreen = 0;
    SetRequest(kSecureEraseVariableName, gSecureEraseVariableGuid, 1, 7);
    SetRequest(kWizardRaidFlagVariableName, gSetupGuiVariableGuid, 5, 3);
    EnterAdvancedSetupGui();
    EXPECT_EQ(gSetupPlaceholderRuns.ToolScreen, C.Opened);
    // Cleared whether they opened or not.
    EXPECT_EQ(Request(kSecureEraseVariableName, gSecureEraseVariableGuid), 0);
    EXPECT_EQ(Request(kWizardRaidFlagVariableName, gSetupGuiVariableGuid), 0);
    AccessLevel = kAccessUndecided;
  }
}

TEST_F(Entry, SetupByte644ChoosesVyModeAndByte671TheStyleSet) {
  struct Case {
    UINTN Size;
    UINT8 Byte644, Byte671;
    UINTN Switches;
  } Cases[] = {{kSetupVariableSize, 0, 0, 0},
               {kSetupVariableSize, 1, 0, 1},
               {kSetupVariableSize, 0, 3, 0},
               // Too short for either byte: both count as 0.
               {kSetupByteVyMode, 0, 0, 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Size << ": " << int(C.Byte644) << "/" << int(C.Byte671));
    std::vector<uint8_t> Stored(C.Size, 0x5A);
    if (C.Size > kSetupByteStyleSet) {
      Stored[kSetupByteVyMode] = C.Byte644;
      Stored[kSetupByteStyleSet] = C.Byte671;
    }
    ASSERT_EQ(Platform->SetVariable(u"Setup", gZfanSetupVariableGuid, 3, Stored), EFI_SUCCESS);
    NewVisit();
    EnterAdvancedSetupGui();
    EXPECT_EQ(gSetupPlaceholderRuns.ModeSwitch, C.Switches);
    if (C.Switches != 0) EXPECT_EQ(gSetupPlaceholderRuns.ModeTarget, 1);
    EXPECT_EQ(gFrameStyleSet, C.Byte671);
  }
}

TEST_F(Entry, LeavingTheCurrentPageOpensItsParentOrAsksToQuit) {
  EnterAdvancedSetupGui();
  gGuiCurrentPageId = 3;  // two below the first tab: its parent opens
  EXPECT_EQ(LeaveCurrentPage(0), EFI_SUCCESS);
  EXPECT_EQ(gSetupPlaceholderRuns.GoToForm, 1u);
  EXPECT_NE(gLastShownPage, gMessagePage);
  gGuiCurrentPageId = 2;  // a child of the root's tabs: the "Exit Without Saving" box
  EXPECT_EQ(LeaveCurrentPage(0), EFI_SUCCESS);
  EXPECT_EQ(gSetupPlaceholderRuns.GoToForm, 1u);
  EXPECT_EQ(gLastShownPage, gMessagePage);
  EXPECT_EQ(dialogtest::ShownActionCode(), static_cast<UINT32>(kActionEscape));
  gGuiCurrentPageId = 99;
  EXPECT_EQ(LeaveCurrentPage(0), EFI_NOT_FOUND);
  gGuiCurrentPageId = 0;
}

}  // namespace
