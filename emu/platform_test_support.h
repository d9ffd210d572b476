// Shared pieces of the platform's tests: a scratch directory of the test's
// own and a configuration of the reference board on the virtual clock,
// headless, with its NVRAM in that directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "emu/platform.h"

namespace emu {
namespace platform_test {

inline std::string Scratch(const char* name) {
  std::string dir = std::string(testing::TempDir()) + "velk-platform-" + name + "-" + std::to_string(getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
  return dir;
}

inline PlatformConfig TestConfig(const std::string& dir) {
  PlatformConfig cfg;
  std::string error;
  EXPECT_TRUE(LoadBoardDescription(VELK_BINARY_DIR "/boards/reference/board.conf", &cfg.BoardDesc, &error)) << error;
  cfg.NvramPath = dir + "/nvram.vars";
  cfg.ClockKind = ClockMode::Virtual;
  cfg.Display = DisplayKind::Headless;
  cfg.OutputDir = dir;
  cfg.ExitScreenshot.clear();
  cfg.MaxBoots = 4;
  return cfg;
}

}  // namespace platform_test
}  // namespace emu
