// A fixture for the POST and boot flow: the reference driver started on a
// fresh in-process platform (its volume, strings and setup database), boot
// options whose launches are recorded by a LoadImage stand-in, and the
// engine globals the flow owns reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/boot/boot_options.h"
#include "engine/boot/legacy_bios.h"
#include "engine/boot/platform_languages.h"
#include "engine/core/driver_globals.h"
#include "engine/core/driver_start.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/boot_flow_message.h"
#include "engine/post/boot_popup.h"
#include "engine/post/boot_flow_table.h"
#include "engine/boot/bbs_priorities.h"
#include "engine/post/flag_variable.h"
#include "engine/post/post_and_boot_flow.h"
#include "engine/post/post_hot_keys.h"
#include "engine/post/post_message_area.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/setup_entry.h"
#include "engine/post/testing/text_setup_session.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/start/testing/driver_start_test_support.h"
#include "uefi/load_option.h"
#include "uefi/protocol/hii_package_list.h"

namespace postflowtest {

using Bytes = std::vector<uint8_t>;

inline constexpr EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};
inline constexpr EFI_GUID kEngineStateGuid = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
inline constexpr UINT32 kNvBsRt =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
inline constexpr uint64_t kMs = 1000000;  // nanoseconds

inline Bytes ReadBuildFile(const char* relative) {
  std::ifstream f(std::string(VELK_BINARY_DIR) + "/" + relative, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
inline void Put16(Bytes* b, uint16_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
inline Bytes U16s(std::initializer_list<uint16_t> values) {
  Bytes b;
  for (uint16_t v : values) Put16(&b, v);
  return b;
}
inline Bytes U32(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

// A load option whose path is one file-path node naming "\opt<number>".
// A load option with Description whose path is the file-path node File.
inline Bytes FileOptionNamed(uint32_t attributes, const std::u16string& file, const std::u16string& description) {
  Bytes path = {4, 4};
  Put16(&path, (uint16_t)(4 + 2 * (file.size() + 1)));
  for (char16_t c : file) Put16(&path, (uint16_t)c);
  Put16(&path, 0);
  path.insert(path.end(), {0x7F, 0xFF, 4, 0});
  Bytes b = U32(attributes);
  Put16(&b, (uint16_t)path.size());
  for (char16_t c : description) Put16(&b, (uint16_t)c);
  Put16(&b, 0);
  b.insert(b.end(), path.begin(), path.end());
  return b;
}
inline Bytes FileOption(uint32_t attributes, uint16_t number) {
  return FileOptionNamed(attributes, u"\\opt" + std::u16string(1, (char16_t)(u'0' + number % 10)), u"Option");
}

// One LoadImage the flow's launches asked for: the file it named and when.
struct LaunchRecord {
  std::u16string File;
  uint64_t AtNs;
};

// The LoadImage stand-in: records the file named by the path's first
// file-path node (empty for other paths) and finds nothing.
inline std::vector<LaunchRecord>& Launches() {
  static std::vector<LaunchRecord> launches;
  return launches;
}
inline EFI_STATUS EFIAPI RecordingLoadImage(BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL* Path, VOID*, UINTN,
                                            EFI_HANDLE*) {
  std::u16string file;
  const uint8_t* node = reinterpret_cast<const uint8_t*>(Path);
  if (node != nullptr && node[0] == 4 && node[1] == 4) {
    uint16_t length = (uint16_t)(node[2] | (node[3] << 8));
    for (uint16_t i = 4; i + 1 < length; i += 2) {
      char16_t c = (char16_t)(node[i] | (node[i + 1] << 8));
      if (c == 0) break;
      file += c;
    }
  }
  Launches().push_back({file, emu::CurrentCore().GetClock().NowNs()});
  return EFI_NOT_FOUND;
}

// The flow's and the power-on screen's globals back to a fresh load's,
// forgetting what pointed into an earlier platform's pool.
inline void ResetFlowGlobals() {
  ResetDriverStartGlobals();
  EnterSetupFlag = 0;
  BootFlowValue = 0;
  AccessLevel = 0;
  gPostMessagesEnabled = 1;
  gPostNestingLevel = 0;
  gStayInSetup = gInSetupSession = 0;
  gSetupEntrySignalled = 0;
  gSetupGuiSessionPlaceholderRuns = 0;
  // The flow's setup is the text session: these platforms have no pointer
  // driver, fonts or image service for the graphical one.
  gSetupGuiSessionRoutine = TextSetupSession;
  gBootFlowMessageBox = nullptr;  // it lived in an earlier platform's pool
  gBootFlowMessageTimer = nullptr;
  gBootPopupEntries = nullptr;  // so was the popup's list
  gBootPopupCount = 0;
  gBootPopupSelection = 0;
  gHotKeyBootOptionNumber = -1;
  BootFlowPageIndex = 0;
  gTextRows = 31;
  gTextColumns = 100;
  gBootOptions = gDriverOptions = nullptr;
  gBootOptionCount = gDriverOptionCount = 0;
  gNextFreeBootOptionNumber = gNextFreeDriverOptionNumber = 0xFFFF;
  EngineLanguageList = nullptr;
  EngineLanguageCount = 0;
  ForgetLegacyBios();
  Launches().clear();
}

class PostFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    P_.reset();  // one platform at a time
    ResetFlowGlobals();
    P_ = std::make_unique<emu::DriverTestPlatform>();
    P_->bs()->LoadImage = &RecordingLoadImage;
    P_->core().UpdateTableCrcs();
  }
  // What the driver built lives in the platform's pool: released while
  // the platform still exists.
  void TearDown() override {
    if (P_ != nullptr) {
      FreeLoadOptions();
      FreePlatformLanguages();
      SetupTablesRelease();
      SetupDataFree();
      FreeVariableCaches();
      FreePoolAndClear(&gPendingScreen);
      FreePoolAndClear(&gShownScreen);
    }
    P_.reset();
    ResetFlowGlobals();
  }

  // Starts the reference driver (DriverEntry) with the variables set so far.
  void StartDriver() {
    Bytes fd = ReadBuildFile("boards/reference/reference.fd");
    ASSERT_FALSE(fd.empty()) << "reference.fd not built";
    ASSERT_TRUE(P_->LoadDriverFile(fd, kDriverFile));
    Packages_ = ReadBuildFile("resources/velk_driver_code_strings.hii");
    ASSERT_FALSE(Packages_.empty());
    EFI_HANDLE image = P_->image();
    ASSERT_EQ(P_->bs()->InstallProtocolInterface(&image, GuidPtr(gEfiHiiPackageListProtocolGuid),
                                                 EFI_NATIVE_INTERFACE, Packages_.data()),
              EFI_SUCCESS);
    ASSERT_EQ(DriverEntry(P_->image(), P_->st()), EFI_SUCCESS);
  }
  // RunPostAndBoot inside the platform's boot; how the boot ended.
  emu::BootEnd RunFlow(EFI_STATUS* Status = nullptr) {
    EFI_STATUS status = EFI_ABORTED;
    emu::BootEnd end = P_->Run([&] { status = RunPostAndBoot(); });
    if (Status != nullptr) *Status = status;
    return end;
  }

  // RunPostAndBoot called at Tpl; *During is the TPL it returned at.
  emu::BootEnd RunFlowAtTpl(EFI_TPL Tpl, EFI_STATUS* Status, EFI_TPL* During) {
    return P_->Run([&] {
      EFI_TPL old = P_->bs()->RaiseTPL(Tpl);
      *Status = RunPostAndBoot();
      *During = P_->core().CurrentTpl();
      P_->bs()->RestoreTPL(old);
    });
  }

  void SetVar(const std::u16string& Name, const EFI_GUID& Guid, const Bytes& Data, UINT32 Attributes = kNvBsRt) {
    ASSERT_EQ(P_->SetVariable(Name, Guid, Attributes, Data), EFI_SUCCESS);
  }
  bool GetVar(const std::u16string& Name, const EFI_GUID& Guid, Bytes* Data) {
    return P_->GetVariable(Name, Guid, Data);
  }
  void SetBoot(uint16_t Number, uint32_t Attributes) {
    std::u16string name = u"Boot000" + std::u16string(1, (char16_t)(u'0' + Number));
    SetVar(name, gEfiGlobalVariableGuid, FileOption(Attributes, Number));
  }
  // Boot0001..Boot000<Count> active, BootOrder 1..Count, time-out 0, an
  // initialised engine variable, English as the platform language.
  void SeedBootable(uint16_t Count) {
    Bytes order;
    for (uint16_t n = 1; n <= Count; ++n) {
      SetBoot(n, LOAD_OPTION_ACTIVE);
      Put16(&order, n);
    }
    if (!order.empty()) SetVar(u"BootOrder", gEfiGlobalVariableGuid, order);
    SetTimeout(0);
    SetVar(u"VIRERIDivev", kEngineStateGuid, Bytes(81, 0), EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
    std::string lang = "en-US";
    SetVar(u"PlatformLang", gEfiGlobalVariableGuid, Bytes(lang.c_str(), lang.c_str() + lang.size() + 1));
  }
  void SetTimeout(uint16_t Seconds) { SetVar(u"Timeout", gEfiGlobalVariableGuid, U16s({Seconds})); }
  // Types a key (scan code, character) at platform time AtNs.
  void KeyAt(uint64_t AtNs, uint16_t ScanCode, char16_t Char = 0) {
    emu::Consoles* consoles = &P_->consoles();
    P_->core().ScheduleHost(AtNs, [consoles, ScanCode, Char] {
      EFI_KEY_DATA key = {};
      key.Key.ScanCode = ScanCode;
      key.Key.UnicodeChar = Char;
      consoles->PushKey(key);
    });
  }
  // Ends the boot at platform time AtNs.
  void StopAt(uint64_t AtNs) {
    emu::Core* core = &P_->core();
    P_->core().ScheduleHost(AtNs, [core] { core->EndBoot(emu::BootEnd{emu::BootEndReason::ScriptStop, EfiResetCold, "test"}); });
  }
  uint64_t Now() { return P_->core().GetClock().NowNs(); }
  std::string ScreenText() {
    std::string all;
    for (const std::string& row : P_->consoles().ScreenText()) all += row + "\n";
    return all;
  }
  // Records of the platform's variable writes of Name.
  size_t VariableSets(const std::string& Name) {
    size_t count = 0;
    for (const std::string& line : P_->recorder().LinesOf("variable_set"))
      count += line.find("\"name\":\"" + Name + "\"") != std::string::npos;
    return count;
  }
  std::vector<std::u16string> LaunchedFiles() {
    std::vector<std::u16string> files;
    for (const LaunchRecord& r : Launches()) files.push_back(r.File);
    return files;
  }

  std::unique_ptr<emu::DriverTestPlatform> P_;
  Bytes Packages_;
};

}  // namespace postflowtest
