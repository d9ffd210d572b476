// The POST and boot flow on the reference driver: the time-out and its
// wait, BootNext, the BootOrder candidates, setup entry, the access level,
// nested calls, first boot, the stored boot flow 7 and the caller's TPL.
#include "emu/devices/legacy_bios_device.h"
#include "engine/post/post_and_boot_flow.h"

#include "emu/forms/form_drivers.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/forms/setup_variables_init.h"
#include "engine/post/testing/post_flow_test_fixture.h"

namespace postflowtest {
namespace {

constexpr UINT16 kScanDelete = 0x08;
constexpr UINT16 kScanEsc = 0x17;

TEST(BootTimeout, SecondsBecomeTenthsWithTheLimits) {
  struct Case {
    UINT16 Seconds;
    UINT32 Tenths;
  } cases[] = {{0, 0}, {1, 10}, {10, 100}, {6552, 65520}, {6553, kBootTimeoutLongest},
               {7000, kBootTimeoutLongest}, {0xFFFE, kBootTimeoutLongest}, {0xFFFF, kBootTimeoutEndless}};
  for (const Case& c : cases) EXPECT_EQ(BootTimeoutTenths(c.Seconds), c.Tenths) << c.Seconds;
}

TEST_F(PostFlowTest, TimeOutIsWaitedThenBootOrderIsTriedInOrderAndSetupOpens) {
  struct Case {
    UINT16 Seconds;
    uint64_t AtLeastMs, BelowMs;
  } cases[] = {{0, 0, 50}, {1, 1000, 1100}};
  for (const Case& c : cases) {
    SetUp();
    SeedBootable(2);
    SetTimeout(c.Seconds);
    StartDriver();
    uint64_t start = Now();
    StopAt(start + 3000 * kMs);
    RunFlow();
    ASSERT_EQ(LaunchedFiles().size(), 2u) << c.Seconds;
    EXPECT_EQ(LaunchedFiles()[0], u"\\opt1");
    EXPECT_EQ(LaunchedFiles()[1], u"\\opt2");
    EXPECT_GE(Launches()[0].AtNs - start, c.AtLeastMs * kMs) << c.Seconds;
    EXPECT_LT(Launches()[0].AtNs - start, c.BelowMs * kMs) << c.Seconds;
    // Both failed: setup, which waits for ESC.
    EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 1u);
    EXPECT_NE(ScreenText().find("Setup pages:"), std::string::npos) << ScreenText();
    TearDown();
  }
}

TEST_F(PostFlowTest, EndlessTimeOutWaitsUntilAHotKey) {
  SeedBootable(1);
  SetTimeout(0xFFFF);
  StartDriver();
  uint64_t start = Now();
  KeyAt(start + 1500 * kMs, kScanDelete);
  KeyAt(start + 2500 * kMs, kScanEsc);
  StopAt(start + 4000 * kMs);
  RunFlow();
  ASSERT_FALSE(Launches().empty());
  EXPECT_GE(Launches()[0].AtNs - start, 2500 * kMs) << "booted before leaving setup";
  EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 2u) << "DEL, then the failed boot";
}

TEST_F(PostFlowTest, MissingTimeOutIsTenSecondsAndStored) {
  SeedBootable(1);
  ASSERT_EQ(P_->SetVariable(u"Timeout", gEfiGlobalVariableGuid, kNvBsRt, {}), EFI_SUCCESS);  // delete
  StartDriver();
  uint64_t start = Now();
  KeyAt(start + 500 * kMs, kScanDelete);
  StopAt(start + 1000 * kMs);
  RunFlow();
  Bytes timeout;
  ASSERT_TRUE(GetVar(u"Timeout", gEfiGlobalVariableGuid, &timeout));
  EXPECT_EQ(timeout, U16s({10}));
  EXPECT_TRUE(Launches().empty()) << "the wait did not last until DEL";
  EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 1u);
}

TEST_F(PostFlowTest, OnlyATwoByteBootNextIsDeletedAndBootedFirst) {
  struct Case {
    Bytes BootNext;
    bool Deleted;
    std::u16string First;
  } cases[] = {{U16s({3}), true, u"\\opt3"}, {U32(3), false, u"\\opt1"}, {Bytes{3}, false, u"\\opt1"}};
  for (const Case& c : cases) {
    SetUp();
    SeedBootable(3);
    SetVar(u"BootNext", gEfiGlobalVariableGuid, c.BootNext);
    StartDriver();
    StopAt(Now() + 1000 * kMs);
    RunFlow();
    Bytes left;
    EXPECT_EQ(!GetVar(u"BootNext", gEfiGlobalVariableGuid, &left), c.Deleted) << c.BootNext.size();
    ASSERT_FALSE(Launches().empty());
    EXPECT_EQ(LaunchedFiles()[0], c.First) << c.BootNext.size();
    EXPECT_EQ(Launches().size(), c.Deleted ? 4u : 3u);
    TearDown();
  }
}

TEST_F(PostFlowTest, InactiveFirstEntryLeavesNoCandidate) {
  // Boot flow 7 keeps BootOrder as stored (the enumeration sorts inactive
  // options behind the active ones otherwise); "TPMBootFlow" 5 asks to
  // retry the boot, flow 7 alone falls back to setup.
  struct Case {
    UINT32 TpmBootFlow;
    bool Message, Setup;
  } cases[] = {{0, false, true}, {5, true, false}};
  for (const Case& c : cases) {
    SetUp();
    SeedBootable(3);
    SetBoot(1, 0);  // BootOrder 1, 2, 3 with 1 inactive
    SetVar(kBootFlowVariableName, gBootFlowVariableGuid, U32(7), EFI_VARIABLE_BOOTSERVICE_ACCESS);
    if (c.TpmBootFlow != 0) SetVar(u"TPMBootFlow", gTpmBootFlowVariableGuid, U32(c.TpmBootFlow));
    StartDriver();
    StopAt(Now() + 1000 * kMs);
    RunFlow();
    for (const std::u16string& file : LaunchedFiles()) EXPECT_EQ(file, u"") << "a BootOrder entry was booted";
    EXPECT_EQ(VariableSets("BootCurrent"), 0u);
    EXPECT_EQ(ScreenText().find("No option to boot to.") != std::string::npos, c.Message) << ScreenText();
    EXPECT_EQ(gSetupGuiSessionPlaceholderRuns > 0, c.Setup) << c.TpmBootFlow;
    TearDown();
  }
}

TEST_F(PostFlowTest, UserAccessKeepsSetupClosedAndTriesALegacyBoot) {
  struct Case {
    UINT8 Access;
    bool UpdateFlag;
    bool Setup, Legacy;
  } cases[] = {{1, true, false, false}, {1, false, false, true}, {0, true, true, false}};
  for (const Case& c : cases) {
    SetUp();
    SeedBootable(1);
    if (c.UpdateFlag) SetVar(kEnterVyUpdateVariableName, gEnterVyUpdateVariableGuid, {1});
    auto bios = std::make_unique<emu::LegacyBiosDevice>(P_->core(), &P_->board(),
                                                        emu::LegacyBiosConfig{{emu::LegacyBbsDeviceConfig{}}});
    bios->ReturnFromBoot(EFI_NOT_FOUND);
    StartDriver();
    AccessLevel = c.Access;
    StopAt(Now() + 500 * kMs);
    RunFlow();
    EXPECT_EQ(gSetupGuiSessionPlaceholderRuns > 0, c.Setup) << (int)c.Access << c.UpdateFlag;
    EXPECT_EQ(!bios->Boots().empty(), c.Legacy) << "a legacy boot of the default device";
    ForgetLegacyBios();
    bios.reset();
    if (c.Setup) { EXPECT_TRUE(Launches().empty()) << "setup waits for ESC before any boot"; }
    if (!c.Setup) { EXPECT_GT(Launches().size(), 1u) << "the boot order is tried again and again"; }
    TearDown();
  }
}

TEST_F(PostFlowTest, NestedCallReturnsTheSessionStatusAndKeepsTheOuterState) {
  SeedBootable(1);
  StartDriver();
  gPostNestingLevel = 1;  // the outer call is in setup
  PostState = 5;
  gInSetupSession = 1;
  gPostMessagesEnabled = 0;
  struct Case {
    bool WithConsole;
    EFI_STATUS Expected;
  } cases[] = {{true, EFI_SUCCESS}, {false, EFI_NOT_READY}};
  for (const Case& c : cases) {
    KeyAt(Now() + 100 * kMs, kScanEsc);  // after the session's ConIn reset
    StopAt(Now() + 1000 * kMs);
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P_->st()->ConOut;
    if (!c.WithConsole) P_->st()->ConOut = nullptr;
    EFI_STATUS status = EFI_ABORTED;
    emu::BootEnd end = RunFlow(&status);
    P_->st()->ConOut = out;
    EXPECT_EQ(end.Reason, emu::BootEndReason::Returned);
    EXPECT_EQ(status, c.Expected);
    EXPECT_EQ(gPostNestingLevel, 1u);
    EXPECT_EQ(PostState, 5u);
    EXPECT_EQ(gInSetupSession, 1);
    EXPECT_EQ(gPostMessagesEnabled, 0);
  }
  EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 2u);
  EXPECT_TRUE(Launches().empty());
}

TEST_F(PostFlowTest, StoredBootFlowSevenConflictLeavesAtTheCallersTpl) {
  SeedBootable(1);
  SetVar(kBootFlowVariableName, gBootFlowVariableGuid, U32(7), EFI_VARIABLE_BOOTSERVICE_ACCESS);
  SetVar(kEnterVyUpdateVariableName, gEnterVyUpdateVariableGuid, {1});  // a pending setup request
  StartDriver();
  EFI_STATUS status = EFI_SUCCESS;
  EFI_TPL during = 0;
  emu::BootEnd end = RunFlowAtTpl(TPL_CALLBACK, &status, &during);
  EXPECT_EQ(end.Reason, emu::BootEndReason::Returned);
  EXPECT_EQ(status, EFI_UNSUPPORTED);
  EXPECT_EQ(during, (EFI_TPL)TPL_CALLBACK);
  Bytes flow;
  ASSERT_TRUE(GetVar(kBootFlowVariableName, gBootFlowVariableGuid, &flow));
  EXPECT_EQ(flow, U32(0));
  EXPECT_EQ(BootFlowValue, 0u);
  EXPECT_EQ(gPostNestingLevel, 0u);
  EXPECT_TRUE(Launches().empty());
}

TEST_F(PostFlowTest, BootFlowSevenLeavesAfterTheFirstLaunchAtTheCallersTpl) {
  SeedBootable(2);
  SetVar(u"TPMBootFlow", gTpmBootFlowVariableGuid, U32(7));  // row 13 sets BootFlowValue 7
  StartDriver();
  EFI_STATUS status = EFI_SUCCESS;
  EFI_TPL during = 0;
  emu::BootEnd end = RunFlowAtTpl(TPL_CALLBACK, &status, &during);
  EXPECT_EQ(end.Reason, emu::BootEndReason::Returned);
  // In flow 7 a launch goes to the platform's boot-flow service, which
  // this platform lacks: its status is returned after the first launch.
  EXPECT_EQ(status, EFI_UNSUPPORTED) << "the launch's status";
  EXPECT_EQ(during, (EFI_TPL)TPL_CALLBACK);
  EXPECT_EQ(VariableSets("BootCurrent"), 1u);
  EXPECT_EQ(gPostNestingLevel, 0u);
}

TEST_F(PostFlowTest, FirstBootInitialisesTheVariablesReloadsTheCacheAndBoots) {
  // The board's form drivers publish the formsets the initialisation parses.
  std::vector<emu::FormPackageList> lists;
  std::string error;
  std::string dir = std::string(VELK_BINARY_DIR) + "/boards/reference/forms/";
  ASSERT_TRUE(emu::FormDrivers::LoadFiles({dir + "reference_setup_forms.hii", dir + "reference_storage_security_forms.hii",
                                           dir + "reference_network_device_forms.hii"},
                                          &lists, &error))
      << error;
  emu::FormDrivers drivers(P_->core(), std::move(lists));
  SeedBootable(1);
  ASSERT_EQ(P_->SetVariable(u"VIRERIDivev", kEngineStateGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                            Bytes(40, 0)),
            EFI_SUCCESS);  // short: a first boot
  StartDriver();
  StopAt(Now() + 500 * kMs);
  RunFlow();
  Bytes state;
  ASSERT_TRUE(GetVar(u"VIRERIDivev", kEngineStateGuid, &state));
  EXPECT_EQ(state.size(), kEngineStateVariableSize);
  EXPECT_NE(gCurrentValues, nullptr) << "the cache the boot reads was not loaded again";
  ASSERT_FALSE(Launches().empty());
  EXPECT_EQ(LaunchedFiles()[0], u"\\opt1");
}

// The first setup session of a boot: what it found in the current values
// of "Setup", how many launches came before it, and how many languages the
// engine's list held (the POST loads them; the session shows them).
struct SessionView {
  bool Ran = false;
  Bytes Setup;
  size_t LaunchesBefore = 0;
  UINTN Languages = 0;
};
SessionView& FirstSession() {
  static SessionView view;
  return view;
}

// The first session takes its copy of the cached "Setup" and leaves at
// once, so that the boot goes on; later ones are the text session, which
// waits until the test ends the boot.
EFI_STATUS RecordingSetupSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  SessionView& view = FirstSession();
  if (view.Ran) return TextSetupSession(ImageHandle, SystemTable);
  view.Ran = true;
  view.LaunchesBefore = Launches().size();
  view.Languages = EngineLanguageCount;
  for (UINTN i = 0; i < GetVariableCount(); ++i) {
    const VARIABLE_RECORD* record = GetVariableRecord(i);
    if (record == nullptr || std::u16string(reinterpret_cast<const char16_t*>(record->Name)) != u"Setup" ||
        memcmp(&record->VendorGuid, &gSetupVariableGuid, sizeof(EFI_GUID)) != 0)
      continue;
    UINTN size = 0;
    UINT8* copy = static_cast<UINT8*>(CopyCachedVariable(i, &size));
    if (copy != nullptr) view.Setup.assign(copy, copy + size);
    PoolFree(copy);
    break;
  }
  EnterSetupFlag = 0;
  return EFI_SUCCESS;
}

// The first boot of a fresh board (no "Setup", no engine variable) with and
// without DEL at POST, and DEL on a board whose stores exist: the defaults
// are stored once, before any setup session reads the variables, and
// never over a stored variable.
TEST_F(PostFlowTest, FirstBootStoresTheDefaultsBeforeTheSetupSessionReadsThem) {
  constexpr size_t kGuardCount = 5, kHelpPanel = 647;  // "Setup" bytes whose defaults are 3 and 1
  struct Case {
    const char* Name;
    bool Del;
    bool Stored;  // "Setup" and the engine variable stored before the boot
  } cases[] = {{"DEL at the first power-on", true, false},
               {"no key at the first power-on", false, false},
               {"DEL with the stores there", true, true}};
  const Bytes storedSetup(673, 0x5A);
  Bytes firstBootSetup;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    [&] {
      std::vector<emu::FormPackageList> lists;
      std::string error;
      std::string dir = std::string(VELK_BINARY_DIR) + "/boards/reference/forms/";
      ASSERT_TRUE(emu::FormDrivers::LoadFiles({dir + "reference_setup_forms.hii",
                                               dir + "reference_storage_security_forms.hii",
                                               dir + "reference_network_device_forms.hii"},
                                              &lists, &error))
          << error;
      emu::FormDrivers drivers(P_->core(), std::move(lists));
      SeedBootable(1);
      SetTimeout(2);
      if (c.Stored) {
        SetVar(u"Setup", gSetupVariableGuid, storedSetup);
      } else {
        ASSERT_EQ(P_->SetVariable(u"VIRERIDivev", kEngineStateGuid, 0, {}), EFI_SUCCESS);
      }
      gSetupGuiSessionRoutine = RecordingSetupSession;
      FirstSession() = SessionView{};
      StartDriver();
      UINTN runs = gInitializeSetupVariablesRuns;
      if (c.Del) KeyAt(Now() + 500 * kMs, kScanDelete);
      StopAt(Now() + 5000 * kMs);
      RunFlow();
      ASSERT_FALSE(Launches().empty()) << "the boot went on";
      ASSERT_TRUE(FirstSession().Ran) << "setup opened";
      EXPECT_EQ(FirstSession().LaunchesBefore, c.Del ? 0u : 1u) << "DEL opens setup before the boot";
      Bytes setup, state;
      ASSERT_TRUE(GetVar(u"Setup", gSetupVariableGuid, &setup));
      ASSERT_TRUE(GetVar(u"VIRERIDivev", kEngineStateGuid, &state));
      EXPECT_EQ(state.size(), kEngineStateVariableSize);
      EXPECT_EQ(FirstSession().Setup, setup) << "the session reads what is stored";
      // (Without a key the session is the fall-back after the failed boot,
      // which comes after the boot path's whole tear-down.)
      if (c.Del) EXPECT_GT(FirstSession().Languages, 0u) << "the session keeps the languages the POST loaded";
      if (c.Stored) {
        EXPECT_EQ(setup, storedSetup) << "a stored variable is not overwritten";
        EXPECT_EQ(VariableSets("Setup"), 0u);
        EXPECT_EQ(VariableSets("VIRERIDivev"), 0u);
        EXPECT_EQ(gInitializeSetupVariablesRuns, runs) << "not a first boot";
        return;
      }
      EXPECT_EQ(gInitializeSetupVariablesRuns, runs + 1) << "the first-boot step runs once";
      EXPECT_EQ(VariableSets("Setup"), 1u);
      EXPECT_EQ(VariableSets("VIRERIDivev"), 1u);
      ASSERT_EQ(setup.size(), 673u);
      EXPECT_EQ(setup[kGuardCount], 3);
      EXPECT_EQ(setup[kHelpPanel], 1);
      if (firstBootSetup.empty()) firstBootSetup = setup;
      EXPECT_EQ(setup, firstBootSetup) << "the same defaults with and without DEL";
    }();
    TearDown();
  }
}

}  // namespace
}  // namespace postflowtest

namespace postflowtest {
namespace {

// A legacy (BBS) option: launched only when the first device of its group
// in the cached "LegacyDevOrder" is enabled.
TEST_F(PostFlowTest, LegacyOptionWithItsFirstDeviceDisabledIsSkipped) {
  struct Case {
    uint16_t FirstDevice;
    UINTN Launches;
  } cases[] = {{0x0003, 1}, {0x0103, 0}, {0xFF00, 0}};
  for (const Case& c : cases) {
    SetUp();
    SeedBootable(0);
    Bytes path = {5, 1, 9, 0, 2, 0, 0, 0, 0, 0x7F, 0xFF, 4, 0};  // BBS(HDD, no description)
    Bytes option = U32(LOAD_OPTION_ACTIVE);
    Put16(&option, (uint16_t)path.size());
    for (char16_t ch : std::u16string(u"Legacy")) Put16(&option, (uint16_t)ch);
    Put16(&option, 0);
    option.insert(option.end(), path.begin(), path.end());
    SetVar(u"Boot0001", gEfiGlobalVariableGuid, option);
    SetVar(u"BootOrder", gEfiGlobalVariableGuid, U16s({1}));
    Bytes group = U32(2);  // HDD group: type, length 4 (itself and one entry), the entry
    Put16(&group, 4);
    Put16(&group, c.FirstDevice);
    SetVar(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, group);
    emu::LegacyBbsDeviceConfig slot3;
    slot3.IdeSlot = 3;
    auto bios = std::make_unique<emu::LegacyBiosDevice>(P_->core(), &P_->board(), emu::LegacyBiosConfig{{slot3}});
    bios->ReturnFromBoot(EFI_NOT_FOUND);
    StartDriver();
    StopAt(Now() + 500 * kMs);
    RunFlow();
    EXPECT_EQ(bios->Boots().size(), c.Launches) << std::hex << c.FirstDevice;
    ForgetLegacyBios();
    bios.reset();
    EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 1u) << "no candidate booted: setup";
    TearDown();
  }
}

}  // namespace
}  // namespace postflowtest

namespace postflowtest {
namespace {

// F8 during the wait sets the boot-menu flow: the wait ends at once and the
// flow is stored in "BootFlow" and applied (its row asks for setup, which
// the platform's "Setup" byte 660 refuses here).
TEST_F(PostFlowTest, HotKeyFlowDuringTheWaitIsStoredAndApplied) {
  SeedBootable(1);
  SetTimeout(5);
  Bytes setup(673, 0);
  setup[660] = 1;
  SetVar(u"Setup", {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}}, setup);
  StartDriver();
  uint64_t start = Now();
  KeyAt(start + 300 * kMs, 0x12);  // F8: the wait ends and the boot popup opens
  KeyAt(start + 700 * kMs, 0, u'\r');
  StopAt(start + 2000 * kMs);
  RunFlow();
  // The flow was stored at the key (6), and the popup that served it put
  // it back to 0.
  EXPECT_GE(VariableSets("BootFlow"), 2u);
  Bytes flow;
  ASSERT_TRUE(GetVar(kBootFlowVariableName, gBootFlowVariableGuid, &flow));
  EXPECT_EQ(flow, U32(0));
  ASSERT_FALSE(Launches().empty());
  EXPECT_GE(Launches()[0].AtNs - start, 700 * kMs) << "the chosen device boots after the popup's Enter";
  EXPECT_LT(Launches()[0].AtNs - start, 1200 * kMs) << "the wait did not end at the key";
}

}  // namespace
}  // namespace postflowtest

namespace postflowtest {
namespace {

// The platform's failure prompt, installed by the test.
struct FailurePrompt {
  static UINTN Prompts, Refreshes;
  static UINT8 Answer;
  static EFI_STATUS Result, Applies;
  static EFI_STATUS EFIAPI Prompt(UINT8* AnswerOut) {
    ++Prompts;
    *AnswerOut = Answer;
    return Result;
  }
  static EFI_STATUS EFIAPI Refresh() {
    ++Refreshes;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Check(POST_FAILURE_STATE_INTERFACE*) { return Applies; }
};
UINTN FailurePrompt::Prompts, FailurePrompt::Refreshes;
UINT8 FailurePrompt::Answer;
EFI_STATUS FailurePrompt::Result, FailurePrompt::Applies;

TEST_F(PostFlowTest, FailurePromptOpensSetupWhenTheUserAsksAndClearsTheCmosFlag) {
  struct Case {
    const char* Name;
    UINT8 ShowPrompt;
    EFI_STATUS Applies, Result;
    UINT8 Answer;
    bool StoredFlowSeven;
    UINTN Prompts, Refreshes;
    bool Setup;
  } cases[] = {
      {"answer 1", 1, EFI_SUCCESS, EFI_SUCCESS, 1, false, 1, 1, true},
      {"setup status", 1, EFI_SUCCESS, kFailurePromptSetupRequest, 0, false, 1, 1, true},
      {"answer 0 boots", 1, EFI_SUCCESS, EFI_SUCCESS, 0, false, 1, 1, false},
      {"check says no", 1, EFI_UNSUPPORTED, EFI_SUCCESS, 1, false, 0, 1, false},
      {"no flag", 0, EFI_SUCCESS, EFI_SUCCESS, 1, false, 0, 1, false},
      {"flow 7 clears the flag", 1, EFI_SUCCESS, EFI_SUCCESS, 1, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SetUp();
    SeedBootable(1);
    SetVar(u"CMOSfailflag", gCmosFailFlagVariableGuid, {0, 1});
    if (c.StoredFlowSeven)
      SetVar(kBootFlowVariableName, gBootFlowVariableGuid, U32(7), EFI_VARIABLE_BOOTSERVICE_ACCESS);
    StartDriver();
    POST_FAILURE_STATE_INTERFACE state = {};
    state.ShowPrompt = c.ShowPrompt;
    state.Prompt = &FailurePrompt::Prompt;
    state.Refresh = &FailurePrompt::Refresh;
    POST_FAILURE_CHECK_INTERFACE check = {&FailurePrompt::Check};
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(P_->bs()->InstallMultipleProtocolInterfaces(&handle, GuidPtr(gPostFailureStateProtocolGuid), &state,
                                                           GuidPtr(gPostFailureCheckProtocolGuid), &check, nullptr),
              EFI_SUCCESS);
    FailurePrompt::Prompts = FailurePrompt::Refreshes = 0;
    FailurePrompt::Answer = c.Answer;
    FailurePrompt::Result = c.Result;
    FailurePrompt::Applies = c.Applies;
    StopAt(Now() + 500 * kMs);
    RunFlow();
    EXPECT_EQ(FailurePrompt::Prompts, c.Prompts) << c.Name;
    EXPECT_EQ(FailurePrompt::Refreshes, c.Refreshes) << c.Name;
    EXPECT_EQ(gSetupGuiSessionPlaceholderRuns > 0 && Launches().empty(), c.Setup) << c.Name;
    if (c.StoredFlowSeven) { EXPECT_EQ(state.ShowPrompt, 0) << c.Name; }
    Bytes cmos;
    ASSERT_TRUE(GetVar(u"CMOSfailflag", gCmosFailFlagVariableGuid, &cmos));
    EXPECT_EQ(cmos, (c.Prompts > 0 ? Bytes{0, 0} : Bytes{0, 1})) << c.Name;
    TearDown();
  }
}

}  // namespace
}  // namespace postflowtest
