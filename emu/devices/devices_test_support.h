// Shared pieces of the devices' tests: a Core on the virtual clock and a
// scratch directory of the test's own, removed afterwards, with a helper
// that writes files into it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "emu/core/core.h"

namespace emu {
namespace devices_test {

class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() : Clk(ClockMode::Virtual), TheCore(Clk, Rec) {
    Dir = std::string(::testing::TempDir()) + "velk-devices-" + std::to_string(getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    Bs = TheCore.BootServices();
  }
  ~DeviceTest() override { std::filesystem::remove_all(Dir); }

  // Writes `text` to Dir/relative, creating the folders on the way.
  void WriteFile(const std::string& relative, const std::string& text) {
    std::filesystem::path p = std::filesystem::path(Dir) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  Clock Clk;
  Recorder Rec;
  Core TheCore;
  EFI_BOOT_SERVICES* Bs = nullptr;
  std::string Dir;
};

}  // namespace devices_test
}  // namespace emu
