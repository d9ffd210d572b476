// DataFabric: the processor's data-fabric functions in PCI configuration
// space and the memory controllers behind them, as the setup program reads
// them:
//
// - 00:18.0-00:18.2, the fabric of die 0: function 1 holds the node number
//   of the second die's node device (byte 0x204, twice the node) and the
//   fabric-instance select (register 0x10C, bits 0-2); function 2 answers
//   the selected memory channel's base registers 0x40 and 0x48 (0 when the
//   channel has no memory);
// - 00:19.0, the second die's node device: register 0x84 holds the die's
//   root bus (0x40);
// - the system-management network of each die, through the index/data
//   pair 0xB8/0xBC of its root complex (00:00.0 and 40:00.0): per channel
//   the presence register (offset 0x50104 channel A, 0x150104 channel B;
//   bit 31 set when the channel has memory) and the DRAM timing registers
//   of its memory controller (0x50000 + register, 0x150000 + register).
//
// The fabric's own functions carry the processor vendor's PCI vendor id
// (kFabricVendorId), which is how firmware tells them from other devices.
#pragma once

#include <cstdint>
#include <map>

#include "emu/board/pci_config_space.h"

namespace emu {

constexpr uint16_t kFabricVendorId = 0x1022;
constexpr uint8_t kFabricDevice = 0x18;
constexpr uint8_t kSecondDieNodeDevice = 0x19;
constexpr unsigned kMemoryChannels = 4;  // die 0 A, die 0 B, die 1 A, die 1 B

class DataFabric {
 public:
  // Adds the fabric's functions to `pci` and takes over their registers.
  explicit DataFabric(PciConfigSpace& pci);
  DataFabric(const DataFabric&) = delete;
  DataFabric& operator=(const DataFabric&) = delete;

  // Channel 0-3: whether it holds memory (all four by default).
  void SetChannelPresent(unsigned channel, bool present);
  bool ChannelPresent(unsigned channel) const { return channel < kMemoryChannels && Present_[channel]; }
  // A memory controller register of a channel (the register offset within
  // the controller's block, 0x000-0xFFF).
  void SetTimingRegister(unsigned channel, uint32_t reg, uint32_t value);
  uint32_t TimingRegister(unsigned channel, uint32_t reg) const;
  // The system-management-network register of die 0 or 1.
  uint32_t SmnRead(unsigned die, uint32_t address) const;
  void SmnWrite(unsigned die, uint32_t address, uint32_t value);
  unsigned SelectedInstance() const { return Instance_; }

 private:
  bool RootComplexRead(unsigned die, uint16_t reg, uint8_t width, uint32_t* value) const;
  bool RootComplexWrite(unsigned die, uint16_t reg, uint8_t width, uint32_t value);

  bool Present_[kMemoryChannels] = {true, true, true, true};
  // Per channel: register offset -> value.
  std::map<uint32_t, uint32_t> Timings_[kMemoryChannels];
  std::map<uint32_t, uint32_t> OtherSmn_[2];
  uint32_t SmnIndex_[2] = {0, 0};
  unsigned Instance_ = 0;
};

}  // namespace emu
