// The device paths of the board's drives, as the PCI map of the board
// places their controllers: the NVMe controller at 00:02.0, the AHCI
// controller at 00:11.0 (port 0) and the xHCI controller at 00:14.0 (the
// stick on root port 3); and the hard-drive node of a GPT partition.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/devices/drive_config.h"
#include "emu/devices/gpt_layout.h"

namespace emu {

constexpr UINT8 kNvmePciDevice = 0x02;
constexpr UINT8 kSataPciDevice = 0x11;
constexpr UINT8 kXhciPciDevice = 0x14;
constexpr UINT8 kUsbStickPort = 3;

// The drive's controller, PciRoot(0x0)/Pci(<device>,0x0), end node included.
std::vector<uint8_t> ControllerDevicePath(DriveKind kind);
// The whole drive, end node included:
//   PciRoot(0x0)/Pci(0x2,0x0)/NVMe(0x1,<EUI-64>)
//   PciRoot(0x0)/Pci(0x11,0x0)/Sata(0x0,0xFFFF,0x0)
//   PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)
std::vector<uint8_t> DriveDevicePath(DriveKind kind);
// The drive's path followed by HD(number,GPT,<partition GUID>,start,size).
std::vector<uint8_t> PartitionDevicePath(DriveKind kind, const GptPartition& partition);

}  // namespace emu
