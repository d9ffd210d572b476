// Test support of the setup layer: a fixture with a fresh in-process
// platform (the pool, variables, HII and headless consoles the setup code
// reaches through the driver's globals).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "emu/testing/driver_test_platform.h"

namespace setuptest {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Platform = std::make_unique<emu::DriverTestPlatform>(); }
  void TearDown() override { Platform.reset(); }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
};

}  // namespace setuptest
