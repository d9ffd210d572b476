// The processor's data fabric and memory controllers: see data_fabric.h.
#include "emu/board/data_fabric.h"

namespace emu {
namespace {

// Registers the fabric's PCI functions and answers their special registers from this object's
// state. Reads and writes arrive through handlers: function 1 sets the selected instance that
// function 2 then uses, and each die's root complex stores an address in its index register for
// the following data access. Data accesses go to SmnRead or SmnWrite, which map the address to a
// channel's presence flag, its timing map, or a per-die map for everything else. The index and the
// selection persist between accesses, so callers must set them first.
constexpr uint16_t kNodeOfSecondDie = 0x204;  // fabric function 1: twice the node number
constexpr uint16_t kInstanceSelect = 0x10C;   // fabric function 1
constexpr uint16_t kChannelBase0 = 0x40;      // fabric function 2
constexpr uint16_t kChannelBase1 = 0x48;
constexpr uint16_t kNodeRootBus = 0x84;       // node device
constexpr uint16_t kSmnIndex = 0xB8;          // root complex
constexpr uint16_t kSmnData = 0xBC;
constexpr uint32_t kChannelABlock = 0x50000;
constexpr uint32_t kChannelBBlock = 0x150000;
constexpr uint32_t kChannelPresence = 0x104;  // within a channel's block
constexpr uint32_t kBlockSize = 0x1000;

// The DRAM timings every channel starts with (DDR4-3200 22-22-22-52), packed
// as the memory controller keeps them:
//   0x200 tCL 5:0, tRAS 14:8, tRCDRD 21:16, tRCDWR 29:24
//   0x204 tRP 5:0, tRC 15:8, tRTP 28:24
//   0x208 tRRDS 4:0, tRRDL 12:8, tFAW 23:16, tWTRS 28:24
//   0x20C tWTRL 6:0, tWR 14:8, tCWL 21:16, tCKE 28:24
//   0x210 tRDRDSCL 5:0, tWRWRSCL 13:8, tRDRDSC 19:16, tRDRDSD 27:24
//   0x214 tRDRDDD 3:0, tWRWRSC 11:8, tWRWRSD 19:16, tWRWRDD 27:24
//   0x218 tRDWR 5:0, tWRRD 11:8
//   0x21C tRFC 10:0, tRFC2 26:16
//   0x220 tRFC4 10:0
//   0x224 tREFI 15:0
//   0x228 tSTAG 7:0, tMOD 13:8
constexpr struct {
  // Reg is an offset within the channel's block. For example, the first value packs 22, 52, 22, 22
  // from the low byte up, giving 0x16163416.
  uint32_t Reg, Value;
} kDefaultTimings[] = {
    {0x200, 22u | 52u << 8 | 22u << 16 | 22u << 24},
    {0x204, 22u | 74u << 8 | 12u << 24},
    {0x208, 8u | 11u << 8 | 48u << 16 | 4u << 24},
    {0x20C, 12u | 24u << 8 | 16u << 16 | 8u << 24},
    {0x210, 4u | 4u << 8 | 1u << 16 | 5u << 24},
    {0x214, 4u | 1u << 8 | 7u << 16 | 7u << 24},
    {0x218, 10u | 3u << 8},
    {0x21C, 560u | 416u << 16},
    {0x220, 256u},
    {0x224, 12480u},
    {0x228, 7u | 24u << 8},
};

// Width 4 is handled apart because shifting a 32-bit one by 32 bits is undefined. Width 2 keeps
// the low 16 bits.
uint32_t Masked(uint32_t v, uint8_t width) { return width == 4 ? v : v & ((1u << (width * 8)) - 1); }

}  // namespace

// The handlers set here capture this, so the object must outlive any access that pci passes to
// them. The functions have to be added before Find is used on them below.
DataFabric::DataFabric(PciConfigSpace& pci) {
  auto add = [&pci](const char* name, uint8_t bus, uint8_t dev, uint8_t fn, uint16_t vendor, uint16_t did,
                    uint8_t cls, uint8_t sub) {
    PciDeviceSpec s;
    s.Name = name;
    s.Bus = bus;
    s.Device = dev;
    s.Function = fn;
    s.VendorId = vendor;
    s.DeviceId = did;
    s.ClassCode = cls;
    s.SubClass = sub;
    pci.Add(s);
  };
  add("fabric_f0", 0, kFabricDevice, 0, kFabricVendorId, 0x1440, 0x06, 0x00);
  add("fabric_f1", 0, kFabricDevice, 1, kFabricVendorId, 0x1441, 0x06, 0x00);
  add("fabric_f2", 0, kFabricDevice, 2, kFabricVendorId, 0x1442, 0x06, 0x00);
  add("second_die_node", 0, kSecondDieNodeDevice, 0, kFabricVendorId, 0x1448, 0x06, 0x00);
  add("second_die_root", 0x40, 0, 0, kFabricVendorId, 0x1480, 0x06, 0x00);

  // Node 1 (the second die): device (2 / 2 - 8) mod 32 = 0x19.
  pci.Find(0, kFabricDevice, 1)->Write(kNodeOfSecondDie, 1, 2);
  // Stored as plain configuration data, since no handler here covers this register.
  pci.Find(0, kSecondDieNodeDevice, 0)->Write(kNodeRootBus, 4, 0x40);
  pci.SetHandlers(
      0, kFabricDevice, 1,
      [this](uint16_t reg, uint8_t width, uint32_t* v) {
        // Matches any byte of the dword. Returning false leaves the other registers, such as the
        // vendor id, to the stored configuration space.
        if ((reg & ~3u) != kInstanceSelect) return false;
        *v = Masked(Instance_, width) >> ((reg & 3u) * 8);
        return true;
      },
      [this](uint16_t reg, uint8_t width, uint32_t value) {
        if (reg != kInstanceSelect || width < 1) return false;
        // Keeps three bits, so 0xFFFFFFF8 selects instance 0. Instances 2-7 are accepted, but
        // function 2 reports no memory for them.
        Instance_ = value & 0x7;
        return true;
      });
  pci.SetHandlers(
      0, kFabricDevice, 2,
      [this](uint16_t reg, uint8_t width, uint32_t* v) {
        // Unlike the instance select, this needs the exact register offset; a read at 0x41 is not
        // claimed.
        if (reg != kChannelBase0 && reg != kChannelBase1) return false;
        // Instance n is die 0's channel n (A, B); the base of a channel
        // with memory is not 0.
        const bool present = Instance_ < 2 && Present_[Instance_];
        *v = Masked(present ? (reg == kChannelBase0 ? 0x00000001u : 0x00000401u) : 0, width);
        return true;
      },
      nullptr);
  // Both root complexes share the same code. The die number is captured by value, so each pair of
  // handlers keeps its own.
  for (unsigned die = 0; die < 2; ++die) {
    pci.SetHandlers(
        die == 0 ? 0 : 0x40, 0, 0,
        [this, die](uint16_t reg, uint8_t width, uint32_t* v) { return RootComplexRead(die, reg, width, v); },
        [this, die](uint16_t reg, uint8_t width, uint32_t value) { return RootComplexWrite(die, reg, width, value); });
  }
  for (unsigned ch = 0; ch < kMemoryChannels; ++ch)
    for (const auto& t : kDefaultTimings) Timings_[ch][t.Reg] = t.Value;
}

void DataFabric::SetChannelPresent(unsigned channel, bool present) {
  if (channel < kMemoryChannels) Present_[channel] = present;
}

void DataFabric::SetTimingRegister(unsigned channel, uint32_t reg, uint32_t value) {
  // Offsets are rounded down to a dword, so 0x206 and 0x204 name the same entry. A channel or
  // offset out of range is ignored.
  if (channel < kMemoryChannels && reg < kBlockSize) Timings_[channel][reg & ~3u] = value;
}

uint32_t DataFabric::TimingRegister(unsigned channel, uint32_t reg) const {
  if (channel >= kMemoryChannels) return 0;
  auto it = Timings_[channel].find(reg & ~3u);
  // Uses find rather than indexing, which would add an entry and is not possible in a const
  // method. Registers never set read as 0.
  return it == Timings_[channel].end() ? 0 : it->second;
}

uint32_t DataFabric::SmnRead(unsigned die, uint32_t address) const {
  // A die that does not exist reads as all ones, while an unset register of a real die reads as 0.
  if (die > 1) return 0xFFFFFFFFu;
  for (unsigned half = 0; half < 2; ++half) {
    const uint32_t block = half == 0 ? kChannelABlock : kChannelBBlock;
    if (address < block || address >= block + kBlockSize) continue;
    // Two channels per die: die 1 with address 0x150210 has half 1, so it is channel 3, register
    // 0x210.
    const unsigned channel = die * 2 + half;
    // Presence is computed from the flag and not kept in the timing map, so SetChannelPresent
    // takes effect on the next read.
    if (address - block == kChannelPresence) return Present_[channel] ? 0x80000000u : 0;
    return TimingRegister(channel, address - block);
  }
  auto it = OtherSmn_[die].find(address & ~3u);
  return it == OtherSmn_[die].end() ? 0 : it->second;
}

void DataFabric::SmnWrite(unsigned die, uint32_t address, uint32_t value) {
  if (die > 1) return;
  for (unsigned half = 0; half < 2; ++half) {
    const uint32_t block = half == 0 ? kChannelABlock : kChannelBBlock;
    if (address < block || address >= block + kBlockSize) continue;
    // Returns before the timing map is touched; the flag changes only through SetChannelPresent.
    if (address - block == kChannelPresence) return;  // read-only
    SetTimingRegister(die * 2 + half, address - block, value);
    return;
  }
  // Addresses outside both channel blocks are remembered per die and read back as written.
  OtherSmn_[die][address & ~3u] = value;
}

bool DataFabric::RootComplexRead(unsigned die, uint16_t reg, uint8_t width, uint32_t* value) const {
  // Only full dword accesses are claimed; narrower ones return false, as do other registers.
  if (width != 4) return false;
  if (reg == kSmnIndex) {
    *value = SmnIndex_[die];
    return true;
  }
  if (reg == kSmnData) {
    *value = SmnRead(die, SmnIndex_[die]);
    return true;
  }
  return false;
}

bool DataFabric::RootComplexWrite(unsigned die, uint16_t reg, uint8_t width, uint32_t value) {
  if (width != 4) return false;
  if (reg == kSmnIndex) {
    // Has no effect on the network by itself; the address is used when the data register is next
    // accessed, and stays in place for repeated accesses.
    SmnIndex_[die] = value;
    return true;
  }
  if (reg == kSmnData) {
    SmnWrite(die, SmnIndex_[die], value);
    return true;
  }
  return false;
}

}  // namespace emu
