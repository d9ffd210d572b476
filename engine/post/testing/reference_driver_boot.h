// The driver started on the in-process platform from the reference board's
// firmware file, over an NVRAM seeded with the board's seed (plus the
// test's variables), and the graphical setup's start hook run: the setup
// extension is installed and the CSM flags taken, as when setup opens.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/driver_start.h"
#include "engine/core/engine_hooks.h"
#include "engine/start/testing/driver_start_test_support.h"
#include "gtest/gtest.h"
#include "uefi/protocol/hii_package_list.h"

namespace refboot {

constexpr EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct SeedVariable {
  std::u16string Name;
  EFI_GUID Guid;
  UINT32 Attributes;
  std::vector<uint8_t> Data;  // empty: the board seed's variable is deleted
};

class ReferenceDriverBoot {
 public:
  // Before starts runs after the seed, before the driver's entry (a test
  // installs its platform protocols there).
  explicit ReferenceDriverBoot(const std::vector<SeedVariable>& seed = {}, bool guiStart = true) {
    ResetDriverStartGlobals();
    EXPECT_TRUE(P.runtime().SeedFromFile(std::string(VELK_SOURCE_DIR) + "/boards/reference/nvram_seed.txt"));
    for (const SeedVariable& v : seed) P.SetVariable(v.Name, v.Guid, v.Data.empty() ? 0 : v.Attributes, v.Data);
    EXPECT_TRUE(P.LoadDriverFile(ReadFile(std::string(VELK_BINARY_DIR) + "/boards/reference/reference.fd"),
                                 kDriverFile));
    Packages_ = ReadFile(std::string(VELK_BINARY_DIR) + "/resources/velk_driver_code_strings.hii");
    EFI_HANDLE image = P.image();
    P.bs()->InstallProtocolInterface(&image, GuidPtr(gEfiHiiPackageListProtocolGuid), EFI_NATIVE_INTERFACE,
                                     Packages_.data());
    Started = DriverEntry(P.image(), P.st()) == EFI_SUCCESS;
    EXPECT_TRUE(Started);
    if (Started && guiStart) CallHook(ENGINE_HOOK_SETUP_GUI_START, nullptr);
  }
  ~ReferenceDriverBoot() {
    if (Started) DriverTearDown(EFI_SUCCESS);
    // The tear-down keeps the setup database and the default caches (the
    // driver keeps them for its life); they and every other global that
    // points into this platform's pool go with it, the display included.
    ReleaseDriverStartGlobals();
  }
  ReferenceDriverBoot(const ReferenceDriverBoot&) = delete;
  ReferenceDriverBoot& operator=(const ReferenceDriverBoot&) = delete;

  emu::DriverTestPlatform P;
  bool Started = false;

 private:
  std::vector<uint8_t> Packages_;
};

}  // namespace refboot
