// Test harness of the text-mode page browser: the driver started from the
// reference board's firmware file over an NVRAM file of the test case's
// own, the board's form drivers (and, when a test gives one, a form driver
// of its own compiled when the test runs) publishing their forms, the forms
// parsed, the text screen at 80 or 100 columns and the application object
// created over them. Keys are typed on the platform's keyboard at points of
// platform time, and the screen is read back as the platform's text dump
// (rows of the text console), also at points of platform time while modal
// loops run.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emu/forms/form_drivers.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/browser/date_time_control.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/numeric_control.h"
#include "engine/browser/text_page.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/driver_start.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/testing/test_case_dir.h"
#include "engine/forms/default_images.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/version_banner.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/start/testing/driver_start_test_support.h"
#include "hosttools/vfrc/vfr_compiler.h"
#include "uefi/protocol/hii_package_list.h"
#include "uefi/protocol/simple_text_input.h"

namespace textbrowsertest {

constexpr EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};
constexpr uint64_t kMs = 1000000;  // platform time is in nanoseconds

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A key as the platform's keyboard delivers it.
struct Key {
  uint16_t Scan = 0;
  char16_t Char = 0;
};
inline Key Up() { return {SCAN_UP, 0}; }
inline Key Down() { return {SCAN_DOWN, 0}; }
inline Key Left() { return {SCAN_LEFT, 0}; }
inline Key Right() { return {SCAN_RIGHT, 0}; }
inline Key Esc() { return {SCAN_ESC, 0}; }
inline Key F10() { return {SCAN_F10, 0}; }
inline Key Enter() { return {0, u'\r'}; }
inline Key Tab() { return {0, u'\t'}; }
inline Key Backspace() { return {0, 0x08}; }
inline Key Char(char16_t c) { return {0, c}; }

// The prompt of a control (a question's, or a statement's first string).
inline std::u16string ControlPrompt(CONTROL_OBJECT* c) {
  if (c == nullptr) return u"";
  const UINT8* op = ControlOpcode(&c->ControlData);
  if (op == nullptr) return u"";
  EFI_STRING_ID id = IsQuestionOpcode(op[0]) ? QuestionPromptToken(op) : QuestionRead16(op, 2);
  CHAR16* text = HiiFetchString((EFI_HII_HANDLE)(UINTN)c->ControlData.HiiHandle, id, nullptr);
  std::u16string out = text != nullptr ? std::u16string((const char16_t*)text) : u"";
  PoolFree(text);
  return out;
}

// A form driver of a test: VFR and UNI text compiled when the test runs
// into a package list with its own GUID.
struct TestForms {
  std::string Name;
  std::string Vfr;
  std::string Uni;
  EFI_GUID Guid;
};

inline emu::FormPackageList CompileTestForms(const TestForms& forms) {
  vfrc::VfrCompiler compiler;
  bool ok = compiler.Compile({vfrc::SourceText{forms.Name + ".vfr", forms.Vfr}}, {vfrc::SourceText{forms.Name + ".uni", forms.Uni}});
  EXPECT_TRUE(ok) << compiler.Error();
  return emu::FormPackageList{forms.Name, ok ? compiler.PackageList(forms.Guid) : std::vector<uint8_t>{}};
}

// The date, time and numeric control tables as the engine builds them (read
// before any test runs): a graphical-setup start earlier in this process may
// have patched them to draw nothing.
inline const CONTROL_METHODS kBuiltDateMethods = gDateControlMethods;
inline const CONTROL_METHODS kBuiltTimeMethods = gTimeControlMethods;
inline const CONTROL_METHODS kBuiltNumericMethods = gNumericControlMethods;

// One power-on of the reference board with the driver started and the
// text-mode application over its forms.
class Machine {
 public:
  Machine(const std::string& nvram, bool seed, UINTN columns, const std::vector<TestForms>& extra = {})
      : Platform_(Options(nvram)) {
    ResetDriverStartGlobals();
    gDateControlMethods = kBuiltDateMethods;
    gTimeControlMethods = kBuiltTimeMethods;
    gNumericControlMethods = kBuiltNumericMethods;
    if (seed) {
      EXPECT_TRUE(Platform_.runtime().SeedFromFile(std::string(VELK_SOURCE_DIR) + "/boards/reference/nvram_seed.txt"));
    }
    std::vector<emu::FormPackageList> lists;
    std::string error;
    const std::string dir = std::string(VELK_BINARY_DIR) + "/boards/reference/forms/";
    EXPECT_TRUE(emu::FormDrivers::LoadFiles({dir + "reference_setup_forms.hii", dir + "reference_storage_security_forms.hii",
                                             dir + "reference_network_device_forms.hii"},
                                            &lists, &error))
        << error;
    for (const TestForms& forms : extra) lists.push_back(CompileTestForms(forms));
    Forms_ = std::make_unique<emu::FormDrivers>(Platform_.core(), std::move(lists));
    EXPECT_TRUE(Platform_.LoadDriverFile(ReadFile(std::string(VELK_BINARY_DIR) + "/boards/reference/reference.fd"), kDriverFile));
    Packages_ = ReadFile(std::string(VELK_BINARY_DIR) + "/resources/velk_driver_code_strings.hii");
    EFI_HANDLE image = Platform_.image();
    Platform_.bs()->InstallProtocolInterface(&image, GuidPtr(gEfiHiiPackageListProtocolGuid), EFI_NATIVE_INTERFACE,
                                             Packages_.data());
    EXPECT_EQ(DriverEntry(Platform_.image(), Platform_.st()), EFI_SUCCESS);
    // The forms and values as the first start of setup loads them.
    EXPECT_EQ(SetupDataLoadOnce(), EFI_SUCCESS);
    SetupInvokeCallbacksAll(EFI_BROWSER_ACTION_FORM_OPEN);
    EXPECT_EQ(LoadDefaultImages(), EFI_SUCCESS);
    FreeNvramVariableCopy();
    EXPECT_EQ(LoadVariableCache(gStdDefaultValues), EFI_SUCCESS);
    SetupInvokeCallbacksAll(EFI_BROWSER_ACTION_RETRIEVE);
    FixupSetupPages();       // the top-level pages, as at the start of setup
    VersionBannerRefresh();  // as SendForm does
    SetTextGeometry(columns == 100 ? 31 : 24, columns);
    TextScreenMetrics();
    EXPECT_EQ(ApplicationCreate(&App_), EFI_SUCCESS);
    EXPECT_EQ(ApplicationInitialize(App_, nullptr), EFI_SUCCESS);
  }
  ~Machine() {
    ApplicationDestroy(App_, TRUE);
    DriverTearDown(EFI_SUCCESS);
    // The tear-down keeps the setup database and the default caches (the
    // driver keeps them for its life); their pool goes with this platform.
    SetupDataFree();
    FreeVariableCaches();
    FreePoolAndClear(&gStoredLanguageCopy);
    gStoredLanguageCopySize = 0;
    gCurrentLayoutTable = gFrameLayout80;
    // The display the start located goes with this platform.
    gGraphicsOutput = nullptr;
  }

  APPLICATION_OBJECT* App() { return App_; }
  emu::DriverTestPlatform& Platform() { return Platform_; }
  emu::FormDrivers& Forms() { return *Forms_; }

  uint64_t Now() { return Platform_.core().GetClock().NowNs(); }
  // The text console's rows.
  std::vector<std::string> Screen() { return Platform_.consoles().ScreenText(); }
  std::string ScreenText() {
    std::string all;
    for (const std::string& row : Screen()) all += row + "\n";
    return all;
  }

  // The page whose title (in the page record) is Title; 0 when none.
  UINTN PageTitled(const std::u16string& Title) {
    for (UINTN id = 1; App_ != nullptr && id < App_->PageCount; ++id) {
      PAGE_RECORD* record = nullptr;
      if (App_->Pages[id] == nullptr || EFI_ERROR(GetPageRecord(id, &record))) continue;
      CHAR16* title = HiiFetchString((EFI_HII_HANDLE)(UINTN)record->HiiHandle, record->TitleStringId, nullptr);
      bool match = title != nullptr && std::u16string((const char16_t*)title) == Title;
      PoolFree(title);
      if (match) return id;
    }
    return 0;
  }
  void Open(UINTN PageId) {
    ApplicationOpenPage(PageId, 1);
    ApplicationDraw(App_);
  }

  // Types Keys one after the other, Gap apart, from Start after now; Check
  // runs after each key has been handled (with the key's index), then the
  // application stops. The loop runs at most Limit of platform time.
  void Type(const std::vector<Key>& Keys, const std::function<void(size_t)>& Check = nullptr,
            uint64_t Gap = 300 * kMs, uint64_t Limit = 0) {
    uint64_t start = Now() + 100 * kMs;
    emu::Consoles* consoles = &Platform_.consoles();
    for (size_t i = 0; i < Keys.size(); ++i) {
      Key k = Keys[i];
      Platform_.core().ScheduleHost(start + i * Gap, [consoles, k] {
        EFI_KEY_DATA key = {};
        key.Key.ScanCode = k.Scan;
        key.Key.UnicodeChar = k.Char;
        consoles->PushKey(key);
      });
      if (Check) Platform_.core().ScheduleHost(start + i * Gap + Gap / 2, [Check, i] { Check(i); });
    }
    APPLICATION_OBJECT* app = App_;
    Platform_.core().ScheduleHost(start + Keys.size() * Gap, [app] {
      if (app->ExitByte == 0) app->ExitByte = kStopByte;
    });
    // A modal loop that never ends is cut off; the guard belongs to this
    // call only (a later call's run must not end at this time).
    emu::Core* core = &Platform_.core();
    uint64_t run = ++Runs_;
    uint64_t* current = &Running_;
    Platform_.core().ScheduleHost(start + (Limit != 0 ? Limit : Keys.size() * Gap + 5000 * kMs), [core, run, current] {
      if (*current == run) core->EndBoot(emu::BootEnd{emu::BootEndReason::ScriptStop, EfiResetCold, "test"});
    });
    Running_ = run;
    Platform_.Run([app] { ApplicationRun(app, 0); });
    Running_ = 0;
    if (App_->ExitByte == kStopByte) App_->ExitByte = 0;
  }
  // The screen at the time Check runs, kept by index.
  std::vector<std::string> TypeAndWatch(const std::vector<Key>& Keys) {
    std::vector<std::string> screens(Keys.size());
    Type(Keys, [this, &screens](size_t i) { screens[i] = ScreenText(); });
    return screens;
  }

  static constexpr UINT8 kStopByte = 0xEE;

 private:
  static emu::DriverTestOptions Options(const std::string& nvram) {
    emu::DriverTestOptions o;
    o.NvramPath = nvram;
    return o;
  }
  emu::DriverTestPlatform Platform_;
  std::unique_ptr<emu::FormDrivers> Forms_;
  std::vector<uint8_t> Packages_;
  APPLICATION_OBJECT* App_ = nullptr;
  uint64_t Runs_ = 0;
  uint64_t Running_ = 0;
};

}  // namespace textbrowsertest
