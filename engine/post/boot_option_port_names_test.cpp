// Port names on boot options over the board's drives: the SATA drive on
// channel 2 of the chipset's controller as SATA6G_3, the NVMe drive in
// M.2_2, a SATA drive in M.2_1 with and without a model name, an IDE-mode
// packet device on channel 1 device 1 of function 5 as port 5, a drive
// whose file system is gone, paths that are not hard-drive paths or name no
// partition, and setup entered twice. The last case runs the setup-entry
// hook of the engine's table over options enumerated from NVRAM.
#include "engine/post/boot_option_port_names.h"

#include <memory>
#include <set>

#include "emu/devices/boot_devices.h"
#include "emu/devices/drive_paths.h"
#include "engine/boot/boot_devices.h"
#include "engine/boot/boot_options.h"
#include "engine/boot/testing/boot_test_fixture.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hook_placeholders.h"
#include "engine/core/pool_memory.h"
#include "engine/core/testing/test_case_dir.h"
#include "engine/core/engine_hook_handlers.h"
#include "uefi/protocol/component_name2.h"
#include "uefi/protocol/disk_info.h"
#include "uefi/protocol/pci_io.h"
#include "uefi/protocol/simple_file_system.h"

namespace boottest {
namespace {

// The short form of a partition: its hard-drive node alone.
Bytes ShortForm(const emu::GptPartition& esp, const std::u16string& file = u"") {
  std::vector<uint8_t> full = emu::PartitionDevicePath(emu::DriveKind::Nvme, esp);
  // The hard-drive node is the 42 bytes before the end node.
  Bytes hd(full.end() - 4 - 42, full.end() - 4);
  return file.empty() ? Cat({hd, EndNode()}) : Cat({hd, Node(4, 4, Wide(file)), EndNode()});
}

class PortNamesTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    CaseDir = std::make_unique<testdir::TestCaseDir>();
    emu::Board& board = Platform_->board();
    Access.Read = [&board](uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width) {
      return (uint32_t)board.Pci().ReadEcam(emu::EcamOffset(bus, dev, fn, reg), width);
    };
  }
  void TearDown() override {
    FreeLoadOptions();
    Devices.reset();
    BootTest::TearDown();
    CaseDir.reset();
  }
  // The NVMe drive, the SATA drive on port 2, and a SATA drive in M.2_1
  // with its own partition GUID.
  void AddDrives() {
    std::vector<emu::DriveConfig> drives(3);
    drives[0].Kind = emu::DriveKind::Nvme;
    drives[1].Kind = emu::DriveKind::Sata;
    drives[2].Kind = emu::DriveKind::Sata;
    drives[2].M2Socket = true;
    drives[2].Model = "Velk M.2 SATA";
    drives[2].EspGuid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    drives[2].HasEspGuid = true;
    for (size_t i = 0; i < drives.size(); ++i) {
      drives[i].SizeMiB = 64;
      drives[i].HostDir = CaseDir->Path("disk" + std::to_string(i));
    }
    Devices = std::make_unique<emu::BootDevices>(Platform_->core(), drives, "", std::vector<emu::AtapiConfig>{},
                                                 Access);
    ASSERT_EQ(Devices->Drives().size(), 3u);
  }
  const emu::BootDrive& Drive(size_t i) { return *Devices->Drives()[i]; }
  // Boot options 0-2: the three drives' partitions by short form; 3 a file
  // path; 4 a partition no drive has.
  void SetOptions() {
    SetBoot(0, LoadOption(LOAD_OPTION_ACTIVE, u"Velk OS", ShortForm(Drive(0).Esp, u"\\EFI\\velkos\\velkosx64.efi")));
    SetBoot(1, LoadOption(LOAD_OPTION_ACTIVE, u"Data", ShortForm(Drive(1).Esp)));
    SetBoot(2, LoadOption(LOAD_OPTION_ACTIVE, u"Spare", ShortForm(Drive(2).Esp)));
    SetBoot(3, LoadOption(LOAD_OPTION_ACTIVE, u"Shell", FilePath(u"\\shell.efi")));
    emu::GptPartition gone = Drive(1).Esp;
    gone.UniqueGuid.Data1 ^= 0xFFFF;
    SetBoot(4, LoadOption(LOAD_OPTION_ACTIVE, u"Old", ShortForm(gone)));
    SetVar(u"BootOrder", gEfiGlobalVariableGuid, U16s({0, 1, 2, 3, 4}));
    ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  }
  std::u16string Name(uint16_t number) {
    BOOT_OPTION_RECORD* r = FindBootOption(number);
    return r == nullptr ? u"(none)" : ToU16(r->Description);
  }

  std::unique_ptr<testdir::TestCaseDir> CaseDir;
  emu::PciConfigAccess Access;
  std::unique_ptr<emu::BootDevices> Devices;
};

TEST_F(PortNamesTest, HardDriveOptionsCarryTheirDrivesPortAndModel) {
  AddDrives();
  SetOptions();
  EXPECT_EQ(AddPortNamesToBootOptions(), 0u);
  struct Case {
    uint16_t Number;
    const char16_t* Want;
  } cases[] = {
      {0, u"Velk OS (M.2_2: Velk NVMe SSD)"},
      {1, u"Data (SATA6G_3: Velk SATA SSD)"},
      {2, u"Spare (M.2_1: Velk M.2 SATA)"},
      {3, u"Shell"},  // not a hard-drive path
      {4, u"Old"},    // no partition of that signature
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.Number), c.Want) << c.Number;
  // Entering setup again names nothing twice.
  AddPortNamesToBootOptions();
  for (const Case& c : cases) EXPECT_EQ(Name(c.Number), c.Want) << c.Number;
}

EFI_STATUS EFIAPI NoControllerName(EFI_COMPONENT_NAME2_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, CHAR8*, CHAR16**) {
  return EFI_UNSUPPORTED;
}

TEST_F(PortNamesTest, WithoutAModelTheSocketNameLeadsAndSataKeepsAnEmptyModel) {
  AddDrives();
  SetOptions();
  // The storage drivers name nothing: no drive has a model.
  VOID* iface = nullptr;
  ASSERT_EQ(Platform_->bs()->HandleProtocol(Devices->DriverHandle(), GuidPtr(gEfiComponentName2ProtocolGuid), &iface),
            EFI_SUCCESS);
  auto* names = static_cast<EFI_COMPONENT_NAME2_PROTOCOL*>(iface);
  const EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME kept = names->GetControllerName;
  names->GetControllerName = &NoControllerName;
  CHAR16 model[DRIVE_MODEL_CHARS];
  EXPECT_EQ(GetDriveModelName(Drive(2).DiskHandle, model), 0u);
  AddPortNamesToBootOptions();
  names->GetControllerName = kept;
  EXPECT_EQ(Name(2), u"M.2_1: Spare");
  EXPECT_EQ(Name(0), u"M.2_2: Velk OS");
  EXPECT_EQ(Name(1), u"Data (SATA6G_3: )");
}

TEST_F(PortNamesTest, ADriveWhoseFileSystemIsGoneIsNotPresent) {
  AddDrives();
  SetOptions();
  const emu::BootDrive& sata = Drive(1);
  for (EFI_HANDLE h : {sata.PartitionHandle, sata.DiskHandle}) {
    VOID* fs = nullptr;
    ASSERT_EQ(Platform_->bs()->HandleProtocol(h, GuidPtr(gEfiSimpleFileSystemProtocolGuid), &fs), EFI_SUCCESS);
    ASSERT_EQ(Platform_->bs()->UninstallProtocolInterface(h, GuidPtr(gEfiSimpleFileSystemProtocolGuid), fs),
              EFI_SUCCESS);
  }
  AddPortNamesToBootOptions();
  EXPECT_EQ(Name(1), u"Data (Drive not present)");
  AddPortNamesToBootOptions();
  EXPECT_EQ(Name(1), u"Data (Drive not present)");
}

TEST_F(PortNamesTest, EachSocketKindHasItsNameForm) {
  struct Case {
    UINT16 Kind, Port;
    const char16_t* Model;
    const char16_t* Want;
  } cases[] = {
      {PORT_SOCKET_SATA, 2, u"Disk", u"Boot (SATA6G_3: Disk)"},
      {PORT_SOCKET_SATA, 5, u"", u"Boot (SATA6G_6: )"},  // the IDE-mode drive of port 5
      {PORT_SOCKET_SATA, 0xFFFE, u"Disk", u"Boot (SATA6G_65535: Disk)"},
      {PORT_SOCKET_SATA, PORT_NONE, u"Disk", u"Boot (Disk)"},
      {PORT_SOCKET_M2_1, 0, u"", u"M.2_1: Boot"},
      {PORT_SOCKET_M2_1, PORT_NONE, u"Disk", u"Boot (M.2_1: Disk)"},
      {PORT_SOCKET_M2_2, 0, u"Disk", u"Boot (M.2_2: Disk)"},
      {PORT_SOCKET_M2_2, 0, nullptr, u"M.2_2: Boot"},
      {PORT_SOCKET_ADD_IN, 0, u"Disk", u"Boot (Disk)"},
      {PORT_SOCKET_UNKNOWN, 0, u"", u"Boot"},
      {PORT_SOCKET_SATA, 3, u"%s%n", u"Boot (SATA6G_4: %s%n)"},  // a model is never a format
  };
  for (const Case& c : cases) {
    CHAR16* name = FormatPortBootOptionName(u"Boot", c.Model, c.Kind, c.Port);
    EXPECT_EQ(ToU16(name), c.Want) << c.Kind << " " << c.Port;
    FreePoolAndClear(&name);
  }
  EXPECT_EQ(FormatPortBootOptionName(nullptr, u"Disk", PORT_SOCKET_SATA, 1), nullptr);
}

// An IDE-mode controller at 00:11.5 (the second half of the chipset's IDE
// functions) with a packet device on channel 1, device 1.
EFI_STATUS EFIAPI IdeWhichIde(EFI_DISK_INFO_PROTOCOL*, UINT32* Channel, UINT32* Device) {
  *Channel = 1;
  *Device = 1;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI IdeLocation(EFI_PCI_IO_PROTOCOL*, UINTN* Segment, UINTN* Bus, UINTN* Device, UINTN* Function) {
  *Segment = 0;
  *Bus = 0;
  *Device = 0x11;
  *Function = 5;
  return EFI_SUCCESS;
}

TEST_F(PortNamesTest, AnIdeModePacketDeviceTakesItsPortFromTheTable) {
  Bytes root = Node(2, 1, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0});
  Bytes pci = Node(1, 1, {5, 0x11});
  Bytes controllerPath = Cat({root, pci, EndNode()});
  Bytes diskPath = Cat({root, pci, Node(3, 1, {1, 1, 0, 0}), EndNode()});  // Ata(Secondary,Slave,0)
  EFI_PCI_IO_PROTOCOL io{};
  io.GetLocation = &IdeLocation;
  EFI_DISK_INFO_PROTOCOL info{};
  info.Interface = gEfiDiskInfoIdeInterfaceGuid;
  info.WhichIde = &IdeWhichIde;
  EFI_HANDLE controller = nullptr, disk = nullptr;
  EFI_BOOT_SERVICES* bs = Platform_->bs();
  ASSERT_EQ(bs->InstallProtocolInterface(&controller, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                         controllerPath.data()),
            EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&controller, GuidPtr(gEfiPciIoProtocolGuid), EFI_NATIVE_INTERFACE, &io),
            EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&disk, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                         diskPath.data()),
            EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&disk, GuidPtr(gEfiDiskInfoProtocolGuid), EFI_NATIVE_INTERFACE, &info),
            EFI_SUCCESS);
  UINT16 kind = 0xAA;
  UINT32 channel = 0;
  EXPECT_EQ(GetDrivePortNumber(disk, &kind, &channel), 5u) << "table entry 1 + 2 x 1 + 4";
  EXPECT_EQ(kind, PORT_SOCKET_SATA);
  EXPECT_EQ(channel, 1u);
  // The same device on function 0 of the controller: entry 3.
  Bytes pci0 = Node(1, 1, {0, 0x11});
  Bytes diskPath0 = Cat({root, pci0, Node(3, 1, {1, 1, 0, 0}), EndNode()});
  EFI_HANDLE disk0 = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&disk0, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                         diskPath0.data()),
            EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&disk0, GuidPtr(gEfiDiskInfoProtocolGuid), EFI_NATIVE_INTERFACE, &info),
            EFI_SUCCESS);
  EXPECT_EQ(GetDrivePortNumber(disk0, &kind, nullptr), 3u);
  // No Disk Info: no port.
  EXPECT_EQ(GetDrivePortNumber(controller, &kind, nullptr), PORT_NONE);
}

TEST_F(PortNamesTest, SocketKindsFollowTheControllersPlace) {
  AddDrives();
  struct Case {
    size_t Drive;
    UINT16 Kind;
    UINT16 Port;
  } cases[] = {{0, PORT_SOCKET_M2_2, 0}, {1, PORT_SOCKET_SATA, 2}, {2, PORT_SOCKET_M2_1, 4}};
  for (const Case& c : cases) {
    UINT16 kind = 0xAA;
    EXPECT_EQ(GetDrivePortNumber(Drive(c.Drive).DiskHandle, &kind, nullptr), c.Port) << c.Drive;
    EXPECT_EQ(kind, c.Kind) << c.Drive;
    EXPECT_EQ(FindWholeDiskHandle(Drive(c.Drive).PartitionHandle), Drive(c.Drive).DiskHandle);
    EXPECT_EQ(FindWholeDiskHandle(Drive(c.Drive).DiskHandle), Drive(c.Drive).DiskHandle);
  }
  // Without the second die nothing is an M.2 socket.
  Platform_->board().Pci().Find(0, 0x18, 1)->Write(0x204, 1, 16);
  UINT16 kind = 0;
  GetDrivePortNumber(Drive(1).DiskHandle, &kind, nullptr);
  EXPECT_EQ(kind, PORT_SOCKET_UNKNOWN);
}

// Setup entry through the engine's hook table over the options in NVRAM:
// the boot-device list then names the drives with their ports.
TEST_F(PortNamesTest, TheSetupEntryHookNamesTheBootDevices) {
  AddDrives();
  SetOptions();
  CallHook(ENGINE_HOOK_SETUP_ENTRY, &SetupEntryPasswordCheck);
  std::set<std::u16string> names;
  for (UINTN i = 0; i < CountBootDevices(); ++i) names.insert(ToU16(GetBootDeviceName(i, FALSE)));
  EXPECT_EQ(names, (std::set<std::u16string>{u"Velk OS (M.2_2: Velk NVMe SSD)", u"Data (SATA6G_3: Velk SATA SSD)",
                                             u"Spare (M.2_1: Velk M.2 SATA)", u"Shell", u"Old"}));
}

}  // namespace
}  // namespace boottest
