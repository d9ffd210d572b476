// Device paths of the board's drives: see drive_paths.h.
#include "emu/devices/drive_paths.h"

#include <cstring>

#include "emu/core/device_path_util.h"
#include "uefi/protocol/device_path.h"

namespace emu {

namespace {

void AppendControllerPrefix(std::vector<uint8_t>* out, UINT8 pciDevice) {
  ACPI_HID_DEVICE_PATH root{};
  root.HID = EISA_PNP_ID(0x0A03);
  root.UID = 0;
  AppendDevicePathNode(out, root, ACPI_DEVICE_PATH, ACPI_DP);
  PCI_DEVICE_PATH pci{};
  pci.Device = pciDevice;
  pci.Function = 0;
  AppendDevicePathNode(out, pci, HARDWARE_DEVICE_PATH, HW_PCI_DP);
}

UINT8 ControllerDevice(DriveKind kind) {
  return kind == DriveKind::Nvme ? kNvmePciDevice : kind == DriveKind::Sata ? kSataPciDevice : kXhciPciDevice;
}

void AppendDriveNodes(std::vector<uint8_t>* out, DriveKind kind) {
  switch (kind) {
    case DriveKind::Nvme: {
      AppendControllerPrefix(out, ControllerDevice(kind));
      NVME_NAMESPACE_DEVICE_PATH ns{};
      ns.NamespaceId = 1;
      ns.NamespaceUuid = kNvmeNamespaceEui64;
      AppendDevicePathNode(out, ns, MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP);
      break;
    }
    case DriveKind::Sata: {
      AppendControllerPrefix(out, ControllerDevice(kind));
      SATA_DEVICE_PATH sata{};
      sata.HBAPortNumber = 0;
      sata.PortMultiplierPortNumber = 0xFFFF;  // directly attached
      sata.Lun = 0;
      AppendDevicePathNode(out, sata, MESSAGING_DEVICE_PATH, MSG_SATA_DP);
      break;
    }
    case DriveKind::Usb: {
      AppendControllerPrefix(out, ControllerDevice(kind));
      USB_DEVICE_PATH usb{};
      usb.ParentPortNumber = kUsbStickPort;
      usb.InterfaceNumber = 0;
      AppendDevicePathNode(out, usb, MESSAGING_DEVICE_PATH, MSG_USB_DP);
      break;
    }
  }
}

}  // namespace

std::vector<uint8_t> ControllerDevicePath(DriveKind kind) {
  std::vector<uint8_t> out;
  AppendControllerPrefix(&out, ControllerDevice(kind));
  AppendDevicePathEnd(&out);
  return out;
}

std::vector<uint8_t> DriveDevicePath(DriveKind kind) {
  std::vector<uint8_t> out;
  AppendDriveNodes(&out, kind);
  AppendDevicePathEnd(&out);
  return out;
}

std::vector<uint8_t> PartitionDevicePath(DriveKind kind, const GptPartition& partition) {
  std::vector<uint8_t> out;
  AppendDriveNodes(&out, kind);
  HARDDRIVE_DEVICE_PATH hd{};
  hd.PartitionNumber = partition.Number;
  hd.PartitionStart = partition.FirstLba;
  hd.PartitionSize = partition.LastLba - partition.FirstLba + 1;
  memcpy(hd.Signature, &partition.UniqueGuid, sizeof hd.Signature);
  hd.MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
  hd.SignatureType = SIGNATURE_TYPE_GUID;
  AppendDevicePathNode(&out, hd, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  AppendDevicePathEnd(&out);
  return out;
}

}  // namespace emu
