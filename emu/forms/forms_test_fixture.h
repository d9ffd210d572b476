// The fixture of the form drivers' tests: a core on the virtual clock with
// variables in memory and the platform's HII, the board's three compiled
// package lists (built by boards/reference/forms) and helpers to call the
// drivers through the Config Routing protocol.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/forms/config_text.h"
#include "emu/forms/form_drivers.h"
#include "emu/hii/hii.h"
#include "emu/runtime/runtime.h"

namespace emu::forms::test {

// Gives each test its own emulated core, loads the compiled package lists into form drivers and
// lets the test reach them as a caller would. The constructor looks up Config Routing first and
// then creates the drivers over the loaded lists. Extract and Route go through that protocol,
// while Variable reads the variable services directly, so a test can compare what a driver reports
// with what is stored. The order of this array matters, because the driver helpers pick their file
// by index.
inline const char* const kListFiles[] = {"reference_setup_forms.hii", "reference_storage_security_forms.hii",
                                         "reference_network_device_forms.hii"};

inline std::string ListPath(const char* file) {
  return std::string(VELK_BINARY_DIR) + "/boards/reference/forms/" + file;
}

inline std::vector<FormPackageList> LoadBoardLists() {
  std::vector<std::string> paths;
  for (const char* f : kListFiles) paths.push_back(ListPath(f));
  std::vector<FormPackageList> lists;
  std::string error;
  // An ASSERT can't be used in a function that returns a value, so a failed load is recorded here
  // and the test carries on with whatever lists holds.
  EXPECT_TRUE(FormDrivers::LoadFiles(paths, &lists, &error)) << error;
  return lists;
}

constexpr EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID kStorageGuid = {0xA4C1D36E, 0x58B2, 0x4F07, {0x9B, 0x3E, 0x61, 0x0D, 0x7C, 0x2A, 0xE4, 0x95}};
constexpr EFI_GUID kNetworkGuid = {0x3E9B7F20, 0xC41A, 0x4D5E, {0x86, 0x2F, 0x0B, 0x94, 0xE1, 0x57, 0xA3, 0x6C}};

class FormsTest : public ::testing::Test {
 protected:
  FormsTest() : Core_(Clock_, Rec_), Runtime_(Core_, ""), Hii_(Core_) {
    EXPECT_EQ(Core_.BootServices()->LocateProtocol(GuidPtr(gEfiHiiConfigRoutingProtocolGuid), nullptr, (void**)&Cfg),
              EFI_SUCCESS);
    Drivers_ = std::make_unique<FormDrivers>(Core_, LoadBoardLists());
  }

  FormDriver* Driver(const char* file) {
    FormDriver* d = Drivers_->Find(file);
    EXPECT_NE(d, nullptr) << file;
    return d;
  }
  FormDriver* SetupDriver() { return Driver(kListFiles[0]); }
  FormDriver* Storage() { return Driver(kListFiles[1]); }
  FormDriver* Network() { return Driver(kListFiles[2]); }

  std::u16string Hdr(FormDriver* d, const EFI_GUID& g, const std::u16string& name) {
    return ConfigHdrText(g, name, d->DevicePath());
  }

  // ExtractConfig through the router; the results (empty on failure).
  EFI_STATUS Extract(const std::u16string& request, std::u16string* results, size_t* progress = nullptr) {
    EFI_STRING p = nullptr, r = nullptr;
    EFI_STATUS s = Cfg->ExtractConfig(Cfg, (EFI_STRING)request.c_str(), &p, &r);
    // Progress is counted in CHAR16 units from the start of the request, not in bytes; (size_t)-1
    // tells a null pointer apart from offset 0.
    if (progress) *progress = p ? (size_t)(p - (const CHAR16*)request.c_str()) : (size_t)-1;
    results->clear();
    if (r) {
      *results = (const char16_t*)r;
      // The result string is a pool allocation that the caller owns, so it is released once
      // copied.
      Core_.BootServices()->FreePool(r);
    }
    return s;
  }
  EFI_STATUS Route(const std::u16string& config, size_t* progress = nullptr) {
    EFI_STRING p = nullptr;
    EFI_STATUS s = Cfg->RouteConfig(Cfg, (EFI_STRING)config.c_str(), &p);
    if (progress) *progress = p ? (size_t)(p - (const CHAR16*)config.c_str()) : (size_t)-1;
    return s;
  }
  std::vector<uint8_t> Variable(const std::u16string& name, const EFI_GUID& g, EFI_STATUS* status = nullptr) {
    // A variable larger than 4096 bytes makes GetVariable fail, and the result is then empty; pass
    // status to tell that from a missing variable.
    std::vector<uint8_t> data(4096);
    UINTN size = data.size();
    EFI_STATUS s = Core_.RuntimeServices()->GetVariable((CHAR16*)name.c_str(), (EFI_GUID*)&g, nullptr, &size,
                                                        data.data());
    if (status) *status = s;
    data.resize(EFI_ERROR(s) ? 0 : size);
    return data;
  }

  // The order of these members matters: Core_ is built from Clock_ and Rec_, and the drivers,
  // declared last, are destroyed before the core they use.
  Clock Clock_{ClockMode::Virtual};
  Recorder Rec_;
  Core Core_;
  Runtime Runtime_;
  Hii Hii_;
  EFI_HII_CONFIG_ROUTING_PROTOCOL* Cfg = nullptr;
  std::unique_ptr<FormDrivers> Drivers_;
};

}  // namespace emu::forms::test
