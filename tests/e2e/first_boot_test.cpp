// A fresh board on velk-emu: the board's seed holds no engine variable, so
// the first power-on is the first boot. It stores "Setup" from the forms'
// defaults and "VIRERIDivev" with no password; the next power-on on the same
// NVRAM writes neither again. (The setup reads its values from that store.)
// DEL at the very first power-on opens setup over those defaults, and a
// save there keeps them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "engine/forms/testing/nvar_store_test_support.h"
#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/screen_text.h"
#include "tests/e2e/setup_screen.h"

namespace {

constexpr size_t kSetupSize = 673;       // the board's "Setup" variable
constexpr size_t kEngineStateSize = 81;  // two password fields and the engine flags
constexpr size_t kReferenceClock = 66;   // u16, 10 kHz units
constexpr int kReferenceClockDefault = 10000;

struct DefaultBytes {
  const char* Question;
  size_t Offset;
  std::vector<uint8_t> Value;  // little-endian
};

// Defaults of boards/reference/forms/ (offsets in setup_data.vfi).
const DefaultBytes kDefaults[] = {
    {"Boot Failure Guard Count", 5, {3}},
    {"CPU multiplier", 65, {36}},
    {"Reference Clock", kReferenceClock, {kReferenceClockDefault & 0xFF, kReferenceClockDefault >> 8}},
    {"Package Power Limit", 73, {142, 0, 0, 0}},
    {"DRAM Voltage", 207, {1100 & 0xFF, 1100 >> 8}},
    {"Performance Mode", 645, {1}},
};

// The record's variable_set events of `name`.
std::vector<std::string> Writes(const e2e::EmuRun& run, const std::string& name) {
  return e2e::EventsWith(run, "variable_set", "name", name);
}

// A power-on of the board in `dir` (made when missing) without a key: the
// time-out ends and the system boots.
e2e::EmuRun PowerOnWithoutKey(const std::string& dir) {
  std::filesystem::create_directories(dir);
  return e2e::RunEmu(dir, "", {"--max-boots", "1"});
}

TEST(FirstBoot, AFreshBoardStoresTheSetupDefaultsOnce) {
  testdir::TestCaseDir root;
  const std::string board = root.Path("board");

  // The first power-on.
  e2e::EmuRun first = PowerOnWithoutKey(board);
  ASSERT_EQ(first.ExitCode, 0) << first.Output;
  ASSERT_EQ(first.Events("os_loader_started").size(), 1u) << first.Output;
  std::vector<std::string> setupWrites = Writes(first, "Setup");
  ASSERT_EQ(setupWrites.size(), 1u) << "the first boot stores Setup once";
  EXPECT_EQ(e2e::JsonField(setupWrites[0], "size"), std::to_string(kSetupSize));
  EXPECT_EQ(e2e::JsonField(setupWrites[0], "attributes"), "7") << "non-volatile, boot and run time";
  std::vector<std::string> stateWrites = Writes(first, "VIRERIDivev");
  ASSERT_EQ(stateWrites.size(), 1u);
  EXPECT_EQ(e2e::JsonField(stateWrites[0], "size"), std::to_string(kEngineStateSize));

  std::vector<uint8_t> setup, state;
  ASSERT_TRUE(e2e::StoredVariable(first, u"Setup", &setup));
  ASSERT_EQ(setup.size(), kSetupSize);
  for (const DefaultBytes& d : kDefaults)
    EXPECT_EQ(std::vector<uint8_t>(setup.begin() + d.Offset, setup.begin() + d.Offset + d.Value.size()), d.Value)
        << d.Question << " at byte " << d.Offset;
  ASSERT_TRUE(e2e::StoredVariable(first, u"VIRERIDivev", &state));
  EXPECT_EQ(state, std::vector<uint8_t>(kEngineStateSize, 0)) << "no password set, no engine flag";

  // The next power-on on the same NVRAM boots again; nothing of the first
  // boot is written again.
  e2e::EmuRun second = PowerOnWithoutKey(board);
  ASSERT_EQ(second.ExitCode, 0) << second.Output;
  EXPECT_EQ(second.Events("os_loader_started").size(), 1u) << second.Output;
  EXPECT_TRUE(Writes(second, "Setup").empty());
  EXPECT_TRUE(Writes(second, "VIRERIDivev").empty()) << "not a first boot";
  std::vector<uint8_t> setupAfter, stateAfter;
  ASSERT_TRUE(e2e::StoredVariable(second, u"Setup", &setupAfter));
  EXPECT_EQ(setupAfter, setup);
  ASSERT_TRUE(e2e::StoredVariable(second, u"VIRERIDivev", &stateAfter));
  EXPECT_EQ(stateAfter, state);

}

// The board's standard defaults as the platform's "StdDefaults" record
// store gives them over the forms' own: a "Setup" record of `setup`.
std::string StdDefaultsSeedLine(const std::vector<uint8_t>& setup) {
  const EFI_GUID setupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
  nvartest::StoreBuilder store;
  store.Add({"Setup", setupGuid, setup});
  return "StdDefaults 4599D26F-1A11-49B8-B91F-858745CFF824 NV|BS|RT hex:" + e2e::HexText(store.Build()) + "\n";
}

// Questions of the OC Tweaker tab (the tab after Main) whose defaults are
// not zero, by their row on its page.
struct ShownQuestion {
  const char* Question;
  int Row;
};
const ShownQuestion kShown[] = {{"Performance Mode", 0}, {"Reference Clock", 3}};
// The numeric field of Reference Clock, whose text is read: the value
// field's face in the 1024 x 768 layout and the size of its text.
constexpr int kReferenceClockRow = 3, kRowTop = 117, kRowPitch = 35, kFaceLeft = 556, kFaceTop = 8, kFaceWidth = 238,
              kFaceHeight = 18, kValueTextSize = 14;

// DEL at POST, the OC Tweaker tab with the focus moved off its first row,
// a screenshot, then F10 and Yes: saved, and the machine resets.
e2e::EmuRun SaveFromOcTweaker(const std::string& dir, const std::string& seed) {
  std::filesystem::create_directories(dir);
  const std::string script = e2e::EnterSetup() + "key RIGHT\nwait 800\nkey DOWN\nwait 300\nscreenshot shown.png\n" +
                             e2e::SaveAndLeaveSetup() + "wait 1000\nstop\n";
  return e2e::RunEmu(dir, script, {"--max-boots", "1", "--seed", seed});
}

TEST(FirstBoot, DelAtTheFirstPowerOnShowsTheBoardsDefaultsAndASaveKeepsThem) {
  testdir::TestCaseDir root;
  // The defaults of a fresh board, as its first boot without a key stores
  // them.
  e2e::EmuRun boot = PowerOnWithoutKey(root.Path("plain"));
  ASSERT_EQ(boot.ExitCode, 0) << boot.Output;
  std::vector<uint8_t> defaults;
  ASSERT_TRUE(e2e::StoredVariable(boot, u"Setup", &defaults));
  ASSERT_EQ(defaults.size(), kSetupSize);

  // A board whose standard defaults also ask for instant pages (no slide on
  // the virtual clock when the tab changes). Fresh (no "Setup", no engine
  // variable), DEL at its first power-on; and, to compare with, the same
  // board with both variables stored from those defaults.
  std::vector<uint8_t> boardDefaults = defaults;
  boardDefaults[e2e::kSetupInstantPages] = 1;
  const std::string stdDefaults = StdDefaultsSeedLine(boardDefaults);
  const std::string freshSeed = root.Path("fresh-seed.txt"), storedSeed = root.Path("stored-seed.txt");
  std::ofstream(freshSeed) << stdDefaults;
  std::ofstream(storedSeed) << stdDefaults << "Setup EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 NV|BS|RT hex:"
                            << e2e::HexText(boardDefaults) << "\n" << e2e::EngineStateSeedLine();
  e2e::EmuRun fresh = SaveFromOcTweaker(root.Path("fresh"), freshSeed);
  ASSERT_EQ(fresh.ExitCode, 0) << fresh.Output;
  e2e::EmuRun stored = SaveFromOcTweaker(root.Path("stored"), storedSeed);
  ASSERT_EQ(stored.ExitCode, 0) << stored.Output;
  EXPECT_EQ(fresh.Events("reset").size(), 1u) << "F10 and Yes saved and reset";

  // The fresh board's page shows the defaults: Reference Clock its 10000,
  // and every question what the board with its stores shows.
  e2e::Image freshShot, storedShot;
  ASSERT_TRUE(e2e::ReadPng(fresh.Dir + "/shown.png", &freshShot));
  ASSERT_TRUE(e2e::ReadPng(stored.Dir + "/shown.png", &storedShot));
  EXPECT_GT(e2e::TextLikeness(freshShot, kFaceLeft, kRowTop + kReferenceClockRow * kRowPitch + kFaceTop, kFaceWidth,
                              kFaceHeight, std::to_string(kReferenceClockDefault), kValueTextSize),
            0.9);
  for (const ShownQuestion& q : kShown) {
    std::vector<uint8_t> shown = e2e::FormRowValueText(freshShot, q.Row);
    EXPECT_GT(std::count(shown.begin(), shown.end(), 1), 0) << q.Question << ": a value is shown";
    EXPECT_EQ(shown, e2e::FormRowValueText(storedShot, q.Row)) << q.Question;
  }

  // The save keeps the defaults: it stores what a save over the stored
  // defaults stores, the forms' defaults among them.
  std::vector<uint8_t> saved, savedOverStored, state;
  ASSERT_TRUE(e2e::StoredVariable(fresh, u"Setup", &saved));
  ASSERT_TRUE(e2e::StoredVariable(stored, u"Setup", &savedOverStored));
  EXPECT_EQ(saved, savedOverStored);
  ASSERT_EQ(saved.size(), kSetupSize);
  for (const DefaultBytes& d : kDefaults)
    EXPECT_EQ(std::vector<uint8_t>(saved.begin() + d.Offset, saved.begin() + d.Offset + d.Value.size()), d.Value)
        << d.Question << " at byte " << d.Offset;
  EXPECT_EQ(saved[e2e::kSetupInstantPages], 1) << "the board's own default";
  ASSERT_TRUE(e2e::StoredVariable(fresh, u"VIRERIDivev", &state));
  EXPECT_EQ(state, std::vector<uint8_t>(kEngineStateSize, 0)) << "no password set, no engine flag";
}

}  // namespace
