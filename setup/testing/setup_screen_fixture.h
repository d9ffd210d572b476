// Test fixture base of the setup's screens: the widget fixture with the
// root window's screen made the rendered and dispatched root, the driver's
// own strings published as the engine's package with "en-US" as
// PlatformLang and as the engine's only language, and the text a node's
// widget shows. The fixtures built on it call these pieces in their own
// order and undo them in TearDown.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/driver_globals.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "gui/runtime/view/root_window.h"
#include "gui/widgets/button.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "setup/setup_node_widgets.h"
#include "setup/testing/setup_test_support.h"
#include "uefi/protocol/hii_database.h"

namespace setuptest {

// The text a node's widget shows (static text or button).
inline std::u16string NodeText(SETUP_NODE* Node) {
  CControl* Control = SetupNodeControl(Node);
  if (Control == nullptr) return u"<none>";
  const CHAR16* Text = nullptr;
  if (Node->Kind == kKindButton) Text = static_cast<CButton*>(Control)->GetValueText();
  if (Node->Kind == kKindStaticText) Text = static_cast<CStaticText*>(Control)->GetValueText();
  return Text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(Text)) : u"";
}

class SetupScreenFixture : public widgettest::WidgetFixture {
 protected:
  // The root window's screen at the fixture's size, rendered and dispatched.
  void InstallSetupScreen() {
    ASSERT_EQ(GetRootWindow()->InstallScreen(static_cast<UINT32>(Width), static_cast<UINT32>(Height)), EFI_SUCCESS);
    ASSERT_EQ(GetRenderManager()->InstallRootView(GetRootWindow()->GetScreenView()), EFI_SUCCESS);
    Dispatcher->SetRootView(GetRootWindow()->GetScreenView());
  }
  // The widget fixture's own root view rendered and dispatched again.
  void RestoreFixtureRoot() {
    GetRenderManager()->InstallRootView(Root);
    Dispatcher->SetRootView(Root);
  }

  // The driver's strings (built with the driver) as the engine's package,
  // and "en-US" as PlatformLang.
  void RegisterEngineStrings() {
    std::ifstream File(std::string(VELK_BINARY_DIR) + "/resources/velk_driver_code_strings.hii", std::ios::binary);
    Strings.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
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
  // English alone as the engine's language list.
  void UseEngineEnglish() { UseEnglishOnly(&Language); }
  // The engine forgets its strings, languages and cached PlatformLang.
  void ForgetEngineStrings() {
    ReleasePlatformLangCached();
    EngineHiiHandle = nullptr;
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
  }

  std::vector<char> Strings;
  LANGUAGE_ENTRY Language = {};
};

}  // namespace setuptest
