// Test support of the setup layer: a fixture with a fresh in-process
// platform (the pool, variables, HII and headless consoles the setup code
// reaches through the driver's globals), and English as the engine's only
// language.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/engine_language_list.h"

namespace setuptest {

// The engine's language list: English alone, in Entry.
inline void UseEnglishOnly(LANGUAGE_ENTRY* Entry) {
  Entry->AsciiCode = const_cast<CHAR8*>("en-US");
  Entry->WideCode = const_cast<CHAR16*>(u"en-US");
  EngineLanguageList = Entry;
  EngineLanguageCount = 1;
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { Platform = std::make_unique<emu::DriverTestPlatform>(); }
  void TearDown() override { Platform.reset(); }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
};

}  // namespace setuptest
