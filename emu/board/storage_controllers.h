// Where the board's storage controllers sit in its PCI hierarchy, and which
// socket each port of theirs is wired to:
//
// - the chipset's SATA controller, function 1 of device 0 behind the bridge
//   at 00:01.1: the six ports SATA6G_1 to SATA6G_6 (ports 0-5);
// - the processor's SATA controller, function 2 of device 0 behind the
//   bridge at 00:08.1: its port 4 is the M.2_1 socket;
// - the second die's storage function, function 2 of device 0 behind the
//   bridge at device 8 function 1 of the die's root bus (0x40, reached as
//   root bridge 1): the NVMe controller of the M.2_2 socket.
#pragma once

#include <cstdint>

namespace emu {

constexpr uint8_t kChipsetBridgeDevice = 0x01;
constexpr uint8_t kChipsetBridgeFunction = 1;
constexpr uint8_t kChipsetBus = 0x02;
constexpr uint8_t kChipsetSataFunction = 1;
constexpr unsigned kChipsetSataPorts = 6;

constexpr uint8_t kProcessorBridgeDevice = 0x08;
constexpr uint8_t kProcessorBridgeFunction = 1;
constexpr uint8_t kProcessorBus = 0x03;
constexpr uint8_t kProcessorSataFunction = 2;
constexpr uint32_t kM2SocketSataPort = 4;

constexpr uint8_t kSecondDieRootBus = 0x40;
constexpr uint32_t kSecondDieRootUid = 1;  // PciRoot(0x1)
constexpr uint8_t kSecondDieBridgeDevice = 0x08;
constexpr uint8_t kSecondDieBridgeFunction = 1;
constexpr uint8_t kSecondDieBus = 0x41;
constexpr uint8_t kSecondDieStorageFunction = 2;

}  // namespace emu
