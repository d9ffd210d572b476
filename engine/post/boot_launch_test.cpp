// The boot launch on the test platform: options by number and devices by
// index with "BootCurrent" around them, the removable-media fallback, the
// short-form hard-drive path, the screens after an image returns, the shell
// watch, the firmware-file and file-system launchers, images refused for
// security, and the TPL around the launch.
#include "engine/post/boot_launch.h"

#include "engine/boot/boot_options.h"
#include "engine/boot/hard_drive_path.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/testing/message_box_override_test_support.h"
#include "engine/post/testing/launch_test_fixture.h"
#include "uefi/pi/firmware_section.h"
#include "uefi/protocol/driver_health.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

using launchtest::Bytes;
using launchtest::Cat;
using launchtest::EndNode;
using launchtest::FileNode;
using launchtest::HardDriveNode;
using launchtest::PciNode;
using launchtest::SimulatedImage;

// Launches simulated images from emulated disks, firmware volumes and a legacy BIOS, and checks
// what each image saw and what the launch left behind. A test registers an image by name with
// AddImage, puts a file carrying that name on a disk, and launches it by option number, device
// index, file name or device path. The Runs records hold what was true while the image ran, such
// as "BootCurrent", PostState and the TPL; the checks after the call cover the state once it
// returned. Launches by number or index need the option records in place first, from
// EnumerateLoadOptions or UseBootRecords.
class BootLaunchTest : public launchtest::LaunchTest {};

// Follows one successful launch by number from start to end: state seen inside the image first,
// then the state left afterwards.
TEST_F(BootLaunchTest, AnOptionRunsWithBootCurrentItsOptionsAndTheBootState) {
  AddImage("app", EFI_SUCCESS);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(1), EndNode()}), false);
  disk.Fs.Add("\\EFI\\app.efi", SimulatedImage("app"));
  AddBootOption(0x0005, Cat({PciNode(1), FileNode(u"\\EFI\\app.efi"), EndNode()}), {0xAA, 0xBB, 0xCC});
  emu::LegacyBiosDevice& bios = InstallLegacyBios({{emu::LegacyBbsDeviceConfig{}}});
  // Priority 5 is a marker. Preparing the priorities overwrites it with BBS_UNPRIORITIZED_ENTRY,
  // which the check below looks for.
  bios.Table()[9].BootPriority = 5;
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(LaunchBootOption(0x0005, nullptr, 0), EFI_SUCCESS);
  ASSERT_EQ(RunsOf("app"), 1);
  EXPECT_TRUE(Runs["app"].BootCurrentPresent);
  EXPECT_EQ(Runs["app"].BootCurrent, 0x0005);
  // PostState is 7 while the image runs and 3 once the launch has returned.
  EXPECT_EQ(Runs["app"].PostStateSeen, 7u);
  EXPECT_EQ(Runs["app"].LoadOptions, Bytes({0xAA, 0xBB, 0xCC}));
  // The variable existed during the run, so its absence now shows that the launch removed it.
  EXPECT_FALSE(BootCurrentExists());
  EXPECT_EQ(PostState, 3u);
  EXPECT_NE(gLastStartedImage, nullptr);
  EXPECT_EQ(UINT16(bios.Table()[9].BootPriority), BBS_UNPRIORITIZED_ENTRY) << "the BBS priorities were prepared";
  EXPECT_EQ(disk.BlockReads, 0);  // no fallback
  EXPECT_EQ(gBootLogoTable->Status, 0);  // success: the logo is no longer shown
  EXPECT_EQ(LaunchBootOption(0x0006, nullptr, 0), EFI_NOT_FOUND);
}

// The option's path ends at the device and names no file, which is the case where the launch looks
// for the default file itself.
TEST_F(BootLaunchTest, AWholeRemovableDiskFallsBackToTheDefaultFile) {
  AddImage("removable", EFI_SUCCESS);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(2), EndNode()}), false);
  disk.Fs.Add("\\EFI\\BOOT\\BOOTX64.EFI", SimulatedImage("removable"));
  AddBootOption(0x0001, Cat({PciNode(2), EndNode()}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(LaunchBootOption(0x0001, nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("removable"), 1);
  EXPECT_EQ(disk.BlockReads, 1);  // block 0 read once before the default file
}

TEST_F(BootLaunchTest, TheFallbackNeedsAFileSystemForTheWholePath) {
  AddImage("removable", EFI_SUCCESS);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(2), EndNode()}), false);
  disk.Fs.Add("\\EFI\\BOOT\\BOOTX64.EFI", SimulatedImage("removable"));
  // The path names a file the disk does not have: no fallback.
  Bytes path = Cat({PciNode(2), FileNode(u"\\EFI\\gone.efi"), EndNode()});
  // The default file is on this disk, but the path goes on to a missing file, so no file system
  // matches the whole path. The load error comes back, and zero block reads show that the fallback
  // was not begun.
  EXPECT_EQ(LaunchDevicePath(launchtest::LaunchTest::DevPath(path), nullptr, 0, TRUE), EFI_NOT_FOUND);
  EXPECT_EQ(RunsOf("removable"), 0);
  EXPECT_EQ(disk.BlockReads, 0);
  EXPECT_EQ(PostState, 3u);
}

// A driver that reports the disk as needing a repair; the repair puts the
// image file on the disk.
struct RepairingDriver {
  // Has to stay the first member: From casts the protocol pointer straight back to the driver.
  EFI_DRIVER_HEALTH_PROTOCOL Protocol;
  launchtest::Disk* Target;
  EFI_DRIVER_HEALTH_STATUS State;
  int Repairs;
  static RepairingDriver* From(EFI_DRIVER_HEALTH_PROTOCOL* This) { return reinterpret_cast<RepairingDriver*>(This); }
  static EFI_STATUS EFIAPI Status(EFI_DRIVER_HEALTH_PROTOCOL* This, EFI_HANDLE Controller, EFI_HANDLE Child,
                                  EFI_DRIVER_HEALTH_STATUS* State, EFI_DRIVER_HEALTH_HII_MESSAGE** Messages,
                                  EFI_HII_HANDLE* Form) {
    // Reports health only for the disk's own handle and not for a child, so other controllers
    // count as not managed by this driver.
    if (Controller != From(This)->Target->Fs.Handle() || Child != nullptr) return EFI_UNSUPPORTED;
    // Both outputs are optional for the caller, so each is checked before it is written.
    if (Messages != nullptr) *Messages = nullptr;
    if (Form != nullptr) *Form = nullptr;
    *State = From(This)->State;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Repair(EFI_DRIVER_HEALTH_PROTOCOL* This, EFI_HANDLE, EFI_HANDLE,
                                  EFI_DRIVER_HEALTH_REPAIR_NOTIFY) {
    RepairingDriver* self = From(This);
    self->Repairs++;
    // The file reaches the disk only through this call, so a launch that succeeds must have loaded
    // again after the repair.
    self->Target->Fs.Add("\\EFI\\app.efi", SimulatedImage("app"));
    // From now on Status reports a healthy device, which keeps a later launch from repairing
    // again.
    self->State = EfiDriverHealthStatusHealthy;
    return EFI_SUCCESS;
  }
};

TEST_F(BootLaunchTest, ARepairedDeviceIsLoadedOnceMore) {
  AddImage("app", EFI_SUCCESS);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(3), EndNode()}), false);
  RepairingDriver driver = {{&RepairingDriver::Status, &RepairingDriver::Repair}, &disk,
                            EfiDriverHealthStatusRepairRequired, 0};
  EFI_HANDLE device = disk.Fs.Handle();
  EFI_HANDLE agent = nullptr;
  // The browser interface is just a byte: the protocol can be located, but there is nothing behind
  // it to call.
  UINT8 browser = 0;
  ASSERT_EQ(P().bs()->InstallProtocolInterface(&device, GuidPtr(gEfiDriverHealthProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &driver.Protocol),
            EFI_SUCCESS);
  ASSERT_EQ(P().bs()->InstallProtocolInterface(&agent, GuidPtr(gEfiFormBrowser2ProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &browser),
            EFI_SUCCESS);
  VOID* opened = nullptr;
  // Opening the disk's device path BY_DRIVER records the agent as a driver that manages this
  // device.
  ASSERT_EQ(P().bs()->OpenProtocol(device, GuidPtr(gEfiDevicePathProtocolGuid), &opened, agent, device,
                                 EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_SUCCESS);
  Bytes path = Cat({PciNode(3), FileNode(u"\\EFI\\app.efi"), EndNode()});
  EXPECT_EQ(LaunchDevicePath(launchtest::LaunchTest::DevPath(path), nullptr, 0, FALSE), EFI_SUCCESS);
  EXPECT_EQ(driver.Repairs, 1);
  EXPECT_EQ(RunsOf("app"), 1);
  // Healthy now: a second launch loads at once.
  EXPECT_EQ(LaunchDevicePath(launchtest::LaunchTest::DevPath(path), nullptr, 0, FALSE), EFI_SUCCESS);
  // Still 1: the second launch found the file at its first load.
  EXPECT_EQ(driver.Repairs, 1);
  // The driver and the browser byte live on this stack frame, so their protocols leave the handle
  // database before the test ends.
  P().bs()->CloseProtocol(device, GuidPtr(gEfiDevicePathProtocolGuid), agent, device);
  P().bs()->UninstallProtocolInterface(device, GuidPtr(gEfiDriverHealthProtocolGuid), &driver.Protocol);
  P().bs()->UninstallProtocolInterface(agent, GuidPtr(gEfiFormBrowser2ProtocolGuid), &browser);
}

// Two of the three partitions agree with the short path in one property only, so matching by
// number alone or by signature alone would start the wrong loader.
TEST_F(BootLaunchTest, AShortFormHardDrivePathIsExpandedToItsPartition) {
  AddImage("right", EFI_SUCCESS);
  AddImage("wrong", EFI_SUCCESS);
  Bytes disk = PciNode(4);
  // Same number, other signature; same signature, other number; the match.
  launchtest::Disk& other = AddDisk(Cat({disk, HardDriveNode(2, 0x40), EndNode()}), true);
  launchtest::Disk& number = AddDisk(Cat({disk, HardDriveNode(3, 0x10), EndNode()}), true);
  launchtest::Disk& match = AddDisk(Cat({disk, HardDriveNode(2, 0x10), EndNode()}), true);
  other.Fs.Add("\\EFI\\os\\loader.efi", SimulatedImage("wrong"));
  number.Fs.Add("\\EFI\\os\\loader.efi", SimulatedImage("wrong"));
  match.Fs.Add("\\EFI\\os\\loader.efi", SimulatedImage("right"));
  // The path begins at the hard-drive node, without the PCI node that says which disk it is on.
  Bytes shortForm = Cat({HardDriveNode(2, 0x10), FileNode(u"\\EFI\\os\\loader.efi"), EndNode()});

  EFI_DEVICE_PATH_PROTOCOL* expanded = ExpandHardDriveDevicePath(DevPath(shortForm));
  ASSERT_NE(expanded, nullptr);
  // Expansion puts the matching partition's full path in front and keeps the file node that
  // followed the short form.
  Bytes want = Cat({disk, HardDriveNode(2, 0x10), FileNode(u"\\EFI\\os\\loader.efi"), EndNode()});
  EXPECT_EQ(Bytes((uint8_t*)expanded, (uint8_t*)expanded + want.size()), want);
  // The expanded path is a new buffer that the caller frees.
  PoolFree(expanded);

  EXPECT_EQ(LaunchDevicePath(DevPath(shortForm), nullptr, 0, TRUE), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("right"), 1);
  EXPECT_EQ(RunsOf("wrong"), 0);
}

// The only partition has number 2 but signature 0x40, while the path asks for 0x10, so expansion
// gives null and the launch reports EFI_NOT_FOUND.
TEST_F(BootLaunchTest, AShortFormPathWithoutItsPartitionFailsAndTriesTheDefault) {
  launchtest::Disk& disk = AddDisk(Cat({PciNode(4), HardDriveNode(2, 0x40), EndNode()}), true);
  disk.Fs.Add("\\EFI\\os\\loader.efi", SimulatedImage("never"));
  Bytes shortForm = Cat({HardDriveNode(2, 0x10), FileNode(u"\\EFI\\os\\loader.efi"), EndNode()});
  EXPECT_EQ(ExpandHardDriveDevicePath(DevPath(shortForm)), nullptr);
  EXPECT_EQ(LaunchDevicePath(DevPath(shortForm), nullptr, 0, TRUE), EFI_NOT_FOUND);
  // A first node too short for a hard-drive node is no short-form path.
  Bytes node = HardDriveNode(2, 0x10);
  node.resize(20);
  // Byte 2 is the low byte of the node's length. Setting it to 20 keeps the shortened path well
  // formed, so the refusal comes from the size: a hard-drive node takes 42 bytes.
  node[2] = 20;
  Bytes truncated = Cat({node, EndNode()});
  EXPECT_EQ(ExpandHardDriveDevicePath(DevPath(truncated)), nullptr);
}

TEST_F(BootLaunchTest, AnImageErrorLeavesAClearedTextScreen) {
  AddImage("failing", EFI_DEVICE_ERROR);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(1), EndNode()}), false);
  disk.Fs.Add("\\fail.efi", SimulatedImage("failing"));
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P().st()->ConOut;
  out->OutputString(out, const_cast<CHAR16*>(u"before the boot"));
  // This character and the text above are leftovers that the launch has to wipe from the shown
  // screen and the console.
  gShownScreen->Characters[0] = u'Z';
  gTextRows = 25;  // the launch sets the geometry back to 31 x 100
  gPostManager.TextRows = 25;
  Bytes path = Cat({PciNode(1), FileNode(u"\\fail.efi"), EndNode()});
  EXPECT_EQ(LaunchDevicePath(DevPath(path), nullptr, 0, TRUE), EFI_DEVICE_ERROR);
  EXPECT_EQ(RunsOf("failing"), 1);
  EXPECT_EQ(P().consoles().ScreenText()[0], "");
  // 0x0F is white text on a black background.
  EXPECT_EQ(out->Mode->Attribute, 0x0F);
  EXPECT_FALSE(out->Mode->CursorVisible);
  EXPECT_EQ(gShownScreen->Characters[0], 0);
  EXPECT_EQ(gDirtyFirstRow, 0u);
  // With 31 rows the last index is 30.
  EXPECT_EQ(gDirtyLastRow, 30u);  // every row is redrawn
  EXPECT_EQ(gPostManager.TextRows, 31u) << "the POST manager's geometry follows the launch's";
  EXPECT_EQ(gPostManager.TextColumns, 100u);
  // The status stays 1 after a failed image; a successful one leaves 0, as the first test checks.
  EXPECT_EQ(gBootLogoTable->Status, 1);
  EXPECT_EQ(PostState, 3u);
}

// The image body acts as a shell: it draws on both screens, installs the shell protocol and looks
// at once at what the watch did in response.
TEST_F(BootLaunchTest, AShellClearsBothScreensSetsModeThreeAndEndsTheWatch) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P().st()->ConOut;
  // These start at the opposite of what is expected, so a body that never ran cannot pass the
  // checks.
  bool watchedBefore = false;
  bool watchedAfter = true;
  INT32 modeInShell = -1;
  BOOLEAN cursorInShell = FALSE;
  UINT8 logoStatusInShell = 1;
  UINT32 pixelInShell = 1;
  AddImage("shell", EFI_SUCCESS, [&](EFI_HANDLE) {
    // Both watch events must already exist when the image starts, or a shell that installs its
    // protocol early would be missed.
    watchedBefore = gShellWatchEvents[0] != nullptr && gShellWatchEvents[1] != nullptr;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL white = {0xFF, 0xFF, 0xFF, 0};
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = P().consoles().Gop();
    // Fills a 10 by 10 white square at (1000, 700); the pixel read below at (1005, 705) lies
    // inside it.
    gop->Blt(gop, &white, EfiBltVideoFill, 0, 0, 1000, 700, 10, 10, 0);
    out->OutputString(out, const_cast<CHAR16*>(u"shell banner"));
    EFI_HANDLE shell = nullptr;
    // Static because the protocols installed here are not uninstalled, and their interface pointer
    // must outlive the lambda.
    static int shellInterface;
    // Installing the protocol signals the watch. The reads that follow expect its work to be
    // finished when this call returns.
    P().bs()->InstallProtocolInterface(&shell, GuidPtr(gShellProtocolGuid), EFI_NATIVE_INTERFACE, &shellInterface);
    modeInShell = out->Mode->Mode;
    cursorInShell = out->Mode->CursorVisible;
    logoStatusInShell = gBootLogoTable->Status;
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL p = P().consoles().Fb().At(1005, 705);
    // Packs the colour into one number, so 0 means the white square was cleared to black.
    pixelInShell = (UINT32)p.Red << 16 | (UINT32)p.Green << 8 | p.Blue;
    // The first arrival has to close both events, not just the one that fired.
    watchedAfter = gShellWatchEvents[0] != nullptr || gShellWatchEvents[1] != nullptr;
    // The other shell protocol arriving later changes nothing.
    out->SetMode(out, 2);
    EFI_HANDLE environment = nullptr;
    P().bs()->InstallProtocolInterface(&environment, GuidPtr(gShellEnvironmentProtocolGuid), EFI_NATIVE_INTERFACE,
                                       &shellInterface);
  });
  launchtest::Disk& disk = AddDisk(Cat({PciNode(1), EndNode()}), false);
  disk.Fs.Add("\\shell.efi", SimulatedImage("shell"));
  AddBootOption(0x0002, Cat({PciNode(1), FileNode(u"\\shell.efi"), EndNode()}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(LaunchBootOption(0x0002, nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(watchedBefore);
  EXPECT_EQ(modeInShell, 3);
  EXPECT_TRUE(cursorInShell);
  EXPECT_EQ(logoStatusInShell, 0);
  EXPECT_EQ(pixelInShell, 0u);  // the graphics screen was cleared
  EXPECT_FALSE(watchedAfter);
  EXPECT_EQ(out->Mode->Mode, 2);  // the second arrival did not switch modes
}

TEST_F(BootLaunchTest, FileSystemAndFirmwareFileLaunchersDoNotWriteBootCurrent) {
  AddImage("tool", EFI_SUCCESS);
  // Installed before the disk with the file, so the launcher has to carry on past a file system
  // that cannot supply it.
  launchtest::Disk& empty = AddDisk(Cat({PciNode(1), EndNode()}), false);
  launchtest::Disk& holder = AddDisk(Cat({PciNode(2), EndNode()}), false);
  holder.Fs.Add("\\EFI\\tool.efi", SimulatedImage("tool"));
  emu::LegacyBiosDevice& bios = InstallLegacyBios({{emu::LegacyBbsDeviceConfig{}}});
  // The same marker as in the first test, but here it has to survive, since file launches do not
  // touch the legacy priorities.
  bios.Table()[9].BootPriority = 5;
  EXPECT_EQ(LaunchFileFromFileSystems(u"\\EFI\\tool.efi"), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("tool"), 1);
  // The variable is absent even while the tool runs, because these launchers do not go through an
  // option record.
  EXPECT_FALSE(Runs["tool"].BootCurrentPresent);
  EXPECT_EQ(UINT16(bios.Table()[9].BootPriority), 5) << "no BBS priorities for a file";
  (void)empty;
  EXPECT_NE(LaunchFileFromFileSystems(u"\\EFI\\absent.efi"), EFI_SUCCESS);
  // No firmware volume has the file (the platform has none with a path here).
  EFI_GUID name = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_NE(LaunchFirmwareFile(&name), EFI_SUCCESS);
  EXPECT_FALSE(BootCurrentExists());
}

TEST_F(BootLaunchTest, DevicesAreCountedInBootOrderOrder) {
  AddImage("first", EFI_SUCCESS);
  AddImage("second", EFI_SUCCESS);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(1), EndNode()}), false);
  disk.Fs.Add("\\one.efi", SimulatedImage("first"));
  disk.Fs.Add("\\two.efi", SimulatedImage("second"));
  AddBootOption(0x0001, Cat({PciNode(1), FileNode(u"\\one.efi"), EndNode()}));
  AddBootOption(0x0002, Cat({PciNode(1), FileNode(u"\\two.efi"), EndNode()}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  // The order is the reverse of the option numbers, so index 0 must reach option 2 through
  // BootOrder and not through the numbering.
  SetCached(kVarBootOrder, boottest::U16s({0x0002, 0x0001}));
  EXPECT_EQ(LaunchBootDevice(0), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("second"), 1);
  EXPECT_EQ(Runs["second"].BootCurrent, 0x0002);
  EXPECT_EQ(LaunchBootDevice(1), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("first"), 1);
  // Each of the two options uses up one index, so 2 drops to 0 with no entry left.
  EXPECT_EQ(LaunchBootDevice(2), EFI_OUT_OF_RESOURCES);
  // Option 2 reduces index 1 to 0, and the entry then looked at, 9, has no record.
  SetCached(kVarBootOrder, boottest::U16s({0x0002, 0x0009}));
  EXPECT_EQ(LaunchBootDevice(1), EFI_NOT_FOUND);  // the last entry names no option
  EXPECT_FALSE(BootCurrentExists());
}

// The notification gets no context pointer, so it counts in a global that the test resets before
// use.
int gReadyToBootSignals = 0;
VOID EFIAPI CountReadyToBoot(EFI_EVENT, VOID*) { ++gReadyToBootSignals; }

// Runs the same two failures, a file that is missing and an image that returns an error, first
// without and then with reporting.
TEST_F(BootLaunchTest, EveryLaunchSignalsReadyToBootAndReportsFailuresOnlyWhenAsked) {
  AddImage("failing", EFI_DEVICE_ERROR);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(1), EndNode()}), false);
  disk.Fs.Add("\\fail.efi", SimulatedImage("failing"));
  EFI_EVENT group = nullptr;
  ASSERT_EQ(P().bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountReadyToBoot, nullptr,
                                    GuidPtr(gEfiEventReadyToBootGuid), &group),
            EFI_SUCCESS);
  gReadyToBootSignals = 0;
  auto reports = [this](UINT32 type, UINT32 value) {
    int n = 0;
    // Adds 1 for a report whose type and value both match. Type 1 is a progress code; 0x80000002
    // is an error code with major severity.
    for (const emu::StatusCodeReport& r : P().board().Reports()) n += r.Type == type && r.Value == value;
    return n;
  };
  Bytes missing = Cat({PciNode(1), FileNode(u"\\none.efi"), EndNode()});
  Bytes failing = Cat({PciNode(1), FileNode(u"\\fail.efi"), EndNode()});
  LaunchDevicePath(DevPath(missing), nullptr, 0, FALSE);
  LaunchDevicePath(DevPath(failing), nullptr, 0, FALSE);
  // Progress is reported even with Report FALSE; only the two error codes depend on that argument.
  EXPECT_EQ(reports(1, kLaunchProgressCode), 2);
  EXPECT_EQ(reports(0x80000002, kLaunchLoadErrorCode), 0);
  EXPECT_EQ(reports(0x80000002, kLaunchStartErrorCode), 0);
  LaunchDevicePath(DevPath(missing), nullptr, 0, TRUE);
  LaunchDevicePath(DevPath(failing), nullptr, 0, TRUE);
  EXPECT_EQ(reports(1, kLaunchProgressCode), 4);
  // The missing file counts as a load error and the failing image as a start error, so each code
  // appears exactly once.
  EXPECT_EQ(reports(0x80000002, kLaunchLoadErrorCode), 1);
  EXPECT_EQ(reports(0x80000002, kLaunchStartErrorCode), 1);
  // Two paths launched twice give four signals, so a launch that fails to load signals as well.
  EXPECT_EQ(gReadyToBootSignals, 4);
  P().bs()->CloseEvent(group);
}

// A firmware volume that holds one application (its PE32 section).
struct AppVolume {
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol = {};
  // The installed device path points into this buffer, so the volume must stay alive and unmoved
  // while it is in use.
  Bytes Path;
  EFI_HANDLE Handle = nullptr;
  static inline EFI_GUID Name = {0x6E1C8A42, 0x3D55, 0x4B90, {0x8A, 0x11, 0x5C, 0x3F, 0x7E, 0x20, 0x9B, 0x64}};
  // Shared by all volumes, because ReadSection does not look at its protocol pointer; the volume
  // constructed last sets the contents.
  static inline Bytes Image;
  static EFI_STATUS EFIAPI ReadSection(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL*, CONST EFI_GUID* File,
                                       EFI_SECTION_TYPE Type, UINTN Instance, VOID** Buffer, UINTN* Size,
                                       UINT32* Authentication) {
    // Serves a single section, the first PE32 of the named file; any other request is answered as
    // not found.
    if (memcmp(File, &Name, sizeof Name) != 0 || Type != EFI_SECTION_PE32 || Instance != 0) return EFI_NOT_FOUND;
    // A null buffer asks the volume to allocate one; otherwise the data goes into the caller's
    // buffer.
    if (*Buffer == nullptr) *Buffer = PoolAlloc(Image.size());
    memcpy(*Buffer, Image.data(), Image.size());
    *Size = Image.size();
    *Authentication = 0;
    return EFI_SUCCESS;
  }
  AppVolume(EFI_BOOT_SERVICES* Bs, Bytes DevicePath, Bytes App) : Path(std::move(DevicePath)) {
    Image = std::move(App);
    Protocol.ReadSection = ReadSection;
    // The null handle makes the first install create a new one, and the device path then joins the
    // same handle.
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), EFI_NATIVE_INTERFACE, &Protocol);
    if (!Path.empty())
      Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE, Path.data());
  }
};

TEST_F(BootLaunchTest, AFirmwareFileStartsFromTheFirstVolumeWithAPath) {
  AddImage("fv-app", EFI_SUCCESS);
  AppVolume hidden(P().bs(), {}, SimulatedImage("fv-app"));  // no device path: passed over
  // A node of type 1, subtype 3 is a memory-mapped device path: 4 header bytes and 20 bytes of
  // data.
  AppVolume volume(P().bs(), Cat({launchtest::Node(1, 3, Bytes(20, 0)), EndNode()}), SimulatedImage("fv-app"));
  EXPECT_EQ(LaunchFirmwareFile(&AppVolume::Name), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("fv-app"), 1);
  EXPECT_FALSE(Runs["fv-app"].BootCurrentPresent);
  EFI_GUID other = AppVolume::Name;
  // Flipping one bit gives a name the volume does not hold, so the launch must fail and the run
  // count stay at 1.
  other.Data1 ^= 1;
  EXPECT_NE(LaunchFirmwareFile(&other), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("fv-app"), 1);
}

// BootOrder holds two options but three devices: indexes 0 and 1 are the legacy members, and index
// 2 is the EFI option.
TEST_F(BootLaunchTest, ALegacyOptionCountsOnceForEveryMember) {
  AddImage("efi", EFI_SUCCESS);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(1), EndNode()}), false);
  disk.Fs.Add("\\efi.efi", SimulatedImage("efi"));
  // The records keep bare pointers to the paths and members, so these are static and outlast the
  // records.
  static Bytes legacyPath = boottest::BbsPath(2);
  static Bytes efiPath = Cat({PciNode(1), FileNode(u"\\efi.efi"), EndNode()});
  // The members refer to entries 1 and 4 of the legacy table, which the two IDE slots set up below
  // fill.
  static LEGACY_GROUP_MEMBER members[2] = {{1, {u'A', 0}}, {4, {u'B', 0}}};
  std::vector<BOOT_OPTION_RECORD> records(2);
  records[0].OptionNumber = 0x0003;
  records[0].DevicePath = legacyPath.data();
  records[0].LegacyMemberCount = 2;
  records[0].LegacyMembers = members;
  records[1].OptionNumber = 0x0008;
  records[1].DevicePath = efiPath.data();
  UseBootRecords(records);
  SetCached(kVarBootOrder, boottest::U16s({0x0003, 0x0008}));
  emu::LegacyBbsDeviceConfig slot1, slot4;
  slot1.IdeSlot = 1;
  slot4.IdeSlot = 4;
  emu::LegacyBiosDevice& bios = InstallLegacyBios({{slot1, slot4}});
  bios.ReturnFromBoot(EFI_NOT_FOUND);
  // Index 1 is less than the two members, so it stays as the member position and selects table
  // entry 4.
  EXPECT_EQ(LaunchBootDevice(1), EFI_NOT_FOUND);  // the second member, through the legacy BIOS that fails
  EXPECT_EQ(UINT16(bios.Table()[4].BootPriority), 0) << "the chosen member first";
  EXPECT_EQ(bios.Boots(), std::vector<int>{4});
  // The legacy option uses up two indexes, which leaves 0 for the EFI option.
  EXPECT_EQ(LaunchBootDevice(2), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("efi"), 1);
  EXPECT_EQ(Runs["efi"].BootCurrent, 0x0008);
  ForgetLegacyBios();
  LegacyBios_.reset();  // without the legacy BIOS no member is launched
  // No member can be put first without the legacy BIOS, so the launch stops before "BootCurrent"
  // is written.
  EXPECT_EQ(LaunchBootDevice(0), EFI_UNSUPPORTED);
  EXPECT_FALSE(BootCurrentExists());
}

// LoadImage as a platform with secure boot answers an image that is not
// allowed: the handle comes back with the violation.
EFI_IMAGE_LOAD gRealLoadImage = nullptr;
EFI_HANDLE gRefusedImage = nullptr;
EFI_STATUS EFIAPI RefusingLoadImage(BOOLEAN BootPolicy, EFI_HANDLE Parent, EFI_DEVICE_PATH_PROTOCOL* Path,
                                    VOID* Source, UINTN Size, EFI_HANDLE* Image) {
  // The real load runs first, so the refused handle belongs to an image that is really loaded and
  // can be unloaded.
  EFI_STATUS status = gRealLoadImage(BootPolicy, Parent, Path, Source, Size, Image);
  // An ordinary load failure passes through unchanged; only an image that did load is turned into
  // a violation.
  if (EFI_ERROR(status)) return status;
  gRefusedImage = *Image;
  return EFI_SECURITY_VIOLATION;
}

TEST_F(BootLaunchTest, AnImageRefusedForSecurityIsUnloadedAndNotStarted) {
  AddImage("unsigned", EFI_SUCCESS);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(1), EndNode()}), false);
  disk.Fs.Add("\\unsigned.efi", SimulatedImage("unsigned"));
  overridetest::MessageBoxOverride boxes(P().bs());
  // The service table is shared by the whole platform, so the real entry is saved here and put
  // back right after the launch, before any check can end the test.
  gRealLoadImage = P().bs()->LoadImage;
  gRefusedImage = nullptr;
  P().bs()->LoadImage = RefusingLoadImage;
  Bytes path = Cat({PciNode(1), FileNode(u"\\unsigned.efi"), EndNode()});
  EFI_STATUS status = LaunchDevicePath(DevPath(path), nullptr, 0, TRUE);
  P().bs()->LoadImage = gRealLoadImage;
  EXPECT_EQ(status, EFI_NOT_FOUND);  // the path has a file node: no removable-media default
  EXPECT_EQ(RunsOf("unsigned"), 0);
  ASSERT_EQ(overridetest::MessageBoxOverride::Boxes().size(), 1u) << "the refusal's box";
  // The box must have type 5, and there is exactly one of them.
  EXPECT_EQ(overridetest::MessageBoxOverride::Boxes()[0].TypeFlags, 5u);
  ASSERT_NE(gRefusedImage, nullptr);
  VOID* loaded = nullptr;
  // An unloaded image no longer carries the loaded-image protocol, so a failing lookup proves the
  // unload.
  EXPECT_NE(P().bs()->HandleProtocol(gRefusedImage, GuidPtr(gEfiLoadedImageProtocolGuid), &loaded), EFI_SUCCESS);
}

// Tries a path that starts and one that fails to load, since the caller's level has to come back
// on both ways out.
TEST_F(BootLaunchTest, TheImageRunsAtApplicationLevelAndTheCallersTplComesBack) {
  AddImage("app", EFI_SUCCESS);
  launchtest::Disk& disk = AddDisk(Cat({PciNode(1), EndNode()}), false);
  disk.Fs.Add("\\app.efi", SimulatedImage("app"));
  Bytes good = Cat({PciNode(1), FileNode(u"\\app.efi"), EndNode()});
  Bytes bad = Cat({PciNode(1), FileNode(u"\\none.efi"), EndNode()});
  for (const Bytes* path : {&good, &bad}) {
    // Starts above application level, so the launch has to lower the TPL for the image and raise
    // it again.
    EFI_TPL old = P().bs()->RaiseTPL(TPL_CALLBACK);
    LaunchDevicePath(DevPath(*path), nullptr, 0, FALSE);
    EXPECT_EQ(P().core().CurrentTpl(), TPL_CALLBACK);
    P().bs()->RestoreTPL(old);
  }
  EXPECT_EQ(RunsOf("app"), 1);
  EXPECT_EQ(Runs["app"].Tpl, TPL_APPLICATION);
}

int gPlatformBootCalls = 0;
// Returns a status the launch would not give for a missing file, so seeing it proves that the
// service's own result was passed on.
EFI_STATUS EFIAPI AbortingBoot() {
  ++gPlatformBootCalls;
  return EFI_ABORTED;
}

// With BootFlowValue 7 the device path is not loaded at all: its file does not exist, yet the
// results are those of the service or of its absence.
TEST_F(BootLaunchTest, BootFlowSevenHandsTheBootToThePlatformService) {
  BootFlowValue = 7;
  Bytes path = Cat({PciNode(1), FileNode(u"\\app.efi"), EndNode()});
  EXPECT_EQ(LaunchDevicePath(DevPath(path), nullptr, 0, TRUE), EFI_UNSUPPORTED);  // no service
  EXPECT_EQ(PostState, 7u);  // not restored on this path
  EXPECT_NE(gShellWatchEvents[0], nullptr);  // a started image is watched for a shell
  // The protocol is not uninstalled here, so the interface is static and stays valid after the
  // test body.
  static PLATFORM_BOOT_FLOW_SERVICE service = {&AbortingBoot};
  gPlatformBootCalls = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(P().bs()->InstallProtocolInterface(&handle, GuidPtr(gPlatformBootFlowServiceGuid), EFI_NATIVE_INTERFACE,
                                               &service),
            EFI_SUCCESS);
  EXPECT_EQ(LaunchDevicePath(DevPath(path), nullptr, 0, TRUE), EFI_ABORTED);
  EXPECT_EQ(gPlatformBootCalls, 1);
}

// A BBS path skips LoadImage and goes to the legacy BIOS, whose status comes back unchanged.
TEST_F(BootLaunchTest, ALegacyPathGoesToTheLegacyBios) {
  Bytes path = boottest::BbsPath(2);
  overridetest::MessageBoxOverride boxes(P().bs());
  emu::LegacyBiosDevice& bios = InstallLegacyBios({{emu::LegacyBbsDeviceConfig{}}});
  bios.ReturnFromBoot(EFI_SECURITY_VIOLATION);
  // Priority 0 puts entry 9 first in the legacy boot order, which is the entry the boot list below
  // must show.
  bios.Table()[9].BootPriority = 0;
  EXPECT_EQ(LaunchDevicePath(DevPath(path), nullptr, 0, TRUE), EFI_SECURITY_VIOLATION);
  EXPECT_EQ(bios.Boots(), std::vector<int>{9});
  EXPECT_EQ(overridetest::MessageBoxOverride::Boxes().size(), 1u) << "the legacy refusal's box";
  // PostState is put back on the legacy route too, unlike on the flow 7 route above.
  EXPECT_EQ(PostState, 3u);
}

}  // namespace
