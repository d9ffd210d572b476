// Test fixture of the forms code: a fresh in-process platform, setup
// databases built from description text with the setup-database builder
// and bound with the engine's own loader, and the engine globals the forms
// code reads reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/forms/testing/setup_session_reset.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/default_images.h"
#include "engine/forms/pending_engine_links.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/variable_cache.h"
#include "hosttools/setupdb/database_writer.h"
#include "hosttools/setupdb/description_parser.h"

namespace formstest {

using Bytes = std::vector<uint8_t>;

constexpr EFI_GUID kTestGuid = {0x3C1F5A20, 0x7B44, 0x4D0E, {0x9A, 0x61, 0x2E, 0x88, 0x10, 0x47, 0xC5, 0x3B}};
constexpr const char* kTestGuidText = "3C1F5A20-7B44-4D0E-9A61-2E881047C53B";
constexpr EFI_GUID kGlobalGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

// The database bytes (subtype GUID first) of a description.
inline Bytes BuildDatabase(const std::string& description) {
  setupdb::Description d;
  std::string error;
  EXPECT_TRUE(setupdb::ParseDescription(description, &d, &error)) << error;
  Bytes out;
  EXPECT_TRUE(setupdb::WriteDatabase(d, {}, &out, &error)) << error;
  return out;
}

// Description lines of variables 0..count-1 named Var<i> under kTestGuid,
// each `size` bytes, NV+BS; a line of `overrides` whose index matches
// replaces the generated one.
inline std::string VariableLines(size_t count, size_t size, const std::vector<std::pair<size_t, std::string>>& overrides = {}) {
  std::string text;
  for (size_t i = 0; i < count; i++) {
    std::string line = "variable " + std::to_string(i) + " name=Var" + std::to_string(i) + " guid=" + kTestGuidText +
                       " size=" + std::to_string(size) + " attributes=nv|bs\n";
    for (const auto& o : overrides) {
      if (o.first == i) line = "variable " + std::to_string(i) + " " + o.second + "\n";
    }
    text += line;
  }
  return text;
}

inline std::string Description(const std::string& variables, const std::string& pages = "page 0 class=0\n") {
  return "database root-formset=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
         "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n" +
         variables + pages;
}

// Little-endian u16 values, as BootOrder and the other orders hold them.
inline Bytes U16s(std::initializer_list<uint16_t> values) {
  Bytes b;
  for (uint16_t v : values) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
  }
  return b;
}

inline std::u16string VarName(size_t i) {
  std::string n = "Var" + std::to_string(i);
  return std::u16string(n.begin(), n.end());
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform_ = std::make_unique<emu::DriverTestPlatform>();
    ResetGlobals();
  }
  void TearDown() override {
    FreeVariableCaches();
    FreePoolAndClear(&gStoredLanguageCopy);
    gStoredLanguageCopySize = 0;
    SetupDataFree();
    SetupTablesFree();
    ResetGlobals();
    Platform_.reset();
  }
  static void ResetGlobals() {
    PostState = 0;
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
    gBootOptions = gDriverOptions = nullptr;
    gBootOptionCount = gDriverOptionCount = 0;
    gNextFreeBootOptionNumber = gNextFreeDriverOptionNumber = 0xFFFF;
    gSetupDynamicUpdate = FALSE;
    ForgetSetupSessionState();
    gFatalSetupErrorCount = 0;
    gResetOnExit = gChangesSaved = gValuesChanged = gInDriverCallback = gCallbacksRunning = FALSE;
  }

  // Loads database bytes as the driver entry would after finding the
  // section, and binds the tables.
  EFI_STATUS Load(const Bytes& db) {
    UINT8* copy = static_cast<UINT8*>(PoolAlloc(db.size()));
    if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
    memcpy(copy, db.data(), db.size());
    EFI_STATUS st = SetupDataLoadFromBuffer(copy, db.size());
    if (EFI_ERROR(st)) return st;
    VOID* state = SetupDataBindTables();
    EXPECT_NE(state, nullptr);
    PoolFree(state);
    return EFI_SUCCESS;
  }
  EFI_STATUS LoadDescription(const std::string& description) { return Load(BuildDatabase(description)); }

  void SetVar(const std::u16string& name, const EFI_GUID& guid, const Bytes& value,
              UINT32 attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS) {
    ASSERT_EQ(Platform_->SetVariable(name, guid, attributes, value), EFI_SUCCESS);
  }
  bool GetVar(const std::u16string& name, const EFI_GUID& guid, Bytes* value) {
    return Platform_->GetVariable(name, guid, value);
  }
  static Bytes Cached(UINTN index) {
    if (gCurrentValues == nullptr || index >= gCurrentValueCount) return {};
    const VARIABLE_CACHE_ENTRY& e = gCurrentValues[index];
    if (e.Image == nullptr) return {};
    const uint8_t* p = static_cast<const uint8_t*>(e.Image);
    return Bytes(p, p + e.Size);
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform_;
};

}  // namespace formstest
