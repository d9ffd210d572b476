// Test fixture of the graphical dialogs: the widget fixture's headless
// screen with the root window, the driver's own strings in "en-US", a small
// variable list with its cache (three stored variables and the user-defaults image), the message page,
// the hot-key table, and a stand-in Advanced page that is current and shown.
// The modal loop is replaced by a test function that sees the shown page
// and presses a button of it.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/driver_globals.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/default_images.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/testing/forms_test_fixture.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "gui/runtime/view/root_window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "setup/menu_actions.h"
#include "setup/message_box.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_placeholders.h"
#include "uefi/protocol/hii_database.h"

namespace dialogtest {

// What the stand-in modal loop does: run by gSetupRunModal.
inline void (*gModalAction)() = nullptr;
inline UINTN gModalRuns = 0;
inline VOID FakeModal() {
  gModalRuns++;
  if (gModalAction != nullptr) gModalAction();
}

// The text a node's widget shows (static text or button), UTF-8 free.
inline std::u16string NodeText(SETUP_NODE* Node) {
  CControl* Control = SetupNodeControl(Node);
  if (Control == nullptr) return u"<none>";
  const CHAR16* Text = nullptr;
  if (Node->Kind == kKindButton) Text = static_cast<CButton*>(Control)->GetValueText();
  if (Node->Kind == kKindStaticText) Text = static_cast<CStaticText*>(Control)->GetValueText();
  return Text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(Text)) : u"";
}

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

class DialogTest : public widgettest::WidgetFixture {
 public:
  // A render and paint pass.
  void Draw() { Frame(); }

 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    gDialogTest = this;
    ASSERT_EQ(GetRootWindow()->InstallScreen(static_cast<UINT32>(Width), static_cast<UINT32>(Height)), EFI_SUCCESS);
    ASSERT_EQ(GetRenderManager()->InstallRootView(GetRootWindow()->GetScreenView()), EFI_SUCCESS);
    Dispatcher->SetRootView(GetRootWindow()->GetScreenView());
    SetupResetPageGlobals();
    RegisterEngineStrings();
    Language.AsciiCode = const_cast<CHAR8*>("en-US");
    Language.WideCode = const_cast<CHAR16*>(u"en-US");
    EngineLanguageList = &Language;
    EngineLanguageCount = 1;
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
    ReleasePlatformLangCached();
    EngineHiiHandle = nullptr;
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
    GetRenderManager()->InstallRootView(Root);
    Dispatcher->SetRootView(Root);
    gDialogTest = nullptr;
    WidgetFixture::TearDown();
  }

  static UINT32 PageKind(const SETUP_LAYOUT_ROW* Row) { return Row->RowKey == 1 ? kItemPageRoot : kItemFixedSetup; }

  static void ResetEngineGlobals() {
    gResetOnExit = gChangesSaved = gValuesChanged = FALSE;
    gBootOptions = gDriverOptions = nullptr;
    gBootOptionCount = gDriverOptionCount = 0;
  }

  void RegisterEngineStrings() {
    std::ifstream f(std::string(VELK_BINARY_DIR) + "/resources/velk_driver_code_strings.hii", std::ios::binary);
    Strings.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    ASSERT_FALSE(Strings.empty());
    EFI_HII_DATABASE_PROTOCOL* Database = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&Database), EFI_SUCCESS);
    EFI_HII_HANDLE Handle = nullptr;
    ASSERT_EQ(Database->NewPackageList(Database, (EFI_HII_PACKAGE_LIST_HEADER*)Strings.data(), nullptr, &Handle),
              EFI_SUCCESS);
    EngineHiiHandle = Handle;
    const char Lang[] = "en-US";
    ASSERT_EQ(Platform->SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, 6, std::vector<uint8_t>(Lang, Lang + 6)),
              EFI_SUCCESS);
    RefreshPlatformLangCache();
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
  std::vector<char> Strings;
  LANGUAGE_ENTRY Language = {};
};

}  // namespace dialogtest
