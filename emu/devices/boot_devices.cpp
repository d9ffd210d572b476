// The board's boot drives on the handle database: see boot_devices.h.
#include "emu/devices/boot_devices.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "emu/core/device_path_text.h"
#include "emu/core/device_path_util.h"
#include "emu/devices/drive_content.h"
#include "emu/devices/drive_paths.h"
#include "uefi/protocol/device_path.h"

namespace emu {

namespace {

// The names the storage drivers give a drive's controller and the drive.
void DriveNames(DriveKind kind, std::u16string* controller, std::u16string* drive) {
  switch (kind) {
    case DriveKind::Nvme: *controller = u"Velk NVMe Controller", *drive = u"Velk NVMe SSD"; break;
    case DriveKind::Sata: *controller = u"Velk AHCI Controller", *drive = u"Velk SATA SSD"; break;
    case DriveKind::Usb: *controller = u"Velk xHCI Controller", *drive = UsbIdentity{}.Product; break;
  }
}

DriveIdentity IdentityOf(DriveKind kind, UINT64 blocks) {
  DriveIdentity id;
  std::u16string controller, model;
  DriveNames(kind, &controller, &model);
  id.Model = Utf16ToUtf8(model.c_str());
  id.Serial = kind == DriveKind::Nvme ? "VELKNV0001" : "VELKSA0001";
  id.Firmware = "1.0";
  id.Blocks = blocks;
  return id;
}

std::string PathText(const std::vector<uint8_t>& path) {
  return DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data()), path.size());
}

}  // namespace

BootDevices::BootDevices(Core& core, const std::vector<DriveConfig>& drives, const std::string& stateDir)
    : Core_(core) {
  if (!Install(&DriverHandle_, gEfiComponentName2ProtocolGuid, Names_.Protocol())) {
    Core_.GetRecorder().Event("boot_device_error", {{"kind", "all"}, {"error", "no handle for the storage drivers"}});
    return;
  }
  for (const DriveConfig& config : drives) {
    std::string error;
    if (!AddDrive(config, stateDir, &error))
      Core_.GetRecorder().Event("boot_device_error", {{"kind", DriveKindName(config.Kind)}, {"error", error}});
  }
}

BootDevices::~BootDevices() {
  if (HaveCore()) UninstallSince(0, 0);
}

const BootDrive* BootDevices::Find(DriveKind kind) const {
  for (const auto& d : Drives_)
    if (d->Config.Kind == kind) return d.get();
  return nullptr;
}

// A missing image is made complete under a name of its own and then linked
// into place, so that a second platform starting at the same time either
// makes its own or opens the finished one, never a half-written one.
bool BootDevices::CreateImage(BootDrive& drive, const std::string& image, uint64_t size, std::string* error) {
  std::string temporary = image + ".new." + std::to_string(getpid());
  bool created = false;
  auto store = BlockStore::OpenFile(temporary, size, &created, error);
  if (!store || !created) {
    if (store) *error = temporary + " is in the way";
    return false;
  }
  bool ok = drive.Config.Kind == DriveKind::Usb || WriteGpt(drive, *store, error);
  store.reset();
  bool linked = ok && link(temporary.c_str(), image.c_str()) == 0;
  if (ok && !linked && errno != EEXIST) {
    *error = image + ": " + strerror(errno);
    ok = false;
  }
  drive.Created = linked;
  unlink(temporary.c_str());
  return ok;
}

bool BootDevices::WriteGpt(const BootDrive& drive, BlockStore& store, std::string* error) {
  const DriveConfig& c = drive.Config;
  return WriteGptWithEsp(store, DefaultDiskGuid(c.Kind), c.HasEspGuid ? c.EspGuid : DefaultEspGuid(c.Kind), error);
}

bool BootDevices::OpenStore(BootDrive& drive, const std::string& stateDir, std::string* error) {
  const DriveConfig& c = drive.Config;
  if (c.SizeMiB == 0 || c.SizeMiB > (BlockStore::kMaxSize >> 20)) {
    *error = "drive size out of range";
    return false;
  }
  uint64_t size = c.SizeMiB << 20;
  std::string image = c.Image;
  if (!image.empty() && image[0] != '/') image = stateDir.empty() ? "" : stateDir + "/" + image;
  if (image.empty()) {
    drive.Store = BlockStore::InMemory(size);
    drive.Created = true;
    return c.Kind == DriveKind::Usb || WriteGpt(drive, *drive.Store, error);
  }
  if (access(image.c_str(), F_OK) != 0 && !CreateImage(drive, image, size, error)) return false;
  bool created = false;
  drive.Store = BlockStore::OpenFile(image, size, &created, error);
  return drive.Store != nullptr;
}

// The image's partition table is read, never rewritten.
bool BootDevices::FindEsp(BootDrive& drive, std::string* error) {
  GptDisk disk;
  if (!ReadGpt(*drive.Store, &disk, error)) return false;
  for (const GptPartition& p : disk.Partitions) {
    if (memcmp(&p.TypeGuid, &gEfiSystemPartitionTypeGuid, sizeof(EFI_GUID)) == 0) {
      drive.Esp = p;
      return true;
    }
  }
  *error = "the partition table has no EFI system partition";
  return false;
}

bool BootDevices::AddDrive(const DriveConfig& config, const std::string& stateDir, std::string* error) {
  auto drive = std::make_unique<BootDrive>();
  drive->Config = config;
  if (!PopulateDriveDirectory(config.HostDir, config.Kind, error)) return false;
  if (!OpenStore(*drive, stateDir, error)) return false;
  UINT64 blocks = drive->Store->Size() / kGptBlockSize;
  bool usb = config.Kind == DriveKind::Usb;
  drive->Disk = std::make_unique<BlockDevice>(*drive->Store, BlockWindow{0, blocks, kGptBlockSize, usb, false, false});
  drive->DiskPath = DriveDevicePath(config.Kind);
  std::string partitionError;
  bool partitioned = !usb && FindEsp(*drive, &partitionError);
  UINT64 volumeBytes = drive->Store->Size();
  if (partitioned) {
    UINT64 first = drive->Esp.FirstLba, count = drive->Esp.LastLba - drive->Esp.FirstLba + 1;
    drive->Partition =
        std::make_unique<BlockDevice>(*drive->Store, BlockWindow{first, count, kGptBlockSize, false, true, false});
    drive->PartitionPath = PartitionDevicePath(config.Kind, drive->Esp);
    volumeBytes = count * kGptBlockSize;
  }
  if (usb) drive->Usb = std::make_unique<UsbIoDevice>(UsbIdentity{});
  else drive->Info = std::make_unique<DiskInfoService>(config.Kind, IdentityOf(config.Kind, blocks));
  drive->Fs = std::make_unique<HostDirectoryFs>(config.HostDir, volumeBytes, usb ? u"VELKUSB" : u"EFI");
  drive->ControllerPath = ControllerDevicePath(config.Kind);
  size_t installed = Installed_.size(), opens = Opens_.size();
  if (!InstallDrive(*drive, error) || (partitioned && !InstallPartition(*drive, error))) {
    Names_.Remove(drive->ControllerHandle);
    UninstallSince(installed, opens);
    return false;
  }
  if (!usb && !partitioned)
    Core_.GetRecorder().Event("boot_device_error", {{"kind", DriveKindName(config.Kind)}, {"error", partitionError}});
  Core_.GetRecorder().Event("boot_device", {{"kind", DriveKindName(config.Kind)},
                                            {"path", PathText(partitioned ? drive->PartitionPath : drive->DiskPath)},
                                            {"image", drive->Store->Path().empty() ? "memory" : drive->Store->Path()},
                                            {"dir", config.HostDir},
                                            {"created", drive->Created}});
  Drives_.push_back(std::move(drive));
  return true;
}

bool BootDevices::InstallDrive(BootDrive& drive, std::string* error) {
  EFI_HANDLE* c = &drive.ControllerHandle;
  if (!Install(c, gEfiDevicePathProtocolGuid, drive.ControllerPath.data()) ||
      !OpenBy(*c, gEfiDevicePathProtocolGuid, *c, EFI_OPEN_PROTOCOL_BY_DRIVER)) {
    *error = "the boot services refused the drive's controller";
    return false;
  }
  EFI_HANDLE* h = &drive.DiskHandle;
  bool ok = Install(h, gEfiDevicePathProtocolGuid, drive.DiskPath.data()) &&
            OpenBy(*c, gEfiDevicePathProtocolGuid, *h, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) &&
            Install(h, gEfiBlockIoProtocolGuid, drive.Disk->BlockIo()) &&
            Install(h, gEfiDiskIoProtocolGuid, drive.Disk->DiskIo());
  if (ok && drive.Usb) ok = Install(h, gEfiUsbIoProtocolGuid, drive.Usb->Protocol());
  if (ok && drive.Info) ok = Install(h, gEfiDiskInfoProtocolGuid, drive.Info->Protocol());
  if (ok) ok = OpenBy(*h, gEfiDiskIoProtocolGuid, *h, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (ok) ok = Install(h, gEfiSimpleFileSystemProtocolGuid, drive.Fs->Protocol());
  if (!ok) *error = "the boot services refused the drive's protocols";
  std::u16string controllerName, driveName;
  DriveNames(drive.Config.Kind, &controllerName, &driveName);
  if (ok) Names_.Add(*c, controllerName, *h, driveName);
  return ok;
}

bool BootDevices::InstallPartition(BootDrive& drive, std::string* error) {
  EFI_HANDLE* h = &drive.PartitionHandle;
  bool ok = Install(h, gEfiDevicePathProtocolGuid, drive.PartitionPath.data()) &&
            Install(h, gEfiBlockIoProtocolGuid, drive.Partition->BlockIo()) &&
            Install(h, gEfiDiskIoProtocolGuid, drive.Partition->DiskIo()) &&
            OpenBy(drive.DiskHandle, gEfiBlockIoProtocolGuid, *h, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) &&
            OpenBy(*h, gEfiDiskIoProtocolGuid, *h, EFI_OPEN_PROTOCOL_BY_DRIVER) &&
            Install(h, gEfiSimpleFileSystemProtocolGuid, drive.Fs->Protocol());
  if (!ok) *error = "the boot services refused the partition's protocols";
  return ok;
}

bool BootDevices::Install(EFI_HANDLE* handle, const EFI_GUID& guid, VOID* iface) {
  EFI_STATUS s = Core_.BootServices()->InstallProtocolInterface(handle, GuidPtr(guid), EFI_NATIVE_INTERFACE, iface);
  if (EFI_ERROR(s)) return false;
  Installed_.push_back({*handle, &guid, iface});
  return true;
}

bool BootDevices::OpenBy(EFI_HANDLE handle, const EFI_GUID& guid, EFI_HANDLE controller, UINT32 attributes) {
  VOID* iface = nullptr;
  EFI_STATUS s =
      Core_.BootServices()->OpenProtocol(handle, GuidPtr(guid), &iface, DriverHandle_, controller, attributes);
  if (EFI_ERROR(s)) return false;
  Opens_.push_back({handle, &guid, controller});
  return true;
}

void BootDevices::UninstallSince(size_t installed, size_t opens) {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  while (Opens_.size() > opens) {
    const Open& o = Opens_.back();
    bs->CloseProtocol(o.Handle, GuidPtr(*o.Guid), DriverHandle_, o.Controller);
    Opens_.pop_back();
  }
  while (Installed_.size() > installed) {
    const Installed& i = Installed_.back();
    bs->UninstallProtocolInterface(i.Handle, GuidPtr(*i.Guid), i.Interface);
    Installed_.pop_back();
  }
}

}  // namespace emu
