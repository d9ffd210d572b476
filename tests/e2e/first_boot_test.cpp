// A fresh board on velk-emu: the board's seed holds no engine variable, so
// the first power-on is the first boot. It stores "Setup" from the forms'
// defaults and "VIRERIDivev" with no password; the next power-on on the same
// NVRAM writes neither again. (The setup reads its values from that store.)
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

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

TEST(FirstBoot, AFreshBoardStoresTheSetupDefaultsOnce) {
  testdir::TestCaseDir root;
  const std::string board = root.Path("board");
  std::filesystem::create_directories(board);

  // The first power-on: no key, the time-out ends and the system boots.
  e2e::EmuRun first = e2e::RunEmu(board, "", {"--max-boots", "1"});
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
  e2e::EmuRun second = e2e::RunEmu(board, "", {"--max-boots", "1"});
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

}  // namespace
