// Tests of the simulated loaders and shell as a boot manager starts them:
// loaded from a drive's file system by device path, they record what
// started them with which load options, and end the boot their way.
#include "emu/devices/simulated_boot_images.h"

#include <cstring>

#include "emu/core/bds_protocols.h"
#include "emu/core/device_path_util.h"
#include "emu/devices/boot_devices.h"
#include "emu/devices/devices_test_support.h"
#include "uefi/protocol/loaded_image.h"

namespace emu {
namespace {

using devices_test::DeviceTest;

// The path with a file-path node before its end node.
std::vector<uint8_t> WithFile(std::vector<uint8_t> path, const std::u16string& file) {
  // Assumes the path closes with a 4-byte end node, which is cut off here and put back by
  // AppendDevicePathEnd; a path without one would lose its last four bytes of real data.
  path.resize(path.size() - 4);
  // The node length covers the 4-byte header and the UTF-16 text with its NUL.
  // "\EFI\BOOT\BOOTX64.EFI" has 21 characters, so 4 + 22 * 2 = 48, stored low byte first as 0x30,
  // 0x00.
  size_t length = 4 + (file.size() + 1) * 2;
  path.push_back(MEDIA_DEVICE_PATH);
  path.push_back(MEDIA_FILEPATH_DP);
  path.push_back((uint8_t)length);
  path.push_back((uint8_t)(length >> 8));
  // c_str() guarantees the NUL after the text, so copying size() + 1 characters stays inside the
  // string's buffer.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(file.c_str());
  path.insert(path.end(), p, p + (file.size() + 1) * 2);
  AppendDevicePathEnd(&path);
  return path;
}

// Fixture that puts an NVMe and a USB drive over host directories below Dir. Devices stays null
// until SetUpDrives runs, so a test must call that before it uses Find; the shell tests load from
// memory and do without drives.
class BootImagesTest : public DeviceTest {
 protected:
  void SetUpDrives() {
    std::vector<DriveConfig> drives(2);
    drives[0].Kind = DriveKind::Nvme;
    drives[0].HostDir = Dir + "/nvme";
    drives[1].Kind = DriveKind::Usb;
    drives[1].HostDir = Dir + "/usb";
    Devices = std::make_unique<BootDevices>(TheCore, drives, "");
  }
  // Loads and starts the image at the path inside a boot; returns how the boot ended.
  BootEnd Boot(std::vector<uint8_t> path, const std::u16string& options, EFI_STATUS* loadStatus) {
    // The loaders leave this lambda through EndBoot, which unwinds nothing, so it holds only raw
    // pointers. The path and the options live in frames outside RunBoot and are released normally.
    return TheCore.RunBoot([&] {
      EFI_HANDLE image = nullptr;
      *loadStatus = Bs->LoadImage(TRUE, TheCore.PlatformImageHandle(),
                                  reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data()), nullptr, 0, &image);
      // A failed load just leaves the lambda; the caller tells this case from a started image by
      // *loadStatus.
      if (*loadStatus != EFI_SUCCESS) return;
      EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
      Bs->HandleProtocol(image, GuidPtr(gEfiLoadedImageProtocolGuid), (VOID**)&loaded);
      // The image borrows the caller's string, which must outlive the boot. The size counts bytes
      // including the NUL: 21 characters of "root=/dev/velk0 quiet" give 44.
      loaded->LoadOptions = const_cast<char16_t*>(options.c_str());
      loaded->LoadOptionsSize = (UINT32)((options.size() + 1) * 2);
      Bs->StartImage(image, nullptr, nullptr);
    });
  }
  std::unique_ptr<BootDevices> Devices;
};

TEST_F(BootImagesTest, LoadersRecordTheirStartAndEndTheBoot) {
  RegisterBootImages(TheCore, {});
  SetUpDrives();
  struct Case {
    std::vector<uint8_t> Path;
    const char* Loader;
    const char* PathText;
  } cases[] = {
      {WithFile(Devices->Find(DriveKind::Nvme)->PartitionPath, u"\\EFI\\velkos\\velkosx64.efi"), "os-loader",
       "/HD(1,GPT,5E1A7C21-3B94-4C6E-9D02-61A40E8B1101,0x800,0x1F000)/\\EFI\\velkos\\velkosx64.efi"},
      {WithFile(Devices->Find(DriveKind::Usb)->DiskPath, u"\\EFI\\BOOT\\BOOTX64.EFI"), "usb-loader",
       "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/\\EFI\\BOOT\\BOOTX64.EFI"},
  };
  for (const Case& c : cases) {
    // The recorder keeps the lines of earlier cases, so each pass checks for exactly one more line
    // than before.
    size_t before = Rec.LinesOf("os_loader_started").size();
    EFI_STATUS load = EFI_NOT_STARTED;
    BootEnd end = Boot(c.Path, u"root=/dev/velk0 quiet", &load);
    ASSERT_EQ(load, EFI_SUCCESS) << c.Loader;
    EXPECT_EQ(end.Reason, BootEndReason::OsBoot);
    std::vector<std::string> lines = Rec.LinesOf("os_loader_started");
    ASSERT_EQ(lines.size(), before + 1);
    const std::string& line = lines.back();
    EXPECT_NE(line.find(std::string("\"loader\":\"") + c.Loader + "\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"load_options\":\"root=/dev/velk0 quiet\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"boot_current\":\"\""), std::string::npos) << "no boot option runs: " << line;
    // Quote gives the path the form it has in the record; the cut drops the surrounding quotes. An
    // expected text that starts in mid-path, as the NVMe one does at "/HD(", then still matches as
    // a substring.
    std::string path = RecordField::Quote(c.PathText);
    EXPECT_NE(line.find(path.substr(1, path.size() - 2)), std::string::npos) << line;
  }
  std::vector<std::string> ends = Rec.LinesOf("boot_end");
  ASSERT_FALSE(ends.empty());
  EXPECT_NE(ends.back().find("\"reason\":\"os_boot\""), std::string::npos);
}

VOID* gShellSeen = nullptr;
// Marks the arrival by pointing the variable at itself, a value that is not null and needs no
// other object.
VOID EFIAPI OnShell(EFI_EVENT, VOID*) { gShellSeen = &gShellSeen; }

TEST_F(BootImagesTest, ShellInstallsTheShellProtocolAndEndsTheBoot) {
  RegisterBootImages(TheCore, {});
  EFI_EVENT watch = nullptr;
  VOID* registration = nullptr;
  // The watch has to be in place before the boot, because the shell installs its protocol and ends
  // the boot within the one StartImage call.
  ASSERT_EQ(Bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnShell, nullptr, &watch), EFI_SUCCESS);
  ASSERT_EQ(Bs->RegisterProtocolNotify(GuidPtr(gEfiShellProtocolGuid), watch, &registration), EFI_SUCCESS);
  std::vector<uint8_t> bytes = SimulatedImageFile(kShellImage);
  gShellSeen = nullptr;
  BootEnd end = TheCore.RunBoot([&] {
    EFI_HANDLE image = nullptr;
    // With a null device path the image comes from the buffer alone, so no drives are needed. A
    // failed assertion here leaves only the lambda, and the checks after RunBoot still run.
    ASSERT_EQ(Bs->LoadImage(FALSE, TheCore.PlatformImageHandle(), nullptr, bytes.data(), bytes.size(), &image),
              EFI_SUCCESS);
    Bs->StartImage(image, nullptr, nullptr);
  });
  EXPECT_EQ(end.Reason, BootEndReason::Shell);
  EXPECT_EQ(gShellSeen, &gShellSeen) << "the shell protocol arrived";
  EXPECT_EQ(Rec.LinesOf("shell_started").size(), 1u);
  Bs->CloseEvent(watch);
}

TEST_F(BootImagesTest, WhileAScriptRunsTheShellWaitsForItsStop) {
  RegisterBootImages(TheCore, BootImageOptions{true});
  std::vector<uint8_t> bytes = SimulatedImageFile(kShellImage);
  BootEnd end = TheCore.RunBoot([&] {
    // Scheduled before the shell starts, since StartImage does not come back while the shell waits
    // on an event that nobody signals. The stop falls due 5 s (5000000000 ns) later on the
    // emulated clock.
    TheCore.ScheduleHost(TheCore.GetClock().NowNs() + 5000000000ull, [this] {
      TheCore.EndBoot(BootEnd{BootEndReason::ScriptStop, EfiResetCold, ""});
    });
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(Bs->LoadImage(FALSE, TheCore.PlatformImageHandle(), nullptr, bytes.data(), bytes.size(), &image),
              EFI_SUCCESS);
    Bs->StartImage(image, nullptr, nullptr);
  });
  // A shell that did not wait would have ended the boot itself, with the reason Shell.
  EXPECT_EQ(end.Reason, BootEndReason::ScriptStop);
  EXPECT_GE(TheCore.GetClock().NowNs(), 5000000000ull) << "the shell kept the machine until the script's stop";
  EXPECT_EQ(Rec.LinesOf("shell_started").size(), 1u);
}

TEST_F(BootImagesTest, DefaultContentIsMadeOnlyForAMissingDirectory) {
  // Written before SetUpDrives so that the NVMe directory already exists when BootDevices is
  // built, while the USB directory is still missing.
  WriteFile("nvme/mine.txt", "kept");
  SetUpDrives();
  EXPECT_FALSE(std::filesystem::exists(Dir + "/nvme/EFI")) << "an existing directory is left alone";
  EXPECT_TRUE(std::filesystem::exists(Dir + "/usb/EFI/BOOT/BOOTX64.EFI"));
  // Starts as success, so the EFI_NOT_FOUND expected below can only come from LoadImage.
  EFI_STATUS load = EFI_SUCCESS;
  Boot(WithFile(Devices->Find(DriveKind::Nvme)->PartitionPath, u"\\EFI\\BOOT\\BOOTX64.EFI"), u"", &load);
  EXPECT_EQ(load, EFI_NOT_FOUND);
}

}  // namespace
}  // namespace emu
