// The board's fan hardware on velk-emu: both fan services are on the
// board from power-on, and the first power-on stores the fan tuning's four
// variables from the board's seed in the NVRAM.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"

namespace {

constexpr const char* kFanController = "6903637D-EDB3-4B98-A0C3-D4AC7E878BC3";
constexpr const char* kHardwareMonitor = "4058B109-BA63-4F6A-846C-64A7DCC44FD9";

// The bytes that follow the UTF-16 name (and its terminator) of a variable
// in the store file: the start of its data.
std::vector<uint8_t> DataAfterName(const std::vector<uint8_t>& store, const std::string& name, size_t count) {
  std::vector<uint8_t> pattern;
  for (char c : name) pattern.insert(pattern.end(), {static_cast<uint8_t>(c), 0});
  pattern.insert(pattern.end(), {0, 0});
  auto at = std::search(store.begin(), store.end(), pattern.begin(), pattern.end());
  if (at == store.end() || store.end() - at < static_cast<long>(pattern.size() + count)) return {};
  at += pattern.size();
  return std::vector<uint8_t>(at, at + count);
}

TEST(FanHardware, TheBoardHasItsFanServicesAndItsSeedHoldsTheFanVariables) {
  const std::string dir = e2e::MakeScratchDir("fan_hardware");
  const e2e::EmuRun run = e2e::RunEmu(dir, "");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  int controller = 0, monitor = 0;
  for (const std::string& line : run.Events("protocol_installed")) {
    controller += e2e::JsonField(line, "guid") == kFanController;
    monitor += e2e::JsonField(line, "guid") == kHardwareMonitor;
  }
  EXPECT_EQ(controller, 1);
  EXPECT_EQ(monitor, 1);
  EXPECT_TRUE(run.Events("nvram_seed_error").empty()) << run.Output;

  std::ifstream f(dir + "/nvram.vars", std::ios::binary);
  const std::vector<uint8_t> store((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(DataAfterName(store, "FanCalibrateData", 9), (std::vector<uint8_t>{20, 20, 20, 20, 20, 20, 20, 20, 0}));
  EXPECT_EQ(DataAfterName(store, "SetupHWMFeatures", 8), (std::vector<uint8_t>{1, 0, 1, 0, 1, 1, 0, 0}));
  // The CPU FAN's block: drive detected, Standard, the manual points.
  EXPECT_EQ(DataAfterName(store, "Zfan", 24), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 70, 70, 100, 100, 55,
                                                                    55, 60, 80, 40, 45, 30, 60, 0, 0, 0}));
  EXPECT_EQ(DataAfterName(store, "ZfanConfig", 5), (std::vector<uint8_t>{30, 50, 60, 70, 80}));
}

}  // namespace
