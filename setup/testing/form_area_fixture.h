// Test fixture of the Advanced frame's form area over the reference
// board's forms: the setup screen fixture's headless screen with the root window,
// the driver's own strings in "en-US", the board's form drivers with their
// defaults written, the board's setup database with the pre-parsed pages
// loaded through the engine with its variable cache, the message page, and
// a stand-in frame (root, form area, tab bar, form-page container, help
// line) that is the Advanced main page. The tabs and every form page are
// built and the frame is shown on the first tab.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu/forms/form_drivers.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/variable_cache.h"
#include "setup/advanced_tabs.h"
#include "setup/form_navigation.h"
#include "setup/form_page_builder.h"
#include "setup/form_page_records.h"
#include "setup/message_box.h"
#include "setup/question_list_rows.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_placeholders.h"
#include "setup/style_table.h"
#include "setup/testing/setup_screen_fixture.h"

namespace formareatest {

// The stand-in frame's rows: the root is the form area's back target
// (ItemKind 0x10014), then the setup page container with the tab bar, the
// form-page container and the help line.
constexpr UINT32 kFrameRoot = 28672;
constexpr UINT32 kFrameContent = 28695;
constexpr UINT32 kFrameTabs = 28696;
constexpr UINT32 kFramePages = 28698;
constexpr UINT32 kFrameHelp = 28703;

inline UINT32 FrameItemKind(const SETUP_LAYOUT_ROW* Row) {
  switch (Row->RowKey) {
    case kFrameRoot:
      return kItemFormArea;
    case kFrameContent:
    case kFramePages:
      return kItemSearchedPage;
    case kFrameTabs:
      return 0x1000F;
    default:
      return kItemTextLabel;
  }
}

inline const STYLE_TABLE_ENTRY kFrameStyles[] = {
    StyleNumber(30720, kPropX, 0), StyleNumber(30720, kPropY, 0), StyleNumber(30720, kPropWidth, 1024),
    StyleNumber(30720, kPropHeight, 768), StyleNumber(30720, kPropBackgroundColour, 0xFF1E1F20), StyleRunEnd(30720),
    StyleNumber(30743, kPropX, 0), StyleNumber(30743, kPropY, 81), StyleNumber(30743, kPropWidth, 1024),
    StyleNumber(30743, kPropHeight, 607), StyleRunEnd(30743),
    StyleNumber(kElementFormPages, kPropX, 0), StyleNumber(kElementFormPages, kPropY, 30),
    StyleNumber(kElementFormPages, kPropWidth, 837), StyleNumber(kElementFormPages, kPropHeight, 466),
    StyleRunEnd(kElementFormPages),
    StyleNumber(kElementHelpLine, kPropX, 50), StyleNumber(kElementHelpLine, kPropY, 514),
    StyleNumber(kElementHelpLine, kPropWidth, 777), StyleNumber(kElementHelpLine, kPropHeight, 40),
    StyleNumber(kElementHelpLine, kPropTextColour, 0xFFFFFFFF), StyleGuid(kElementHelpLine, kPropFontGuid, gSetupFontFileGuids[0]),
    StyleNumber(kElementHelpLine, kPropFontSize, 13), StyleRunEnd(kElementHelpLine),
    StyleTableEnd(),
};

inline std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

using setuptest::NodeText;

class FormAreaTest : public setuptest::SetupScreenFixture {
 protected:
  void SetUp() override {
    SetupScreenFixture::SetUp();
    // The first font of the session is the built-in one here.
    ASSERT_EQ(AddGuiFont(&gSetupFontFileGuids[0]), EFI_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(InstallSetupScreen());
    SetupResetPageGlobals();
    gSetupPlaceholderRuns = {};
    RegisterEngineStrings();
    UseEngineEnglish();
    gResetOnExit = gChangesSaved = gValuesChanged = FALSE;
    LoadBoardForms();
    // The cached "Setup" bytes the screens read ("Setup" byte 646).
    ASSERT_EQ(InstallSetupExtension(), EFI_SUCCESS);
    ASSERT_EQ(BuildMessageBoxPage(), EFI_SUCCESS);
    const SETUP_LAYOUT_ROW Rows[] = {
        {0, 0, 0, kKindPageContainer, 0, kFrameRoot, 30720},
        {0, 0, 0, kKindSetupPage, kFrameRoot, kFrameContent, 30743},
        {0, 0, 0, kKindHorizontalList, kFrameContent, kFrameTabs, kElementTabBar},
        {0, 0, 0, kKindPageContainer, kFrameContent, kFramePages, kElementFormPages},
        {0, 0, 105, kKindStaticText, kFrameContent, kFrameHelp, kElementHelpLine},
    };
    ASSERT_EQ(SetupNodeBuildFromRows(Rows, 5, &FrameItemKind, kFrameStyles, &FrameNodes, &FrameRoot), EFI_SUCCESS);
    FrameNodes[0].HasCallback = 1;
    FrameNodes[1].HasCallback = 1;
    gAdvancedMainPage = FrameRoot;
    gCurrentPageNode = FrameRoot;
    ASSERT_EQ(BuildFormArea(), EFI_SUCCESS);
    ASSERT_GT(AdvancedTabCount(), 0u);
    SetupNodeShowPage(FrameRoot, nullptr);
    OnTabSelected(AdvancedTabBar()->FirstChild->Item);
    Settle();
  }
  void TearDown() override {
    ReleaseFormArea();
    // The ordered lists' entry copies and their table live in this pool.
    ReleaseExpandedControls();
    ReleaseMessageBoxPage();
    SetupResetPageGlobals();
    App->ClearFocusLists();
    SetupNodeFreeRowNodes(FrameNodes, 5);
    GetRootWindow()->ReleaseScreen();
    SetupTablesRelease();
    FreeVariableCaches();
    SetupDataFree();
    Drivers.reset();
    ForgetEngineStrings();
    RestoreFixtureRoot();
    SetupScreenFixture::TearDown();
  }

  // The board's three form drivers with their defaults, and the database
  // with the pre-parsed pages, loaded by the engine.
  void LoadBoardForms() {
    std::vector<std::string> Paths;
    for (const char* Name : {"reference_setup_forms.hii", "reference_storage_security_forms.hii",
                             "reference_network_device_forms.hii"}) {
      Paths.push_back(std::string(VELK_BINARY_DIR) + "/boards/reference/forms/" + Name);
    }
    std::vector<emu::FormPackageList> Lists;
    std::string Error;
    ASSERT_TRUE(emu::FormDrivers::LoadFiles(Paths, &Lists, &Error)) << Error;
    Drivers = std::make_unique<emu::FormDrivers>(Platform->core(), std::move(Lists));
    ASSERT_EQ(Drivers->WriteDefaults(), EFI_SUCCESS);
    std::vector<uint8_t> Db = ReadFile(VELK_FORMS_REFERENCE_PAGES_DB);
    ASSERT_FALSE(Db.empty());
    UINT8* Copy = static_cast<UINT8*>(PoolAlloc(Db.size()));
    std::memcpy(Copy, Db.data(), Db.size());
    ASSERT_EQ(SetupDataLoadFromBuffer(Copy, Db.size()), EFI_SUCCESS);
    PoolFree(SetupDataBindTables());
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }

  // Lets the page transition end and draws the screen.
  void Settle() {
    for (int Step = 0; Step < 30; Step++) Advance(20);
    Frame();
  }

  // The first page id of FormId, or 0.
  static UINT16 PageIdOf(UINT16 FormId) {
    for (UINTN Id = 0; gSetupPageTable != nullptr && Id < gSetupPageTable->Count; Id++) {
      PAGE_RECORD* Page = nullptr;
      if (!EFI_ERROR(GetPageRecord(Id, &Page)) && Page->FormId == FormId && Page->HiiHandle != kPageHandleNone) {
        return Page->PageId;
      }
    }
    return 0;
  }

  // The question rows of a page node (back row included).
  static std::vector<SETUP_NODE*> Rows(SETUP_NODE* Page) {
    std::vector<SETUP_NODE*> Out;
    SETUP_NODE* List = SetupNodeFindById(Page, kElementQuestionList);
    for (SETUP_NODE* Row = List != nullptr ? List->FirstChild : nullptr; Row != nullptr; Row = Row->Next) {
      Out.push_back(Row);
    }
    return Out;
  }

  // The row of a page whose prompt reads Prompt, or null.
  static SETUP_NODE* RowByPrompt(SETUP_NODE* Page, const std::u16string& Prompt) {
    for (SETUP_NODE* Row : Rows(Page)) {
      for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr; Child = Child->Next) {
        if (SetupItemPresent(Child->Item) && Child->Item->ItemKind == kItemPrompt && NodeText(Child) == Prompt) {
          return Row;
        }
      }
    }
    return nullptr;
  }

  // The child of Row with ItemKind, or null.
  static SETUP_NODE* ChildOfKind(SETUP_NODE* Row, UINT32 ItemKind) {
    for (SETUP_NODE* Child = Row != nullptr ? Row->FirstChild : nullptr; Child != nullptr; Child = Child->Next) {
      if (SetupItemPresent(Child->Item) && Child->Item->ItemKind == ItemKind) return Child;
    }
    return nullptr;
  }

  SETUP_NODE* FrameNodes = nullptr;
  SETUP_NODE* FrameRoot = nullptr;
  std::unique_ptr<emu::FormDrivers> Drivers;
};

}  // namespace formareatest
