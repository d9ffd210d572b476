// Start-up of the driver on an in-process platform: the entry's steps over
// the reference board's firmware file, its failure paths, and the console
// notifications (consoles present before the entry, a display without a
// device path, later arrivals).
#include "engine/core/driver_start.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/setup_data_header.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/boot_logo_state_protocol.h"
#include "engine/post/post_message_area.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/start/testing/driver_start_test_support.h"
#include "gtest/gtest.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/hii_package_list.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

constexpr EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};

std::vector<uint8_t> ReadBuildFile(const char* relative) {
  std::ifstream f(std::string(VELK_BINARY_DIR) + "/" + relative, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}


// A second display adapter: a copy of the platform's Graphics Output on a
// handle of its own with an ACPI address device path.
struct ExtraDisplay {
  EFI_GRAPHICS_OUTPUT_PROTOCOL Gop;
  struct {
    ACPI_ADR_DEVICE_PATH Adr;
    EFI_DEVICE_PATH_PROTOCOL End;
  } Path;
  EFI_HANDLE Handle = nullptr;

  ExtraDisplay(emu::DriverTestPlatform& p, UINT32 adr)
      : Gop(*p.consoles().Gop()),
        Path{{{ACPI_DEVICE_PATH, ACPI_ADR_DP, {sizeof(ACPI_ADR_DEVICE_PATH), 0}}, adr},
             {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}}} {}
  EFI_STATUS Install(emu::DriverTestPlatform& p) {
    return p.bs()->InstallMultipleProtocolInterfaces(&Handle, GuidPtr(gEfiDevicePathProtocolGuid), &Path,
                                                     GuidPtr(gEfiGraphicsOutputProtocolGuid), &Gop, nullptr);
  }
};

class DriverStartTest : public testing::Test {
 protected:
  void SetUp() override { ResetDriverStartGlobals(); }

  // The platform with the reference board's volume published and the test
  // image pointing at the driver's file in it, as the loader leaves it.
  void LoadReferenceDriverFile(emu::DriverTestPlatform& p) {
    std::vector<uint8_t> fd = ReadBuildFile("boards/reference/reference.fd");
    ASSERT_FALSE(fd.empty()) << "reference.fd not built";
    ASSERT_TRUE(p.LoadDriverFile(fd, kDriverFile));
  }

  // The driver's strings as its image carries them.
  void InstallPackageList(emu::DriverTestPlatform& p) {
    Packages_ = ReadBuildFile("resources/velk_driver_code_strings.hii");
    ASSERT_FALSE(Packages_.empty());
    EFI_HANDLE image = p.image();
    ASSERT_EQ(p.bs()->InstallProtocolInterface(&image, GuidPtr(gEfiHiiPackageListProtocolGuid), EFI_NATIVE_INTERFACE,
                                               Packages_.data()),
              EFI_SUCCESS);
  }

  std::vector<uint8_t> Packages_;
};

TEST_F(DriverStartTest, EntryInstallsThreeProtocolsOnOneHandleAndBindsTheDatabase) {
  emu::DriverTestPlatform p;
  std::string lang = "en-US";
  ASSERT_EQ(p.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid,
                          EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                          std::vector<uint8_t>(lang.c_str(), lang.c_str() + lang.size() + 1)),
            EFI_SUCCESS);
  LoadReferenceDriverFile(p);
  InstallPackageList(p);
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);

  EXPECT_NE(EngineHiiHandle, nullptr);
  EXPECT_NE(gSetupPageTable, nullptr);
  EXPECT_GT(GetVariableCount(), 26u);
  ASSERT_NE(gPostManagerHandle, nullptr);
  VOID* iface = nullptr;
  ASSERT_EQ(p.bs()->HandleProtocol(gPostManagerHandle, GuidPtr(gPostManagerProtocolGuid), &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &gPostManager);
  EXPECT_EQ(p.bs()->HandleProtocol(gPostManagerHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), &iface), EFI_SUCCESS);
  EXPECT_EQ(p.bs()->HandleProtocol(gPostManagerHandle, GuidPtr(gBootLogoStateProtocolGuid), &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &gBootLogoState);
  EXPECT_EQ(gPostManager.GetPostState(), 1u);  // the consoles were there: the text POST screen is up
  // The POST screen fitted the geometry to the console; the protocol says so.
  EXPECT_EQ(gPostManager.TextRows, gTextRows);
  EXPECT_EQ(gPostManager.TextColumns, gTextColumns);
  EXPECT_EQ(gTextColumns, 80u) << "the platform's console has 80 columns";

  // The string ids of the screen defaults were set to 3, 4 and 22.
  ASSERT_NE(gSetupDatabase.ScreenDefaults, nullptr);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->TitleStringId, 3);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->SubtitleStringId, 4);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->ThirdLineStringId, 22);
  EXPECT_NE(gPostScreenState, nullptr);

  // The strings are the driver's own, in the platform language.
  CHAR16* disabled = HiiFetchString(EngineHiiHandle, 6, nullptr);
  ASSERT_NE(disabled, nullptr);
  EXPECT_EQ(std::u16string(disabled), u"Disabled");
  p.bs()->FreePool(disabled);
}

TEST_F(DriverStartTest, AnotherDriversFormBrowserIsReplaced) {
  emu::DriverTestPlatform p;
  LoadReferenceDriverFile(p);
  EFI_FORM_BROWSER2_PROTOCOL theirs = {};
  EFI_HANDLE theirHandle = nullptr;
  ASSERT_EQ(p.bs()->InstallProtocolInterface(&theirHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &theirs),
            EFI_SUCCESS);
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  VOID* found = nullptr;
  ASSERT_EQ(p.bs()->LocateProtocol(GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, &found), EFI_SUCCESS);
  EXPECT_NE(found, &theirs);
  EXPECT_NE(p.bs()->HandleProtocol(theirHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), &found), EFI_SUCCESS);
}

TEST_F(DriverStartTest, MissingOrDamagedDatabaseFailsTheStartAfterTearDown) {
  // A volume whose driver file has no setup database: the entry fails with
  // the load status, tears down (the console is cleared) and installs nothing.
  emu::DriverTestPlatform p;
  std::vector<uint8_t> fd = ReadBuildFile("boards/reference/reference.fd");
  ASSERT_FALSE(fd.empty());
  EFI_GUID other = kDriverFile;
  other.Data1 ^= 1;  // a file the volume does not have
  ASSERT_TRUE(p.LoadDriverFile(fd, other));
  p.st()->ConOut->OutputString(p.st()->ConOut, const_cast<CHAR16*>(u"before"));
  EFI_STATUS status = DriverEntry(p.image(), p.st());
  EXPECT_TRUE(EFI_ERROR(status));
  EXPECT_EQ(gPostManagerHandle, nullptr);
  EXPECT_EQ(p.consoles().ScreenText()[0], "");  // the tear-down ran and cleared the screen
  VOID* found = nullptr;
  EXPECT_EQ(p.bs()->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, &found), EFI_NOT_FOUND);
}

TEST_F(DriverStartTest, ConsolesPresentBeforeTheEntryAreHandledAtOnce) {
  emu::DriverTestPlatform p;
  LoadReferenceDriverFile(p);
  p.st()->ConsoleInHandle = nullptr;  // the entry makes the input handle the output handle
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x0F, 0x0Fu);
  EXPECT_EQ(gConsoleArrivalMask & 0x10, 0x10u);  // the platform's pointer driver is there too
  EXPECT_EQ(PostState, 1u);  // the power-on screen is up: the text POST screen
  EXPECT_NE(gHotKeyTimer, nullptr);  // the POST input started
  EXPECT_NE(gConsoleControl, nullptr);
  EXPECT_EQ(gGraphicsOutput, p.consoles().Gop());
  EXPECT_EQ(p.st()->ConsoleInHandle, p.st()->ConsoleOutHandle);
}

TEST_F(DriverStartTest, DisplayWithoutDevicePathDoesNotCountUntilOneWithArrives) {
  emu::DriverTestOptions opt;
  opt.GopDevicePath = false;
  emu::DriverTestPlatform p(opt);
  LoadReferenceDriverFile(p);
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x01, 0u);
  EXPECT_EQ(gConsoleControl, nullptr);  // the power-on screen is not set up
  EXPECT_EQ(gGraphicsOutput, nullptr);

  // A second display, with a device path, arrives later.
  ExtraDisplay second(p, 0x80010200);
  ASSERT_EQ(second.Install(p), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x01, 0x01u);
  EXPECT_NE(gConsoleControl, nullptr);
  EXPECT_EQ(PostState, 1u);
  EXPECT_EQ(gGraphicsOutput, &second.Gop);
  EXPECT_EQ(gConsoleNotifyRecords[0].Handle, second.Handle);
  PostState = 3;  // a second set-up would draw the text POST screen again

  // A later arrival of a protocol already seen changes only the record.
  ExtraDisplay third(p, 0x80010300);
  ASSERT_EQ(third.Install(p), EFI_SUCCESS);
  EXPECT_EQ(gConsoleNotifyRecords[0].Handle, third.Handle);
  EXPECT_EQ(PostState, 3u);
}

TEST_F(DriverStartTest, TextInputWithoutConInIsNotCountedUntilConInExists) {
  emu::DriverTestPlatform p;
  LoadReferenceDriverFile(p);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* conIn = p.st()->ConIn;
  p.st()->ConIn = nullptr;
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x04, 0u);
  EXPECT_EQ(gHotKeyTimer, nullptr);  // no ConIn, no hot keys yet

  // Another keyboard arrives once ConIn is set.
  p.st()->ConIn = conIn;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL keyboard = *conIn;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(p.bs()->InstallProtocolInterface(&handle, GuidPtr(gEfiSimpleTextInProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &keyboard),
            EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x04, 0x04u);
  EXPECT_NE(gHotKeyTimer, nullptr);
}

TEST_F(DriverStartTest, ArrivalsAfterSetupHasBegunAreIgnored) {
  emu::DriverTestOptions opt;
  opt.GopDevicePath = false;
  emu::DriverTestPlatform p(opt);
  LoadReferenceDriverFile(p);
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  PostState = 4;
  ExtraDisplay second(p, 0x80010200);
  ASSERT_EQ(second.Install(p), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x01, 0u);
  EXPECT_EQ(gConsoleControl, nullptr);
}

TEST_F(DriverStartTest, RequestSetupFromBootFlowFollowsByte660) {
  emu::DriverTestPlatform p;
  constexpr EFI_GUID kSetup = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
  EXPECT_EQ(RequestSetupFromBootFlow(), EFI_NOT_FOUND);  // no Setup variable
  EXPECT_EQ(PostState, 0u);
  std::vector<uint8_t> setup(673, 0);
  setup[660] = 1;
  ASSERT_EQ(p.SetVariable(u"Setup", kSetup, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, setup),
            EFI_SUCCESS);
  EnterSetupFlag = 0;
  EXPECT_EQ(RequestSetupFromBootFlow(), EFI_SUCCESS);
  EXPECT_EQ(EnterSetupFlag, 0);
  setup[660] = 0;
  ASSERT_EQ(p.SetVariable(u"Setup", kSetup, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, setup),
            EFI_SUCCESS);
  EXPECT_EQ(RequestSetupFromBootFlow(), EFI_SUCCESS);
  EXPECT_EQ(EnterSetupFlag, 1);
  EXPECT_EQ(PostState, 6u);
  EnterSetupFlag = 0;
}

}  // namespace
