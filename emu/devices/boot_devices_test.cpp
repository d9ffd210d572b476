// Tests of the board's boot drives on the handle database: the handles and
// device paths the driver finds, the file systems a boot option's path
// leads to, the stick's USB I/O and Disk I/O opens, images kept in the
// state directory across boots, and a damaged image left as it was.
#include "emu/devices/boot_devices.h"

#include <cstring>

#include "emu/core/device_path_text.h"
#include "emu/core/device_path_util.h"
#include "emu/devices/devices_test_support.h"
#include "emu/devices/drive_paths.h"
#include "emu/devices/simulated_boot_images.h"
#include "uefi/protocol/component_name2.h"
#include "uefi/protocol/device_path.h"

namespace emu {
namespace {

using devices_test::DeviceTest;

// The vector's own size bounds the rendering, so the path must be complete, end node included.
std::string Text(const std::vector<uint8_t>& path) {
  return DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data()), path.size());
}

class BootDevicesTest : public DeviceTest {
 protected:
  // The order NVMe, SATA, USB matters: tests index the list directly, so Drives()[1] is the SATA
  // drive and a drive appended later is Drives()[3]. `image` is a suffix put after the kind's
  // name, so ".img" gives "nvme.img"; left empty, no drive has an image name, which goes with an
  // empty state directory.
  std::vector<DriveConfig> Board(const std::string& image = "") {
    std::vector<DriveConfig> drives(3);
    const DriveKind kinds[] = {DriveKind::Nvme, DriveKind::Sata, DriveKind::Usb};
    const uint64_t sizes[] = {512, 256, 64};
    for (size_t i = 0; i < 3; ++i) {
      drives[i].Kind = kinds[i];
      drives[i].SizeMiB = sizes[i];
      drives[i].HostDir = Dir + "/disks/" + DriveKindName(kinds[i]);
      drives[i].Image = image.empty() ? "" : std::string(DriveKindName(kinds[i])) + image;
    }
    return drives;
  }
  // Any failure becomes nullptr, so tests can also use this to prove that a protocol is absent.
  // With T = VOID it is a plain presence check.
  template <typename T>
  T* Interface(EFI_HANDLE h, const EFI_GUID& g) {
    VOID* p = nullptr;
    return Bs->HandleProtocol(h, GuidPtr(g), &p) == EFI_SUCCESS ? static_cast<T*>(p) : nullptr;
  }
  // The handle LocateDevicePath finds for the path, when it consumed all of it.
  EFI_HANDLE WholePathHandle(const EFI_GUID& g, std::vector<uint8_t> path) {
    // LocateDevicePath moves `rest` forward through the bytes, so it works on the by-value copy
    // and the caller's path keeps its start.
    EFI_DEVICE_PATH_PROTOCOL* rest = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data());
    EFI_HANDLE h = nullptr;
    // A lookup also succeeds on a parent handle whose path is only a prefix. Requiring `rest` to
    // stand at the end node rejects that: a partition path that matched just its drive would leave
    // the HD node over and give nullptr.
    if (Bs->LocateDevicePath(GuidPtr(g), &rest, &h) != EFI_SUCCESS || !IsDevicePathEnd(rest)) return nullptr;
    return h;
  }
  // Failures come back as marker texts instead of aborting, so a test can expect "<not found>" and
  // still tell it from a handle that has no file system at all.
  std::string ReadFile(EFI_HANDLE fsHandle, const char16_t* name) {
    auto* sfs = Interface<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(fsHandle, gEfiSimpleFileSystemProtocolGuid);
    if (!sfs) return "<no file system>";
    EFI_FILE_PROTOCOL* root = nullptr;
    EFI_FILE_PROTOCOL* f = nullptr;
    if (sfs->OpenVolume(sfs, &root) != EFI_SUCCESS) return "<no volume>";
    EFI_STATUS s = root->Open(root, &f, const_cast<CHAR16*>(name), EFI_FILE_MODE_READ, 0);
    // The root is closed before the status is looked at, so both outcomes release it. The opened
    // file has its own handle and stays usable.
    root->Close(root);
    if (s != EFI_SUCCESS) return "<not found>";
    char buf[256];
    // In: the room in the buffer; out: the bytes read. Content is cut at 256 bytes, so comparing a
    // whole file through this helper needs a file no longer than that.
    UINTN size = sizeof buf;
    f->Read(f, &size, buf);
    f->Close(f);
    return std::string(buf, size);
  }
};

// The empty state directory keeps all three drives in memory, so nothing here depends on images of
// an earlier run.
TEST_F(BootDevicesTest, DrivesHaveTheirPathsProtocolsAndFileSystems) {
  BootDevices devices(TheCore, Board(), "");
  ASSERT_EQ(devices.Drives().size(), 3u);
  const BootDrive* nvme = devices.Find(DriveKind::Nvme);
  const BootDrive* sata = devices.Find(DriveKind::Sata);
  const BootDrive* usb = devices.Find(DriveKind::Usb);
  ASSERT_TRUE(nvme && sata && usb);
  // The HD node gives start and length in blocks: 0x800 blocks of 512 bytes are 1 MiB and 0xFF000
  // are 510 MiB. Of the 512 MiB configured in Board() that leaves 1 MiB after the partition, so
  // changing the drive's size there changes this text too.
  EXPECT_EQ(Text(nvme->DiskPath), "PciRoot(0x1)/Pci(0x8,0x1)/Pci(0x0,0x2)/NVMe(0x1,01-00-C3-A5-01-00-1C-7E)");
  EXPECT_EQ(Text(nvme->PartitionPath), "PciRoot(0x1)/Pci(0x8,0x1)/Pci(0x0,0x2)/NVMe(0x1,01-00-C3-A5-01-00-1C-7E)/"
                                       "HD(1,GPT,5E1A7C21-3B94-4C6E-9D02-61A40E8B1101,0x800,0xFF000)");
  EXPECT_EQ(Text(sata->DiskPath), "PciRoot(0x0)/Pci(0x1,0x1)/Pci(0x0,0x1)/Sata(0x2,0xFFFF,0x0)");
  EXPECT_EQ(Text(usb->DiskPath), "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)");
  EXPECT_TRUE(usb->PartitionPath.empty());
  EXPECT_EQ(Rec.LinesOf("boot_device").size(), 3u);

  struct Expect {
    const BootDrive* Drive;
    const EFI_GUID* Interface;
  } infos[] = {{nvme, &gEfiDiskInfoNvmeInterfaceGuid}, {sata, &gEfiDiskInfoAhciInterfaceGuid}};
  // The stick is not in this table because it has neither Disk Info nor a partition; its own
  // checks come at the end of the test.
  for (const Expect& e : infos) {
    auto* info = Interface<EFI_DISK_INFO_PROTOCOL>(e.Drive->DiskHandle, gEfiDiskInfoProtocolGuid);
    ASSERT_TRUE(info);
    EXPECT_EQ(memcmp(&info->Interface, e.Interface, sizeof(EFI_GUID)), 0);
    auto* part = Interface<EFI_BLOCK_IO_PROTOCOL>(e.Drive->PartitionHandle, gEfiBlockIoProtocolGuid);
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->Media->LogicalPartition);
    EXPECT_EQ(WholePathHandle(gEfiBlockIoProtocolGuid, e.Drive->PartitionPath), e.Drive->PartitionHandle);
    EXPECT_EQ(WholePathHandle(gEfiSimpleFileSystemProtocolGuid, e.Drive->DiskPath), e.Drive->DiskHandle)
        << "a whole-drive boot path leads to a file system";
  }
  std::vector<uint8_t> loader = SimulatedImageFile(kOsLoaderImage);
  EXPECT_EQ(ReadFile(nvme->PartitionHandle, u"\\EFI\\velkos\\velkosx64.efi"),
            std::string(loader.begin(), loader.end()));
  // The name is looked for from byte 8 of the file. The marker texts of ReadFile are all longer
  // than 8 characters, so a missing file fails the comparison ("<not found>" gives "nd>") instead
  // of making substr throw.
  EXPECT_EQ(ReadFile(nvme->DiskHandle, u"\\EFI\\BOOT\\BOOTX64.EFI").substr(8, 9), "os-loader");
  // "<not found>" rather than "<no file system>" shows that the SATA partition's volume opens and
  // merely lacks the default loader.
  EXPECT_EQ(ReadFile(sata->PartitionHandle, u"\\EFI\\BOOT\\BOOTX64.EFI"), "<not found>");
  EXPECT_EQ(ReadFile(usb->DiskHandle, u"\\EFI\\BOOT\\BOOTX64.EFI").substr(8, 10), "usb-loader");
  auto* stick = Interface<EFI_BLOCK_IO_PROTOCOL>(usb->DiskHandle, gEfiBlockIoProtocolGuid);
  ASSERT_TRUE(stick);
  EXPECT_TRUE(stick->Media->RemovableMedia);
  EXPECT_TRUE(Interface<EFI_USB_IO_PROTOCOL>(usb->DiskHandle, gEfiUsbIoProtocolGuid));
}

TEST_F(BootDevicesTest, DiskIoOpensShowTheFileSystemController) {
  BootDevices devices(TheCore, Board(), "");
  for (const auto& drive : devices.Drives()) {
    // NVMe and SATA are checked on the partition handle, the stick on its whole-drive handle,
    // since it has no partition.
    EFI_HANDLE h = drive->PartitionHandle ? drive->PartitionHandle : drive->DiskHandle;
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
    UINTN count = 0;
    ASSERT_EQ(Bs->OpenProtocolInformation(h, GuidPtr(gEfiDiskIoProtocolGuid), &entries, &count), EFI_SUCCESS);
    bool found = false;
    // Other agents may hold Disk I/O open as well, so the entries are searched. One counts only if
    // it was opened BY_DRIVER and its controller handle itself carries a file system.
    for (UINTN i = 0; i < count; ++i)
      if ((entries[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) &&
          Interface<VOID>(entries[i].ControllerHandle, gEfiSimpleFileSystemProtocolGuid))
        found = true;
    // OpenProtocolInformation allocates the array from pool and the caller owns it; it must not be
    // read after this.
    Bs->FreePool(entries);
    EXPECT_TRUE(found) << DriveKindName(drive->Config.Kind);
  }
}

// As a boot manager finds a drive's model: the controller whose path is the
// drive's without its last node, the agent that opened it for the drive as
// a child, and that agent's Component Name 2.
TEST_F(BootDevicesTest, ControllersNameTheirDrives) {
  BootDevices devices(TheCore, Board(), "");
  struct Expect {
    DriveKind Kind;
    const char16_t* Controller;
    const char16_t* Drive;
  } expects[] = {{DriveKind::Nvme, u"Velk NVMe Controller", u"Velk NVMe SSD"},
                 {DriveKind::Sata, u"Velk AHCI Controller", u"Velk SATA SSD"},
                 {DriveKind::Usb, u"Velk xHCI Controller", u"Velk USB Stick"}};
  for (const Expect& e : expects) {
    const BootDrive* drive = devices.Find(e.Kind);
    std::vector<uint8_t> parent = drive->DiskPath;
    size_t last = 0;
    // `last` takes the start of each node before `at` steps over it, so when `at` reaches the end
    // node, `last` is the start of the final real node. For the SATA path, with standard nodes of
    // 12, 6, 6 and 10 bytes, `at` stops at 34 and `last` at 24.
    for (size_t at = 0; !IsDevicePathEnd(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(&parent[at]));)
      at += DevicePathNodeLength(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(&parent[(last = at)]));
    parent.resize(last);
    // The cut removed the old end node together with the last node. Without a new one the lookup
    // would walk past the end of the vector.
    AppendDevicePathEnd(&parent);
    EFI_HANDLE controller = WholePathHandle(gEfiDevicePathProtocolGuid, parent);
    ASSERT_EQ(controller, drive->ControllerHandle);
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
    UINTN count = 0;
    ASSERT_EQ(Bs->OpenProtocolInformation(controller, GuidPtr(gEfiDevicePathProtocolGuid), &entries, &count),
              EFI_SUCCESS);
    EFI_HANDLE agent = nullptr;
    // The controller's path is also opened BY_DRIVER, and a shared controller has several
    // children, so both the attribute and the child's handle must match. If nothing matches,
    // `agent` stays null and the comparison below fails.
    for (UINTN i = 0; i < count; ++i)
      if ((entries[i].Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) &&
          entries[i].ControllerHandle == drive->DiskHandle)
        agent = entries[i].AgentHandle;
    Bs->FreePool(entries);
    ASSERT_EQ(agent, devices.DriverHandle());
    auto* names = Interface<EFI_COMPONENT_NAME2_PROTOCOL>(agent, gEfiComponentName2ProtocolGuid);
    ASSERT_TRUE(names);
    CHAR16* name = nullptr;
    // The child handle selects which name is returned: with the drive as child it is the drive's
    // model, with a null child the controller's own name. Both "en-US" and "en" must be accepted.
    ASSERT_EQ(names->GetControllerName(names, controller, drive->DiskHandle, const_cast<CHAR8*>("en-US"), &name),
              EFI_SUCCESS);
    EXPECT_EQ(std::u16string(name), e.Drive);
    ASSERT_EQ(names->GetControllerName(names, controller, nullptr, const_cast<CHAR8*>("en"), &name), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(name), e.Controller);
    EXPECT_EQ(names->GetControllerName(names, controller, nullptr, const_cast<CHAR8*>("fr-FR"), &name),
              EFI_UNSUPPORTED);
    // A drive handle passed in the controller's place must be refused, not answered with the
    // drive's name.
    EXPECT_EQ(names->GetControllerName(names, drive->DiskHandle, nullptr, const_cast<CHAR8*>("en"), &name),
              EFI_UNSUPPORTED);
  }
}

TEST_F(BootDevicesTest, ImagesStayInTheStateDirectoryAcrossBoots) {
  std::string state = Dir + "/state";
  std::filesystem::create_directories(state);
  // A nonzero pattern, because untouched blocks of a sparse image read as zero and would hide a
  // lost write.
  std::vector<uint8_t> block(512, 0x6B);
  {
    // The inner scope ends the first boot: its handles and image files are released before the
    // second set opens the same images.
    BootDevices devices(TheCore, Board(".img"), state);
    const BootDrive* nvme = devices.Find(DriveKind::Nvme);
    ASSERT_TRUE(nvme);
    EXPECT_TRUE(nvme->Created);
    auto* part = Interface<EFI_BLOCK_IO_PROTOCOL>(nvme->PartitionHandle, gEfiBlockIoProtocolGuid);
    // Block 7 counts from the start of the partition, not of the drive.
    ASSERT_EQ(part->WriteBlocks(part, part->Media->MediaId, 7, block.size(), block.data()), EFI_SUCCESS);
  }
  EXPECT_TRUE(std::filesystem::exists(state + "/nvme.img"));
  EXPECT_TRUE(std::filesystem::exists(state + "/usb.img"));
  BootDevices again(TheCore, Board(".img"), state);
  const BootDrive* nvme = again.Find(DriveKind::Nvme);
  ASSERT_TRUE(nvme);
  // Had the image been created anew, this would be true and the block written above would be gone.
  EXPECT_FALSE(nvme->Created);
  EXPECT_EQ(nvme->Esp.FirstLba, kEspFirstLba);
  auto* disk = Interface<EFI_BLOCK_IO_PROTOCOL>(nvme->DiskHandle, gEfiBlockIoProtocolGuid);
  std::vector<uint8_t> back(512);
  // Read through the whole drive, the same block lies at the partition's start plus 7: 0x800 + 7 =
  // 2055. This checks the partition's offset as well as that the data was kept.
  ASSERT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId, kEspFirstLba + 7, back.size(), back.data()), EFI_SUCCESS);
  EXPECT_EQ(back, block);
}

TEST_F(BootDevicesTest, AnImageWithoutPartitionTableIsKeptAndReported) {
  std::string state = Dir + "/state";
  std::filesystem::create_directories(state);
  // 2 MiB is a multiple of 512 and above the store's 1 MiB minimum, so the image opens and only
  // the partition table can fail. An existing file keeps its size, whatever Board() asks for.
  WriteFile("state/sata.img", std::string(2 << 20, '\x5A'));
  BootDevices devices(TheCore, Board(".img"), state);
  const BootDrive* sata = devices.Find(DriveKind::Sata);
  ASSERT_TRUE(sata);
  EXPECT_EQ(sata->PartitionHandle, nullptr);
  EXPECT_NE(sata->DiskHandle, nullptr);
  // Just one error: the NVMe and USB images did not exist and are created normally beside the bad
  // one.
  ASSERT_EQ(Rec.LinesOf("boot_device_error").size(), 1u);
  EXPECT_NE(Rec.LinesOf("boot_device_error")[0].find("no GPT signature"), std::string::npos);
  auto* disk = Interface<EFI_BLOCK_IO_PROTOCOL>(sata->DiskHandle, gEfiBlockIoProtocolGuid);
  std::vector<uint8_t> first(512);
  ASSERT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId, 0, first.size(), first.data()), EFI_SUCCESS);
  EXPECT_EQ(first, std::vector<uint8_t>(512, 0x5A)) << "nothing was written to the image";

  std::vector<DriveConfig> bad = Board();
  bad[0].SizeMiB = 0;
  BootDevices none(TheCore, {bad[0]}, "");
  EXPECT_TRUE(none.Drives().empty());
  // The recorder belongs to the fixture and adds up over both sets: one error from the image, one
  // from the drive of size zero.
  EXPECT_EQ(Rec.LinesOf("boot_device_error").size(), 2u);
}

TEST_F(BootDevicesTest, DestructionRemovesEveryProtocol) {
  EFI_HANDLE disk = nullptr, part = nullptr;
  {
    BootDevices devices(TheCore, Board(), "");
    // Only the handle values are kept, since the BootDrive objects and their interfaces end with
    // the block.
    disk = devices.Find(DriveKind::Nvme)->DiskHandle;
    part = devices.Find(DriveKind::Nvme)->PartitionHandle;
  }
  EXPECT_FALSE(Interface<VOID>(disk, gEfiBlockIoProtocolGuid));
  EXPECT_FALSE(Interface<VOID>(part, gEfiSimpleFileSystemProtocolGuid));
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  // A search of the whole database also covers the SATA drive and the stick, whose handles were
  // not saved. With EFI_NOT_FOUND there is no buffer to free.
  EXPECT_EQ(Bs->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiSimpleFileSystemProtocolGuid), nullptr, &count, &handles),
            EFI_NOT_FOUND);
}

// Drives on one controller share its handle; each controller's PCI I/O
// reports where it sits and reads its configuration through the board's
// access; the ATAPI device is a child of the chipset's controller with
// packet-device IDENTIFY data; WhichIde gives each drive's port.
TEST_F(BootDevicesTest, ControllersCarryPciIoAndDrivesTheirPorts) {
  std::vector<DriveConfig> drives = Board();
  DriveConfig m2 = drives[1];
  m2.Image = "";
  // The socket flag puts this copy of the SATA drive on another controller and port, as its path
  // below shows. Find() would return the first SATA drive, so this one is reached as Drives()[3].
  m2.M2Socket = true;
  m2.Model = "Velk M.2 SATA";
  m2.HostDir = Dir + "/m2";
  drives.push_back(m2);
  std::vector<AtapiConfig> atapi = {AtapiConfig{}};
  // Declared before `devices` because the callback holds it by reference and must not outlive it.
  std::vector<std::tuple<int, int, int, int>> reads;
  PciConfigAccess pci;
  // Only register 0x0A, the sub-class byte of PCI configuration space, has a value; the rest read
  // as all ones, as from an absent function.
  pci.Read = [&reads](uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t) -> uint32_t {
    reads.emplace_back(bus, dev, fn, reg);
    return reg == 0x0A ? 0x06u : 0xFFFFFFFFu;
  };
  BootDevices devices(TheCore, drives, "", atapi, pci);
  ASSERT_EQ(devices.Drives().size(), 4u);
  ASSERT_EQ(devices.Atapi().size(), 1u);
  const AtapiDevice& optical = *devices.Atapi()[0];
  EXPECT_EQ(Text(optical.Path), "PciRoot(0x0)/Pci(0x1,0x1)/Pci(0x0,0x1)/Sata(0x5,0xFFFF,0x0)");
  EXPECT_EQ(Text(devices.Drives()[3]->DiskPath), "PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x2)/Sata(0x4,0xFFFF,0x0)");

  // Device and function repeat the last Pci node of the path, while the bus number appears in no
  // path and has to come from GetLocation. Channel is the port in the Sata node, 0 for NVMe. The
  // stick is left out, as it has no Disk Info.
  struct Expect {
    EFI_HANDLE Disk, Controller;
    UINTN Bus, Dev, Fn;
    UINT32 Channel;
    EFI_STATUS WhichIde;
  } expects[] = {
      {devices.Drives()[0]->DiskHandle, devices.Drives()[0]->ControllerHandle, 0x41, 0, 2, 0, EFI_SUCCESS},
      {devices.Drives()[1]->DiskHandle, devices.Drives()[1]->ControllerHandle, 0x02, 0, 1, 2, EFI_SUCCESS},
      {devices.Drives()[3]->DiskHandle, devices.Drives()[3]->ControllerHandle, 0x03, 0, 2, 4, EFI_SUCCESS},
      {optical.Handle, devices.Drives()[1]->ControllerHandle, 0x02, 0, 1, 5, EFI_SUCCESS},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.Channel);
    EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
    ASSERT_EQ(Bs->HandleProtocol(e.Disk, GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&path), EFI_SUCCESS);
    EFI_HANDLE found = nullptr;
    // Here a partial match is wanted: the search stops at the nearest ancestor with PCI I/O and
    // leaves the drive's own node in `path`. Only the local pointer moves, not the installed path.
    ASSERT_EQ(Bs->LocateDevicePath(GuidPtr(gEfiPciIoProtocolGuid), &path, &found), EFI_SUCCESS);
    EXPECT_EQ(found, e.Controller) << "drives on one controller share its handle";
    auto* io = Interface<EFI_PCI_IO_PROTOCOL>(found, gEfiPciIoProtocolGuid);
    ASSERT_TRUE(io);
    // Segment starts at 9 so that the expected 0 proves it was written; the 99s for WhichIde serve
    // the same end.
    UINTN seg = 9, bus = 0, dev = 0, fn = 0;
    ASSERT_EQ(io->GetLocation(io, &seg, &bus, &dev, &fn), EFI_SUCCESS);
    EXPECT_EQ(std::make_tuple(seg, bus, dev, fn), std::make_tuple((UINTN)0, e.Bus, e.Dev, e.Fn));
    auto* info = Interface<EFI_DISK_INFO_PROTOCOL>(e.Disk, gEfiDiskInfoProtocolGuid);
    ASSERT_TRUE(info);
    UINT32 channel = 99, device = 99;
    ASSERT_EQ(info->WhichIde(info, &channel, &device), e.WhichIde);
    EXPECT_EQ(channel, e.Channel);
    EXPECT_EQ(device, 0u);
  }
  auto* io = Interface<EFI_PCI_IO_PROTOCOL>(devices.Drives()[1]->ControllerHandle, gEfiPciIoProtocolGuid);
  UINT8 sub = 0;
  ASSERT_EQ(io->Pci.Read(io, EfiPciIoWidthUint8, 0x0A, 1, &sub), EFI_SUCCESS);
  EXPECT_EQ(sub, 0x06);
  ASSERT_FALSE(reads.empty());
  // The callback must get the location of the controller that was asked, bus 2, device 0, function
  // 1. The last entry is compared because earlier reads may have been recorded too.
  EXPECT_EQ(reads.back(), std::make_tuple(2, 0, 1, 0x0A));
  // Four bytes at 0xFFE would end at 0x1002, beyond the 0x1000 bytes of configuration space. The
  // refusal has to come before any data is stored, as `sub` holds a single byte.
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint32, 0xFFE, 1, &sub), EFI_UNSUPPORTED) << "past the space";
  EXPECT_EQ(io->Pci.Read(io, EfiPciIoWidthUint64, 0, 1, &sub), EFI_INVALID_PARAMETER);

  // The ATAPI device's IDENTIFY data: a packet device with its model.
  auto* info = Interface<EFI_DISK_INFO_PROTOCOL>(optical.Handle, gEfiDiskInfoProtocolGuid);
  std::vector<uint16_t> id(256);
  // The size is in bytes: 256 words of IDENTIFY data.
  UINT32 size = 512;
  ASSERT_EQ(info->Identify(info, id.data(), &size), EFI_SUCCESS);
  EXPECT_TRUE(id[0] & 0x8000);
  // ATA strings hold the first character of each pair in the high byte, so a model starting with
  // "Ve" gives 0x5665 in word 27.
  EXPECT_EQ(id[27], ('V' << 8) | 'e');
  // Both drives of the chipset's controller are named as its children.
  auto* names = Interface<EFI_COMPONENT_NAME2_PROTOCOL>(devices.DriverHandle(), gEfiComponentName2ProtocolGuid);
  CHAR16* name = nullptr;
  ASSERT_EQ(names->GetControllerName(names, devices.Drives()[1]->ControllerHandle, optical.Handle,
                                     const_cast<CHAR8*>("en"), &name),
            EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Velk DVD-RW DRW-24");
  // Same drive kind as Drives()[1] but its own model text, so the name must come from the drive's
  // configuration and not from its kind.
  ASSERT_EQ(names->GetControllerName(names, devices.Drives()[3]->ControllerHandle, devices.Drives()[3]->DiskHandle,
                                     const_cast<CHAR8*>("en"), &name),
            EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Velk M.2 SATA");
}

}  // namespace
}  // namespace emu
