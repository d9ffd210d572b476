// Setup entry: the requests left in variables, the one-time setup-entry
// signal with its graphics mode, and the session with its version line.
#include "engine/post/setup_entry.h"

#include "engine/core/engine_language_list.h"
#include "engine/post/secure_erase_request.h"
#include "engine/post/testing/post_flow_test_fixture.h"

namespace postflowtest {
namespace {

using SetupEntryTest = PostFlowTest;

TEST_F(SetupEntryTest, PendingRequestsComeFromTheRaidAndUpdateFlags) {
  // The odd rows: a two-byte raid flag does not fit the one-byte read and counts as no request,
  // while the same fault in the update flag surfaces as EFI_BUFFER_TOO_SMALL. An update flag of 2
  // is read successfully but asks for nothing.
  struct Case {
    Bytes Raid, Update;  // empty: missing
    UINT32 Flow;
    EFI_STATUS Status;
  } cases[] = {{{}, {}, 0, EFI_NOT_FOUND},          {{1}, {}, 0xA001, EFI_NOT_FOUND}, {{0}, {0}, 0, EFI_SUCCESS},
               {{}, {1}, 0xA001, EFI_SUCCESS},      {{}, {2}, 0, EFI_SUCCESS},        {{1, 1}, {}, 0, EFI_NOT_FOUND},
               {{}, {1, 0}, 0, EFI_BUFFER_TOO_SMALL}};
  for (const Case& c : cases) {
    // Every case gets a fresh round of the fixture, so variables and BootFlowValue left by the
    // previous case cannot decide this one.
    SetUp();
    if (!c.Raid.empty()) SetVar(kWizardRaidFlagVariableName, gSetupGuiVariableGuid, c.Raid);
    if (!c.Update.empty()) SetVar(kEnterVyUpdateVariableName, gEnterVyUpdateVariableGuid, c.Update);
    EXPECT_EQ(CheckPendingSetupEntryRequest(), c.Status) << c.Raid.size() << c.Update.size();
    EXPECT_EQ(BootFlowValue, c.Flow) << c.Raid.size() << c.Update.size();
    TearDown();
  }
}

TEST_F(SetupEntryTest, SecureEraseFlagAsksForSetup) {
  // Any non-zero single byte asks for setup, 7 as well as 1, unlike the update flag, where only 1
  // counts. A two-byte value is not accepted.
  struct Case {
    Bytes Flag;
    UINT8 Setup;
  } cases[] = {{{}, 0}, {{0}, 0}, {{1}, 1}, {{7}, 1}, {{1, 1}, 0}};
  for (const Case& c : cases) {
    SetUp();
    if (!c.Flag.empty()) SetVar(kSecureEraseVariableName, gSecureEraseVariableGuid, c.Flag);
    CheckSecureEraseRequest();
    EXPECT_EQ(EnterSetupFlag, c.Setup) << c.Flag.size();
    TearDown();
  }
}

TEST_F(SetupEntryTest, SignalActsOnceAndInSetupPicksTheModeOf1024Pixels) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = P_->consoles().Gop();
  ASSERT_EQ(gop->SetMode(gop, 0), EFI_SUCCESS);  // 800 x 600
  // A state other than 4 and 5: the signal still goes out and the latch is set, but the graphics
  // step is skipped.
  PostState = 3;
  SetupEntrySignal();
  EXPECT_EQ(gop->Mode->Mode, 0u) << "not in setup: the mode stays";
  EXPECT_EQ(gSetupEntrySignalled, 1);
  // Reopens the latch by hand, since the function would otherwise return at once and the setup
  // state would not be tested.
  gSetupEntrySignalled = 0;
  PostState = 4;
  SetupEntrySignal();
  EXPECT_EQ(gop->Mode->Info->HorizontalResolution, 1024u);
  // Back to the narrow mode with the latch still set. If the next call did any work, the mode
  // would change to 1024 again.
  ASSERT_EQ(gop->SetMode(gop, 0), EFI_SUCCESS);
  SetupEntrySignal();
  EXPECT_EQ(gop->Mode->Mode, 0u) << "a second call does nothing";
  size_t signals = 0;
  // Waking the listeners shows up in the recorder as an uninstalled protocol with the signal's
  // GUID. Two effective calls with two wake-ups each give 4, and the third call must add none.
  for (const std::string& line : P_->recorder().LinesOf("protocol_uninstalled"))
    signals += line.find("71202EEE-5F53-40D9-AB3D-9E0C26D96657") != std::string::npos;
  EXPECT_EQ(signals, 4u) << "twice for each of the two runs";
}

TEST_F(SetupEntryTest, SessionStopsTheHotKeyTimerAndFillsTheVersionLineInEveryLanguage) {
  // The engine's language list, or (not built) the languages of its own
  // string packages.
  for (bool listBuilt : {true, false}) {
    SCOPED_TRACE(listBuilt ? "language list" : "no language list");
    SetUp();
    SeedBootable(1);
    StartDriver();
    // Without a running timer at the start, the null check after the session would prove nothing.
    ASSERT_NE(gHotKeyTimer, nullptr);
    LANGUAGE_ENTRY languages[2] = {};
    CHAR16 english[] = u"en-US", french[] = u"fr-FR";
    languages[0].WideCode = english;
    languages[1].WideCode = french;
    // The engine borrows this array from the stack, so the pointer and the count are reset right
    // after the run, before the array goes out of scope.
    EngineLanguageList = listBuilt ? languages : nullptr;
    EngineLanguageCount = listBuilt ? 2 : 0;
    KeyAt(Now() + 100 * kMs, 0x17);  // ESC
    EnterSetupFlag = 1;  // the request that brought the boot here
    EFI_STATUS status = EFI_ABORTED;
    // The end reason tells a session that returned from one that ended the boot in another way, in
    // which case the status would still be EFI_ABORTED.
    emu::BootEnd end = P_->Run([&] { status = SetupSessionEnter(); });
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
    EXPECT_EQ(end.Reason, emu::BootEndReason::Returned);
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(gHotKeyTimer, nullptr);
    EXPECT_EQ(gInSetupSession, 0);
    EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 1u);
    EXPECT_EQ(EnterSetupFlag, 0) << "leaving setup ends the request: a retry after ESC boots";
    // Both languages are checked in both rounds, because the line must be filled in whichever
    // source the languages came from.
    for (const CHAR16* language : {u"en-US", u"fr-FR"}) {
      CHAR16* line = HiiFetchString(EngineHiiHandle, kVersionLineStringId, language);
      ASSERT_NE(line, nullptr);
      // The version numbers are printed in hexadecimal: 0x17 and 0x1246 appear as 17 and 1246. In
      // decimal they would read 23 and 4678.
      EXPECT_EQ(std::u16string(line), u"Version 2.17.1246. Copyright (C) 2023 VELK Inc.");
      P_->bs()->FreePool(line);
    }
    TearDown();
  }
  EXPECT_EQ(EngineBuildYearField(), 0x2023u);
}

}  // namespace
}  // namespace postflowtest
