// Device paths of the board's drives: see drive_paths.h.
#include "emu/devices/drive_paths.h"

#include <cstring>

#include "emu/board/storage_controllers.h"
#include "emu/core/device_path_util.h"
#include "uefi/protocol/device_path.h"

namespace emu {

namespace {

// Builds the binary UEFI device paths of the drives from a DriveConfig. The Append helpers add
// nodes to a growing byte vector in path order: ACPI root, PCI nodes, then the drive's own node;
// the public functions close the path with the end node. AppendControllerPrefix and
// DriveControllerLocation make the same choice by kind and M2Socket, one as path nodes and the
// other as bus, device and function, so a new kind or socket has to be added to both.
void AppendRoot(std::vector<uint8_t>* out, uint32_t uid) {
  ACPI_HID_DEVICE_PATH root{};
  root.HID = EISA_PNP_ID(0x0A03);
  root.UID = uid;
  AppendDevicePathNode(out, root, ACPI_DEVICE_PATH, ACPI_DP);
}

void AppendPci(std::vector<uint8_t>* out, uint8_t device, uint8_t function) {
  PCI_DEVICE_PATH pci{};
  pci.Device = device;
  pci.Function = function;
  AppendDevicePathNode(out, pci, HARDWARE_DEVICE_PATH, HW_PCI_DP);
}

// Writes no end node, so callers can append the drive's node behind it. The USB controller sits
// directly on the root, hence one PCI node where the other kinds have a bridge and a function.
void AppendControllerPrefix(std::vector<uint8_t>* out, const DriveConfig& drive) {
  switch (drive.Kind) {
    case DriveKind::Nvme:
      AppendRoot(out, kSecondDieRootUid);
      AppendPci(out, kSecondDieBridgeDevice, kSecondDieBridgeFunction);
      AppendPci(out, 0, kSecondDieStorageFunction);
      break;
    case DriveKind::Sata:
      AppendRoot(out, 0);
      if (drive.M2Socket) {
        AppendPci(out, kProcessorBridgeDevice, kProcessorBridgeFunction);
        AppendPci(out, 0, kProcessorSataFunction);
      } else {
        AppendPci(out, kChipsetBridgeDevice, kChipsetBridgeFunction);
        AppendPci(out, 0, kChipsetSataFunction);
      }
      break;
    case DriveKind::Usb:
      AppendRoot(out, 0);
      AppendPci(out, kXhciPciDevice, 0);
      break;
  }
}

void AppendSata(std::vector<uint8_t>* out, uint32_t port) {
  SATA_DEVICE_PATH sata{};
  sata.HBAPortNumber = (UINT16)port;
  sata.PortMultiplierPortNumber = 0xFFFF;  // directly attached
  sata.Lun = 0;
  AppendDevicePathNode(out, sata, MESSAGING_DEVICE_PATH, MSG_SATA_DP);
}

void AppendDriveNodes(std::vector<uint8_t>* out, const DriveConfig& drive) {
  AppendControllerPrefix(out, drive);
  switch (drive.Kind) {
    case DriveKind::Nvme: {
      NVME_NAMESPACE_DEVICE_PATH ns{};
      ns.NamespaceId = 1;
      ns.NamespaceUuid = kNvmeNamespaceEui64;
      AppendDevicePathNode(out, ns, MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP);
      break;
    }
    case DriveKind::Sata: AppendSata(out, DriveSataPort(drive)); break;
    case DriveKind::Usb: {
      USB_DEVICE_PATH usb{};
      usb.ParentPortNumber = kUsbStickPort;
      usb.InterfaceNumber = 0;
      AppendDevicePathNode(out, usb, MESSAGING_DEVICE_PATH, MSG_USB_DP);
      break;
    }
  }
}

}  // namespace

ControllerLocation DriveControllerLocation(const DriveConfig& drive) {
  switch (drive.Kind) {
    case DriveKind::Nvme: return {kSecondDieBus, 0, kSecondDieStorageFunction};
    case DriveKind::Sata:
      return drive.M2Socket ? ControllerLocation{kProcessorBus, 0, kProcessorSataFunction}
                            : ControllerLocation{kChipsetBus, 0, kChipsetSataFunction};
    case DriveKind::Usb: break;
  }
  // USB drives, and a kind outside the enum, land on the xHCI controller on bus 0.
  return {0, kXhciPciDevice, 0};
}

// The M.2 socket has a fixed port on its controller, so drive.Port is ignored when M2Socket is
// set.
uint32_t DriveSataPort(const DriveConfig& drive) { return drive.M2Socket ? kM2SocketSataPort : drive.Port; }

std::vector<uint8_t> ControllerDevicePath(const DriveConfig& drive) {
  std::vector<uint8_t> out;
  AppendControllerPrefix(&out, drive);
  AppendDevicePathEnd(&out);
  return out;
}

std::vector<uint8_t> DriveDevicePath(const DriveConfig& drive) {
  std::vector<uint8_t> out;
  AppendDriveNodes(&out, drive);
  AppendDevicePathEnd(&out);
  return out;
}

std::vector<uint8_t> PartitionDevicePath(const DriveConfig& drive, const GptPartition& partition) {
  std::vector<uint8_t> out;
  AppendDriveNodes(&out, drive);
  HARDDRIVE_DEVICE_PATH hd{};
  hd.PartitionNumber = partition.Number;
  hd.PartitionStart = partition.FirstLba;
  // LastLba is inclusive: a partition from block 2048 to 4095 has 4095 - 2048 + 1 = 2048 blocks.
  hd.PartitionSize = partition.LastLba - partition.FirstLba + 1;
  // The signature field is a byte array, so the GUID is copied in its memory layout; SignatureType
  // below tells readers to take it as a GUID.
  memcpy(hd.Signature, &partition.UniqueGuid, sizeof hd.Signature);
  hd.MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
  hd.SignatureType = SIGNATURE_TYPE_GUID;
  AppendDevicePathNode(&out, hd, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  AppendDevicePathEnd(&out);
  return out;
}

std::vector<uint8_t> AtapiDevicePath(uint32_t port) {
  std::vector<uint8_t> out;
  // The default M2Socket of false selects the chipset's controller. The port goes straight to
  // AppendSata, so this config's own Port plays no part.
  DriveConfig chipset{DriveKind::Sata};
  AppendControllerPrefix(&out, chipset);
  AppendSata(&out, port);
  AppendDevicePathEnd(&out);
  return out;
}

}  // namespace emu
