// The device paths of the board's drives, as the PCI map of the board
// places their controllers (emu/board/storage_controllers.h): the NVMe
// controller of the M.2_2 socket on the second die
// (PciRoot(0x1)/Pci(0x8,0x1)/Pci(0x0,0x2)), the chipset's SATA controller
// (PciRoot(0x0)/Pci(0x1,0x1)/Pci(0x0,0x1)), the processor's SATA controller
// of the M.2_1 socket (PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x2)) and the xHCI
// controller at 00:14.0 (the stick on root port 3); and the hard-drive node
// of a GPT partition.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/devices/drive_config.h"
#include "emu/devices/gpt_layout.h"

namespace emu {

constexpr UINT8 kXhciPciDevice = 0x14;
constexpr UINT8 kUsbStickPort = 3;

// Where a drive's controller sits: bus, device and function.
struct ControllerLocation {
  uint8_t Bus, Device, Function;
};
ControllerLocation DriveControllerLocation(const DriveConfig& drive);
// The SATA port a drive is attached to (its controller's port number).
uint32_t DriveSataPort(const DriveConfig& drive);

// The drive's controller, end node included.
std::vector<uint8_t> ControllerDevicePath(const DriveConfig& drive);
// The whole drive, end node included:
//   PciRoot(0x1)/Pci(0x8,0x1)/Pci(0x0,0x2)/NVMe(0x1,<EUI-64>)
//   PciRoot(0x0)/Pci(0x1,0x1)/Pci(0x0,0x1)/Sata(<port>,0xFFFF,0x0)
//   PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x2)/Sata(0x4,0xFFFF,0x0)  (port=m2_1)
//   PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)
std::vector<uint8_t> DriveDevicePath(const DriveConfig& drive);
// The drive's path followed by HD(number,GPT,<partition GUID>,start,size).
std::vector<uint8_t> PartitionDevicePath(const DriveConfig& drive, const GptPartition& partition);
// The same for the board's default drive of a kind.
inline std::vector<uint8_t> DriveDevicePath(DriveKind kind) { return DriveDevicePath(DriveConfig{kind}); }
inline std::vector<uint8_t> PartitionDevicePath(DriveKind kind, const GptPartition& partition) {
  return PartitionDevicePath(DriveConfig{kind}, partition);
}

// An ATAPI device on port `port` of the chipset's SATA controller.
std::vector<uint8_t> AtapiDevicePath(uint32_t port);

}  // namespace emu
