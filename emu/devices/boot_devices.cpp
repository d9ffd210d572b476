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
    // The stick's name comes from the same default UsbIdentity that AddDrive gives its
    // UsbIoDevice, so the two agree.
    case DriveKind::Usb: *controller = u"Velk xHCI Controller", *drive = UsbIdentity{}.Product; break;
  }
}

// The model a drive reports: the board's, or the kind's default.
std::u16string DriveModel(const DriveConfig& config) {
  std::u16string controller, model;
  DriveNames(config.Kind, &controller, &model);
  if (config.Model.empty()) return model;
  // Each char becomes one UTF-16 unit, which is right for ASCII model names.
  return std::u16string(config.Model.begin(), config.Model.end());
}

// Builds what DiskInfoService reports. AddDrive calls it for NVMe and SATA drives only, so the
// branches that are not NVMe stand for SATA. The port matters to SATA alone and is 0 otherwise.
DriveIdentity IdentityOf(const DriveConfig& config, UINT64 blocks) {
  DriveIdentity id;
  id.Model = Utf16ToUtf8(DriveModel(config).c_str());
  id.Serial = config.Kind == DriveKind::Nvme ? "VELKNV0001" : "VELKSA0001";
  id.Firmware = "1.0";
  id.Blocks = blocks;
  id.AhciPort = config.Kind == DriveKind::Sata ? DriveSataPort(config) : 0;
  return id;
}

// The board's name of the port a drive sits on ("SATA6G_3", "M.2_1",
// "M.2_2"; "USB" for the stick).
std::string PortName(const DriveConfig& config) {
  switch (config.Kind) {
    case DriveKind::Nvme: return "M.2_2";
    // Ports count from 0 in the config and from 1 in the board's names, so port 2 is SATA6G_3. A
    // SATA drive in the M.2 socket goes by the socket's name instead.
    case DriveKind::Sata: return config.M2Socket ? "M.2_1" : "SATA6G_" + std::to_string(config.Port + 1);
    case DriveKind::Usb: break;
  }
  return "USB";
}

std::string PathText(const std::vector<uint8_t>& path) {
  return DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data()), path.size());
}

}  // namespace

// Installs the storage drivers' handle, then the drives, then the ATAPI devices. A drive or device
// that fails is recorded as an event and rolled back by its own Add method, so the remaining ones
// are still tried.
BootDevices::BootDevices(Core& core, const std::vector<DriveConfig>& drives, const std::string& stateDir,
                         const std::vector<AtapiConfig>& atapi, PciConfigAccess pci)
    : Core_(core), Pci_(std::move(pci)) {
  // This must come first: it creates DriverHandle_, which OpenBy names as the agent of every open.
  // Without it no drive is added.
  if (!Install(&DriverHandle_, gEfiComponentName2ProtocolGuid, Names_.Protocol())) {
    Core_.GetRecorder().Event("boot_device_error", {{"kind", "all"}, {"error", "no handle for the storage drivers"}});
    return;
  }
  for (const DriveConfig& config : drives) {
    std::string error;
    if (!AddDrive(config, stateDir, &error))
      Core_.GetRecorder().Event("boot_device_error", {{"kind", DriveKindName(config.Kind)}, {"error", error}});
  }
  for (const AtapiConfig& config : atapi) {
    std::string error;
    if (!AddAtapi(config, &error)) Core_.GetRecorder().Event("boot_device_error", {{"kind", "atapi"}, {"error", error}});
  }
}

BootDevices::~BootDevices() {
  // The body runs before the members are destroyed, so the interfaces are withdrawn while the
  // drives behind them still exist. Without a core there are no boot services to call.
  if (HaveCore()) UninstallSince(0, 0);
}

const BootDrive* BootDevices::Find(DriveKind kind) const {
  // Returns the first drive of the kind in the order they were added, or null. The object stays
  // owned by Drives_.
  for (const auto& d : Drives_)
    if (d->Config.Kind == kind) return d.get();
  return nullptr;
}

// A missing image is made complete under a name of its own and then linked
// into place, so that a second platform starting at the same time either
// makes its own or opens the finished one, never a half-written one.
bool BootDevices::CreateImage(BootDrive& drive, const std::string& image, uint64_t size, std::string* error) {
  // The process id keeps two platforms that start together from building in the same temporary
  // file.
  std::string temporary = image + ".new." + std::to_string(getpid());
  bool created = false;
  auto store = BlockStore::OpenFile(temporary, size, &created, error);
  // A store without created means that a file of this name already existed. It is not ours, so it
  // is left in place and not unlinked.
  if (!store || !created) {
    if (store) *error = temporary + " is in the way";
    return false;
  }
  // A USB image stays all zeros, as AddDrive looks for no partition on it.
  bool ok = drive.Config.Kind == DriveKind::Usb || WriteGpt(drive, *store, error);
  store.reset();
  // link fails with EEXIST where a rename would replace the image. Losing that race counts as
  // success: Created becomes false and OpenStore opens the other platform's image.
  bool linked = ok && link(temporary.c_str(), image.c_str()) == 0;
  // errno belongs to link only when ok is true, because otherwise link was not called.
  if (ok && !linked && errno != EEXIST) {
    *error = image + ": " + strerror(errno);
    ok = false;
  }
  drive.Created = linked;
  // This removes only the temporary name. After a successful link the same file lives on under the
  // image's name.
  unlink(temporary.c_str());
  return ok;
}

bool BootDevices::WriteGpt(const BootDrive& drive, BlockStore& store, std::string* error) {
  const DriveConfig& c = drive.Config;
  // The config's partition GUID is used only when HasEspGuid is set; otherwise the kind's default
  // applies.
  return WriteGptWithEsp(store, DefaultDiskGuid(c.Kind), c.HasEspGuid ? c.EspGuid : DefaultEspGuid(c.Kind), error);
}

// Gives the drive its bytes. With no usable image path it makes a fresh memory store; otherwise it
// opens the image, creating it first if it is missing. The configured size is checked in every
// case, although an existing image keeps its own size.
bool BootDevices::OpenStore(BootDrive& drive, const std::string& stateDir, std::string* error) {
  const DriveConfig& c = drive.Config;
  // The limit is 1 TiB in MiB, 1048576, and is tested before the shift below turns MiB into bytes:
  // 64 becomes 67108864.
  if (c.SizeMiB == 0 || c.SizeMiB > (BlockStore::kMaxSize >> 20)) {
    *error = "drive size out of range";
    return false;
  }
  uint64_t size = c.SizeMiB << 20;
  std::string image = c.Image;
  // A relative path is taken from the state directory. Without one the path becomes empty and the
  // drive lives in memory.
  if (!image.empty() && image[0] != '/') image = stateDir.empty() ? "" : stateDir + "/" + image;
  if (image.empty()) {
    drive.Store = BlockStore::InMemory(size);
    drive.Created = true;
    // Memory starts out as zeros on each run, so the partition table is written every time, with
    // the same exception for USB as in CreateImage.
    return c.Kind == DriveKind::Usb || WriteGpt(drive, *drive.Store, error);
  }
  if (access(image.c_str(), F_OK) != 0 && !CreateImage(drive, image, size, error)) return false;
  bool created = false;
  // The image should exist by now, made by CreateImage or by another platform. The local created
  // is not used; drive.Created keeps what CreateImage found.
  drive.Store = BlockStore::OpenFile(image, size, &created, error);
  return drive.Store != nullptr;
}

// The image's partition table is read, never rewritten.
bool BootDevices::FindEsp(BootDrive& drive, std::string* error) {
  GptDisk disk;
  if (!ReadGpt(*drive.Store, &disk, error)) return false;
  for (const GptPartition& p : disk.Partitions) {
    // Type GUIDs are compared as raw bytes, and the first match wins if the table lists several
    // system partitions.
    if (memcmp(&p.TypeGuid, &gEfiSystemPartitionTypeGuid, sizeof(EFI_GUID)) == 0) {
      drive.Esp = p;
      return true;
    }
  }
  *error = "the partition table has no EFI system partition";
  return false;
}

// Builds everything the drive needs before it installs the first protocol. The installed
// interfaces and device paths point into the BootDrive and the objects it owns, so the drive must
// outlive them: on failure they are withdrawn before it is destroyed, and on success it moves into
// Drives_.
bool BootDevices::AddDrive(const DriveConfig& config, const std::string& stateDir, std::string* error) {
  auto drive = std::make_unique<BootDrive>();
  drive->Config = config;
  if (!PopulateDriveDirectory(config.HostDir, config.Kind, error)) return false;
  if (!OpenStore(*drive, stateDir, error)) return false;
  UINT64 blocks = drive->Store->Size() / kGptBlockSize;
  bool usb = config.Kind == DriveKind::Usb;
  drive->Disk = std::make_unique<BlockDevice>(*drive->Store, BlockWindow{0, blocks, kGptBlockSize, usb, false, false});
  drive->DiskPath = DriveDevicePath(config);
  std::string partitionError;
  // Finding no system partition is not fatal. The drive is still installed without a partition
  // handle, and the reason is recorded once the installation has succeeded.
  bool partitioned = !usb && FindEsp(*drive, &partitionError);
  UINT64 volumeBytes = drive->Store->Size();
  if (partitioned) {
    // LastLba is inclusive, hence the + 1: blocks 2048 to 4095 make a count of 2048.
    UINT64 first = drive->Esp.FirstLba, count = drive->Esp.LastLba - drive->Esp.FirstLba + 1;
    drive->Partition =
        std::make_unique<BlockDevice>(*drive->Store, BlockWindow{first, count, kGptBlockSize, false, true, false});
    drive->PartitionPath = PartitionDevicePath(config, drive->Esp);
    volumeBytes = count * kGptBlockSize;
  }
  if (usb) drive->Usb = std::make_unique<UsbIoDevice>(UsbIdentity{});
  else drive->Info = std::make_unique<DiskInfoService>(config.Kind, IdentityOf(config, blocks));
  drive->Fs = std::make_unique<HostDirectoryFs>(config.HostDir, volumeBytes, usb ? u"VELKUSB" : u"EFI");
  drive->ControllerPath = ControllerDevicePath(config);
  // These marks are the list lengths before this drive, so a rollback leaves the protocols and
  // opens of earlier drives alone.
  size_t installed = Installed_.size(), opens = Opens_.size();
  if (!InstallDrive(*drive, error) || (partitioned && !InstallPartition(*drive, error))) {
    Names_.Remove(drive->ControllerHandle);
    UninstallSince(installed, opens);
    // This has to follow the uninstalling, because it recognises a dead controller by its missing
    // PCI I/O protocol.
    ForgetRemovedControllers();
    return false;
  }
  if (!usb && !partitioned)
    Core_.GetRecorder().Event("boot_device_error", {{"kind", DriveKindName(config.Kind)}, {"error", partitionError}});
  Core_.GetRecorder().Event("boot_device", {{"kind", DriveKindName(config.Kind)},
                                            {"path", PathText(partitioned ? drive->PartitionPath : drive->DiskPath)},
                                            {"image", drive->Store->Path().empty() ? "memory" : drive->Store->Path()},
                                            {"dir", config.HostDir},
                                            {"created", drive->Created},
                                            {"model", Utf16ToUtf8(DriveModel(config).c_str())},
                                            {"port", PortName(config)}});
  // Only the pointer moves, so the addresses given to the boot services stay valid.
  Drives_.push_back(std::move(drive));
  return true;
}

// Finds or creates the handle for a controller, keyed by the bytes of its device path, so drives
// with equal controller paths share one handle. On failure a half-built entry stays in the map;
// the caller must run UninstallSince and then ForgetRemovedControllers to clear it.
bool BootDevices::ControllerHandle(const std::vector<uint8_t>& path, const ControllerLocation& at,
                                   EFI_HANDLE* handle) {
  auto it = Controllers_.find(path);
  if (it != Controllers_.end()) {
    *handle = it->second.Handle;
    return true;
  }
  // PciIo is held by pointer, so moving the entry into the map does not change the address
  // installed below.
  Controller c{nullptr, std::make_unique<PciIoDevice>(at.Bus, at.Device, at.Function, Pci_)};
  auto inserted = Controllers_.emplace(path, std::move(c)).first;
  // h points into the map entry, so the first Install stores the new handle there and the second
  // adds its protocol to that same handle.
  EFI_HANDLE* h = &inserted->second.Handle;
  // The path's bytes live in the map's key, which never moves.
  if (!Install(h, gEfiDevicePathProtocolGuid, const_cast<uint8_t*>(inserted->first.data())) ||
      !Install(h, gEfiPciIoProtocolGuid, inserted->second.PciIo->Protocol()) ||
      !OpenBy(*h, gEfiDevicePathProtocolGuid, *h, EFI_OPEN_PROTOCOL_BY_DRIVER)) {
    return false;
  }
  *handle = *h;
  return true;
}

// Drops the entries whose controller a rollback has taken away. Erasing frees the path bytes and
// the PciIoDevice, so it must not happen while their protocols are installed. A controller set up
// by an earlier drive still answers for PCI I/O and is kept.
void BootDevices::ForgetRemovedControllers() {
  for (auto it = Controllers_.begin(); it != Controllers_.end();) {
    VOID* iface = nullptr;
    // The handle is null when the first Install in ControllerHandle failed, and there is then
    // nothing to ask the boot services about.
    bool present = it->second.Handle != nullptr &&
                   !EFI_ERROR(Core_.BootServices()->HandleProtocol(it->second.Handle, GuidPtr(gEfiPciIoProtocolGuid),
                                                                   &iface));
    // erase returns the next entry, which keeps the iterator usable.
    it = present ? std::next(it) : Controllers_.erase(it);
  }
}

// Adds a device with only a device path and disk information; no block protocol or file system is
// installed for it. It follows the pattern of AddDrive: take marks, install, roll back on failure,
// and hand the object over at the end.
bool BootDevices::AddAtapi(const AtapiConfig& config, std::string* error) {
  auto dev = std::make_unique<AtapiDevice>();
  dev->Config = config;
  dev->Path = AtapiDevicePath(config.Port);
  DriveIdentity id;
  id.Model = config.Model;
  id.Serial = "VELKOD0001";
  id.Firmware = "1.0";
  id.AhciPort = config.Port;
  id.Packet = true;
  dev->Info = std::make_unique<DiskInfoService>(DriveKind::Sata, id);
  // This config is no real drive. It only yields the path and the location of the SATA controller,
  // so the device shares that handle with SATA drives of the same controller path.
  DriveConfig chipset{DriveKind::Sata};
  EFI_HANDLE controller = nullptr;
  size_t installed = Installed_.size(), opens = Opens_.size();
  bool ok = ControllerHandle(ControllerDevicePath(chipset), DriveControllerLocation(chipset), &controller) &&
            Install(&dev->Handle, gEfiDevicePathProtocolGuid, dev->Path.data()) &&
            OpenBy(controller, gEfiDevicePathProtocolGuid, dev->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) &&
            Install(&dev->Handle, gEfiDiskInfoProtocolGuid, dev->Info->Protocol());
  if (!ok) {
    *error = "the boot services refused the ATAPI device";
    // The path and the disk information belong to dev, which is freed on return, so they are
    // withdrawn first.
    UninstallSince(installed, opens);
    ForgetRemovedControllers();
    return false;
  }
  Names_.Add(controller, u"Velk AHCI Controller", dev->Handle, std::u16string(config.Model.begin(), config.Model.end()));
  Core_.GetRecorder().Event("boot_device", {{"kind", "atapi"},
                                            {"path", PathText(dev->Path)},
                                            {"model", config.Model},
                                            {"port", "SATA6G_" + std::to_string(config.Port + 1)}});
  Atapi_.push_back(std::move(dev));
  return true;
}

// Sets up the controller and then the drive's own handle. Each step runs only if the earlier ones
// succeeded, and nothing is undone here: AddDrive rolls back when this returns false.
bool BootDevices::InstallDrive(BootDrive& drive, std::string* error) {
  EFI_HANDLE* c = &drive.ControllerHandle;
  if (!ControllerHandle(drive.ControllerPath, DriveControllerLocation(drive.Config), c)) {
    *error = "the boot services refused the drive's controller";
    return false;
  }
  EFI_HANDLE* h = &drive.DiskHandle;
  // The device path goes first because it creates the handle, which the next step needs to record
  // the drive as a child of its controller.
  bool ok = Install(h, gEfiDevicePathProtocolGuid, drive.DiskPath.data()) &&
            OpenBy(*c, gEfiDevicePathProtocolGuid, *h, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) &&
            Install(h, gEfiBlockIoProtocolGuid, drive.Disk->BlockIo()) &&
            Install(h, gEfiDiskIoProtocolGuid, drive.Disk->DiskIo());
  // AddDrive sets exactly one of Usb and Info, so a stick gets USB I/O and the other kinds get
  // disk information.
  if (ok && drive.Usb) ok = Install(h, gEfiUsbIoProtocolGuid, drive.Usb->Protocol());
  if (ok && drive.Info) ok = Install(h, gEfiDiskInfoProtocolGuid, drive.Info->Protocol());
  if (ok) ok = OpenBy(*h, gEfiDiskIoProtocolGuid, *h, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (ok) ok = Install(h, gEfiSimpleFileSystemProtocolGuid, drive.Fs->Protocol());
  if (!ok) *error = "the boot services refused the drive's protocols";
  std::u16string controllerName, driveName;
  DriveNames(drive.Config.Kind, &controllerName, &driveName);
  if (ok) Names_.Add(*c, controllerName, *h, DriveModel(drive.Config));
  return ok;
}

// Needs DiskHandle, so it runs after InstallDrive. Opening the disk's Block I/O for the new handle
// records the partition as the disk's child, just as a drive is recorded under its controller. A
// failure is left for AddDrive to roll back.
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
  // The handle is copied after the call, since a null handle is filled in by it. Only the GUID's
  // address is kept, so callers must pass GUIDs that live as long as this object, as the global
  // ones do.
  Installed_.push_back({*handle, &guid, iface});
  return true;
}

// Opens a protocol in the name of DriverHandle_ and notes it, so that UninstallSince can close it
// with the same handle, agent and controller. The interface pointer itself is not needed.
bool BootDevices::OpenBy(EFI_HANDLE handle, const EFI_GUID& guid, EFI_HANDLE controller, UINT32 attributes) {
  VOID* iface = nullptr;
  EFI_STATUS s =
      Core_.BootServices()->OpenProtocol(handle, GuidPtr(guid), &iface, DriverHandle_, controller, attributes);
  if (EFI_ERROR(s)) return false;
  Opens_.push_back({handle, &guid, controller});
  return true;
}

// Takes back whatever was added after the two marks, newest first; marks of 0 take back
// everything. With a mark of 7 and 11 installed entries, indexes 10 down to 7 go.
void BootDevices::UninstallSince(size_t installed, size_t opens) {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  // Opens are closed first because a protocol that is still open by a driver can refuse to be
  // uninstalled.
  while (Opens_.size() > opens) {
    const Open& o = Opens_.back();
    bs->CloseProtocol(o.Handle, GuidPtr(*o.Guid), DriverHandle_, o.Controller);
    // o refers into the vector, so the entry is popped only after its last use.
    Opens_.pop_back();
  }
  while (Installed_.size() > installed) {
    const Installed& i = Installed_.back();
    bs->UninstallProtocolInterface(i.Handle, GuidPtr(*i.Guid), i.Interface);
    Installed_.pop_back();
  }
}

}  // namespace emu
