// BootDevices: the board's boot drives, installed the way their controller,
// partition and file-system drivers would leave them once connected:
//
// - NVMe and SATA drives: a handle with the whole-drive device path, Block
//   I/O and Disk I/O over the image file, Disk Info (NVMe or AHCI), and a
//   child handle for the GPT's EFI system partition (the drive's path and a
//   hard-drive node; Block I/O with LogicalPartition, Disk I/O). The
//   partition's Simple File System shows the drive's host directory; the
//   whole-drive handle carries the same file system, so that a boot option
//   naming the whole drive finds the removable-media default file on it.
// - The USB stick: removable media without a partition table, USB I/O with
//   the stick's descriptors, Block I/O, Disk I/O and the file system.
//
// Each drive's controller has a handle of its own (the PCI function's
// device path), and one more handle stands for the storage drivers: it is
// the agent of every open and carries their Component Name 2 (StorageNames),
// which names the controller and, as its child, the drive. The controller's
// device path is opened BY_DRIVER and BY_CHILD_CONTROLLER for the drive;
// every file system holds the Disk I/O of its handle open BY_DRIVER (the
// handle itself the controller), as a file-system driver does, so
// OpenProtocolInformation shows it.
// Records "boot_device" {kind, path, image, dir, created, model, port} for
// every drive (and {kind "atapi", path, model, port} for a packet device)
// and "boot_device_error" {kind, error} when a drive cannot be set up; such
// a drive is left out (or, with a bad partition table, its partition).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "emu/devices/block_device.h"
#include "emu/devices/block_store.h"
#include "emu/devices/disk_info_service.h"
#include "emu/devices/drive_config.h"
#include "emu/devices/drive_paths.h"
#include "emu/devices/gpt_layout.h"
#include "emu/devices/host_directory_fs.h"
#include "emu/devices/pci_io_device.h"
#include "emu/devices/storage_names.h"
#include "emu/devices/usb_io_device.h"

namespace emu {

struct BootDrive {
  DriveConfig Config;
  std::unique_ptr<BlockStore> Store;
  std::unique_ptr<BlockDevice> Disk;
  std::unique_ptr<BlockDevice> Partition;  // NVMe and SATA, when the GPT has an ESP
  std::unique_ptr<DiskInfoService> Info;   // NVMe and SATA
  std::unique_ptr<UsbIoDevice> Usb;        // the stick
  std::unique_ptr<HostDirectoryFs> Fs;
  std::vector<uint8_t> ControllerPath;
  std::vector<uint8_t> DiskPath;
  std::vector<uint8_t> PartitionPath;
  GptPartition Esp;
  EFI_HANDLE ControllerHandle = nullptr;
  EFI_HANDLE DiskHandle = nullptr;
  EFI_HANDLE PartitionHandle = nullptr;
  bool Created = false;  // the image was made this run
};

// A packet device (an optical drive without media): a handle with its
// device path and Disk Info, the child of the chipset's SATA controller.
struct AtapiDevice {
  AtapiConfig Config;
  std::unique_ptr<DiskInfoService> Info;
  std::vector<uint8_t> Path;
  EFI_HANDLE Handle = nullptr;
};

class BootDevices {
 public:
  // Relative image paths are taken from stateDir; with an empty stateDir
  // every drive's blocks live in memory. Drives on one controller share its
  // handle, which carries the controller's PCI I/O over `pci`.
  BootDevices(Core& core, const std::vector<DriveConfig>& drives, const std::string& stateDir,
              const std::vector<AtapiConfig>& atapi = {}, PciConfigAccess pci = {});
  // Closes the opens and removes every protocol.
  ~BootDevices();
  BootDevices(const BootDevices&) = delete;
  BootDevices& operator=(const BootDevices&) = delete;

  const std::vector<std::unique_ptr<BootDrive>>& Drives() const { return Drives_; }
  // The first drive of that kind; NULL when the board has none.
  const BootDrive* Find(DriveKind kind) const;
  const std::vector<std::unique_ptr<AtapiDevice>>& Atapi() const { return Atapi_; }
  // The handle that stands for the storage drivers.
  EFI_HANDLE DriverHandle() const { return DriverHandle_; }

 private:
  struct Installed {
    EFI_HANDLE Handle;
    const EFI_GUID* Guid;
    VOID* Interface;
  };
  struct Open {
    EFI_HANDLE Handle;
    const EFI_GUID* Guid;
    EFI_HANDLE Controller;
  };
  bool AddDrive(const DriveConfig& config, const std::string& stateDir, std::string* error);
  bool OpenStore(BootDrive& drive, const std::string& stateDir, std::string* error);
  bool CreateImage(BootDrive& drive, const std::string& image, uint64_t size, std::string* error);
  static bool WriteGpt(const BootDrive& drive, BlockStore& store, std::string* error);
  bool FindEsp(BootDrive& drive, std::string* error);
  bool InstallDrive(BootDrive& drive, std::string* error);
  // The handle of the controller at `path` (installed on first use).
  bool ControllerHandle(const std::vector<uint8_t>& path, const ControllerLocation& at, EFI_HANDLE* handle);
  bool AddAtapi(const AtapiConfig& config, std::string* error);
  // Drops the controllers a failed drive's roll-back uninstalled.
  void ForgetRemovedControllers();
  bool InstallPartition(BootDrive& drive, std::string* error);
  bool Install(EFI_HANDLE* handle, const EFI_GUID& guid, VOID* iface);
  bool OpenBy(EFI_HANDLE handle, const EFI_GUID& guid, EFI_HANDLE controller, UINT32 attributes);
  void UninstallSince(size_t installed, size_t opens);

  Core& Core_;
  StorageNames Names_;
  EFI_HANDLE DriverHandle_ = nullptr;
  std::vector<std::unique_ptr<BootDrive>> Drives_;
  std::vector<std::unique_ptr<AtapiDevice>> Atapi_;
  struct Controller {
    EFI_HANDLE Handle;
    std::unique_ptr<PciIoDevice> PciIo;
  };
  std::map<std::vector<uint8_t>, Controller> Controllers_;
  PciConfigAccess Pci_;
  std::vector<Installed> Installed_;
  std::vector<Open> Opens_;
};

}  // namespace emu
