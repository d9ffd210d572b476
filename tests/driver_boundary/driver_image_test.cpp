// Loads the driver image the way the platform does (dlopen, then a call to
// the address in its ELF header with the EFIAPI convention) and checks that
// the entry refuses to run without a system table. What the entry does on a
// working platform is the start-up tests' business (engine/core, tests/e2e).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <string>

#include "tests/driver_boundary/elf_image.h"
#include "uefi/system_table.h"

namespace {

std::u16string gConsoleText;

EFI_STATUS EFIAPI RecordString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, CHAR16* text) {
  for (; *text != 0; ++text) gConsoleText.push_back(*text);
  return EFI_SUCCESS;
}

class DriverImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(boundary::ReadElfImage(VELK_DRIVER_IMAGE, &Elf, &error)) << error;
    // Kept loaded (with the libraries it brings) when the test closes it:
    // unloading a drawing library loses its static caches to the leak checker.
    Handle = dlopen(VELK_DRIVER_IMAGE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(Handle, nullptr) << dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(Handle, RTLD_DI_LINKMAP, &map), 0) << dlerror();
    Entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(map->l_addr + Elf.Entry);
    ConOut.OutputString = RecordString;
    St.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
    St.BootServices = &Bs;
    St.RuntimeServices = &Rs;
    gConsoleText.clear();
  }
  void TearDown() override {
    if (Handle != nullptr) dlclose(Handle);
  }

  boundary::ElfImage Elf;
  void* Handle = nullptr;
  EFI_IMAGE_ENTRY_POINT Entry = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL ConOut{};
  EFI_BOOT_SERVICES Bs{};
  EFI_RUNTIME_SERVICES Rs{};
  EFI_SYSTEM_TABLE St{};
};

TEST_F(DriverImageTest, HeaderEntryIsTheExportedEntryPoint) {
  void* symbol = dlsym(Handle, "_ModuleEntryPoint");
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(Entry), symbol);
}

TEST_F(DriverImageTest, EntryRefusesAMissingSystemTable) {
  int handle = 0;
  EXPECT_EQ(Entry(&handle, nullptr), EFI_INVALID_PARAMETER);
  St.BootServices = nullptr;
  St.ConOut = &ConOut;
  EXPECT_EQ(Entry(&handle, &St), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(gConsoleText.empty());
}

}  // namespace
