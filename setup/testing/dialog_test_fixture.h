// Test fixture of the graphical dialogs: the setup screen fixture's headless
// screen with the root window, the driver's own strings in "en-US", a small
// variable list with its cache (three stored variables and the user-defaults image), the message page,
// the hot-key table, and a stand-in Advanced page that is current and shown.
// The modal loop is replaced by a test function that sees the shown page
// and presses a button of it.
#pragma once

#include <string>
#include <vector>

#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/default_images.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/testing/forms_test_fixture.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "setup/menu_actions.h"
#include "setup/message_box.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_placeholders.h"
#include "setup/testing/setup_screen_fixture.h"

namespace dialogtest {

// What the stand-in modal loop does: run by gSetupRunModal.
inline void (*gModalAction)() = nullptr;
inline UINTN gModalRuns = 0;
inline VOID FakeModal() {
  gModalRuns++;
  if (gModalAction != nullptr) gModalAction();
}

using setuptest::NodeText;

// Presses a button of the message page as its activation would.
inline VOID Press(UINT32 RowKey) {
  SETUP_NODE* Node = MessageBoxRow(RowKey);
  ASSERT_NE(Node, nullptr);
  SETUP_ROW_PAYLOAD* Payload = static_cast<SETUP_ROW_PAYLOAD*>(Node->Item->Data);
  ASSERT_NE(Payload->Handler, nullptr);
  Payload->Handler(Node->Item);
}

inline UINT32 ShownActionCode() {
  SETUP_NODE* Ok = MessageBoxRow(kMessageRowOk);
  return Ok != nullptr ? static_cast<SETUP_ROW_PAYLOAD*>(Ok->Item->Data)->ActionCode : 0;
}

class DialogTest;
// The running test, for the stand-in modal loop.
inline DialogTest* gDialogTest = nullptr;

class DialogTest : public setuptest::SetupScreenFixture {
 public:
  // A render and paint pass.
  void Draw() { Frame(); }

 protected:
  void SetUp() override {
    SetupScreenFixture::SetUp();
    gDialogTest = this;
    ASSERT_NO_FATAL_FAILURE(InstallSetupScreen());
    SetupResetPageGlobals();
    RegisterEngineStrings();
    UseEngineEnglish();
    ResetEngineGlobals();
    // A language copy left by an earlier test lived in that test's pool:
    // forgotten, so a discard here puts back no stale language.
    gStoredLanguageCopy = nullptr;
    gStoredLanguageCopySize = 0;
    ASSERT_EQ(LoadVariables(), EFI_SUCCESS);
    gModalAction = nullptr;
    gModalRuns = 0;
    gSetupRunModal = &FakeModal;
    gSetupPlaceholderRuns = {};
    InstallSetupHotKeys();
    ASSERT_EQ(BuildMessageBoxPage(), EFI_SUCCESS);
    SETUP_LAYOUT_ROW Rows[] = {{0, 0, 0, kKindPageContainer, 0, 1, 0x7000}, {0, 0x38, 105, kKindButton, 1, 2, 0x7001}};
    ASSERT_EQ(SetupNodeBuildFromRows(Rows, 2, &PageKind, nullptr, &PageNodes, &Page), EFI_SUCCESS);
    gAdvancedMainPage = Page;
    gCurrentPageNode = Page;
    SetupNodeShowPage(Page, nullptr);
  }
  void TearDown() override {
    ReleaseMessageBoxPage();
    SetupResetPageGlobals();
    App->ClearFocusLists();
    SetupNodeFreeRowNodes(PageNodes, 2);
    GetRootWindow()->ReleaseScreen();
    gSetupRunModal = &SetupRunModalLoop;
    gSetupHotKeyTable = nullptr;
    gSetupHotKeyCount = 0;
    gVyDashboardPage = nullptr;
    gFrontPage = nullptr;
    gSetupDialogOpen = 0;
    FreeVariableCaches();
    FreePoolAndClear(&gStoredLanguageCopy);
    gStoredLanguageCopySize = 0;
    SetupDataFree();
    SetupTablesFree();
    ResetEngineGlobals();
    ForgetEngineStrings();
    RestoreFixtureRoot();
    gDialogTest = nullptr;
    SetupScreenFixture::TearDown();
  }

  static UINT32 PageKind(const SETUP_LAYOUT_ROW* Row) { return Row->RowKey == 1 ? kItemPageRoot : kItemFixedSetup; }

  static void ResetEngineGlobals() {
    gResetOnExit = gChangesSaved = gValuesChanged = FALSE;
    gBootOptions = gDriverOptions = nullptr;
    gBootOptionCount = gDriverOptionCount = 0;
  }

  // Variables Var0..Var2 of four bytes, stored as 0, 1, 2 (1 is the
  // language's index, as the engine's variable list has it), and the
  // user-defaults image (3).
  EFI_STATUS LoadVariables() {
    std::string Lines = formstest::VariableLines(
        4, 4, {{3, std::string("name=Var3 guid=") + formstest::kTestGuidText + " size=0 attributes=nv|bs"}});
    for (size_t At = Lines.find("attributes=nv|bs\n"); At != std::string::npos;
         At = Lines.find("attributes=nv|bs\n", At))
      Lines.replace(At, 17, "attributes=nv|bs flags=efi\n"), At += 27;
    for (uint8_t I = 0; I < 3; I++) {
      EXPECT_EQ(Platform->SetVariable(formstest::VarName(I), formstest::kTestGuid, 3, {I, 0, 0, 0}), EFI_SUCCESS);
    }
    formstest::Bytes Db = formstest::BuildDatabase(formstest::Description(Lines));
    UINT8* Copy = static_cast<UINT8*>(PoolAlloc(Db.size()));
    std::memcpy(Copy, Db.data(), Db.size());
    EFI_STATUS Status = SetupDataLoadFromBuffer(Copy, Db.size());
    if (EFI_ERROR(Status)) return Status;
    PoolFree(SetupDataBindTables());
    return LoadVariableCache(nullptr);
  }

  static uint8_t Cached(UINTN Index) {
    return gCurrentValues != nullptr && Index < gCurrentValueCount && gCurrentValues[Index].Image != nullptr
               ? static_cast<uint8_t*>(gCurrentValues[Index].Image)[0]
               : 0xEE;
  }
  uint8_t Stored(UINTN Index) {
    std::vector<uint8_t> Value;
    return Platform->GetVariable(formstest::VarName(Index), formstest::kTestGuid, &Value) && !Value.empty() ? Value[0]
                                                                                                             : 0xEE;
  }

  SETUP_NODE* PageNodes = nullptr;
  SETUP_NODE* Page = nullptr;
};

}  // namespace dialogtest
