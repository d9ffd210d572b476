// The board's PCI configuration space: see pci_config_space.h.
#include "emu/board/pci_config_space.h"

#include <cstring>

#include "emu/board/storage_controllers.h"

namespace emu {
namespace {

// Emulates PCI configuration space as a set of functions, each with a register image and a mask of
// writable bits. Add() checks a spec before building its PciFunction, and the BAR arithmetic later
// relies on those checks. The memory-mapped and the legacy port accessors decode their address
// differently but end in the same Read() and Write(), so both see one state. Reads that reach no
// function return all ones and such writes are dropped, which is how software detects an empty
// slot.
bool PowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// A link speed of 0 marks a function without a PCI Express capability, so its capability pointer
// and status bit are not set here.
PciFunction::PciFunction(const PciDeviceSpec& spec) : Spec_(spec) {
  BuildHeader();
  if (Spec_.LinkSpeed != 0) BuildExpressCapability();
}

// Rounds reg down to its dword, so a caller may pass the offset of any byte in it. The image is
// little-endian and memcpy uses host order, so a little-endian host is assumed.
uint32_t PciFunction::Dword(uint16_t reg) const {
  uint32_t v;
  memcpy(&v, &Config_[reg & ~3u], 4);
  return v;
}

void PciFunction::SetDword(uint16_t reg, uint32_t v) { memcpy(&Config_[reg & ~3u], &v, 4); }

// Writes the image directly, past the write masks. Bytes whose mask stays zero, such as the IDs
// and class codes, are then read-only to Write().
void PciFunction::BuildHeader() {
  auto put16 = [this](uint16_t reg, uint16_t v) { memcpy(&Config_[reg], &v, 2); };
  put16(0x00, Spec_.VendorId);
  put16(0x02, Spec_.DeviceId);
  put16(kPciCommand, Spec_.Command);
  Config_[0x08] = Spec_.Revision;
  Config_[0x09] = Spec_.ProgIf;
  Config_[0x0A] = Spec_.SubClass;
  Config_[0x0B] = Spec_.ClassCode;
  put16(kPciSubsystem, Spec_.SubsystemVendorId);
  put16(kPciSubsystem + 2, Spec_.SubsystemId);
  Config_[kPciInterruptLine] = Spec_.InterruptLine;
  Config_[0x3D] = Spec_.InterruptPin;
  if (Spec_.Bridge) {
    Config_[kPciHeaderType] = 0x01;
    Config_[0x18] = Spec_.Bus;
    Config_[0x19] = Spec_.SecondaryBus;
    // A subordinate number below the secondary one would describe an empty bus range, so it is
    // raised: secondary 3 with subordinate 0 gives 3.
    Config_[0x1A] = Spec_.SubordinateBus < Spec_.SecondaryBus ? Spec_.SecondaryBus : Spec_.SubordinateBus;
  }
  for (unsigned i = 0; i < 6; ++i) {
    const PciBarSpec& bar = Spec_.Bars[i];
    // The skip matters for bridges, where the slots from BAR 2 on overlap the bus numbers written
    // above; storing a zero there would erase them.
    if (bar.Size == 0) continue;
    SetDword(kPciBar0 + 4 * i, ApplyBar(i, (uint32_t)bar.Address));
    // The high half of a 64-bit address goes in the next slot, which Add() requires to be unused.
    if (bar.Mem64 && i < 5) SetDword(kPciBar0 + 4 * (i + 1), ApplyBar(i + 1, (uint32_t)(bar.Address >> 32)));
  }
  // Command: I/O, memory, bus master, parity, SERR, interrupt disable.
  WriteMask_[0x04] = 0x47;
  // This is the high byte of the command register, so 0x05 stands for bits 8 and 10 of the word.
  WriteMask_[0x05] = 0x05;
  WriteMask_[0x0C] = 0xFF;  // cache line size
  WriteMask_[0x0D] = 0xFF;  // latency timer
  WriteMask_[kPciInterruptLine] = 0xFF;
  // Device-specific registers past the capability area.
  for (uint32_t r = 0x80; r < kPciConfigSize; ++r) WriteMask_[r] = 0xFF;
}

void PciFunction::BuildExpressCapability() {
  const uint16_t cap = kPciExpressCapability;
  // Software follows the capability pointer only when this status bit is set.
  Config_[kPciStatus] |= 0x10;  // capability list
  Config_[kPciCapabilityPointer] = (uint8_t)cap;
  Config_[cap + 0] = kPciCapIdExpress;
  Config_[cap + 1] = 0;  // last capability
  uint16_t caps = 0x0002;  // version 2, endpoint
  memcpy(&Config_[cap + 2], &caps, 2);
  // Speed goes in bits 0-3 and width in bits 4-9: speed 4 with 16 lanes gives 0x104.
  uint32_t linkCaps = (Spec_.LinkSpeed & 0xF) | ((uint32_t)(Spec_.LinkWidth & 0x3F) << 4);
  memcpy(&Config_[cap + 0x0C], &linkCaps, 4);
  // Reports the link as trained at its full speed and width, with the same bit layout as the
  // capabilities.
  uint16_t linkStatus = (uint16_t)((Spec_.LinkSpeed & 0xF) | ((Spec_.LinkWidth & 0x3F) << 4));
  memcpy(&Config_[cap + 0x12], &linkStatus, 2);
  WriteMask_[cap + 0x08] = 0xFF;  // device control
  WriteMask_[cap + 0x09] = 0xFF;
  WriteMask_[cap + 0x10] = 0xFF;  // link control
  WriteMask_[cap + 0x11] = 0x0F;
}

// A BAR keeps its type bits and only the address bits its size allows, so
// writing all ones and reading back gives the size.
uint32_t PciFunction::ApplyBar(unsigned index, uint32_t v) const {
  if (index >= 6) return 0;
  const PciBarSpec& bar = Spec_.Bars[index];
  // An unused slot reads as 0 whatever is written, which tells software there is no BAR, unless it
  // is the high half of the one before.
  if (bar.Size == 0) {
    // Upper half of the previous 64-bit BAR?
    if (index > 0 && Spec_.Bars[index - 1].Mem64 && Spec_.Bars[index - 1].Size != 0) {
      // For 256 MiB the mask is 0xFFFFFFFFF0000000, so the high half keeps every bit; only sizes
      // above 4 GiB fix some of them.
      uint64_t mask = ~(Spec_.Bars[index - 1].Size - 1);
      return v & (uint32_t)(mask >> 32);
    }
    return 0;
  }
  // Bit 0 marks I/O space. All ones written to a 0x100-byte BAR reads back as 0xFFFFFF01.
  if (bar.Io) return (v & ~(uint32_t)(bar.Size - 1) & 0xFFFFFFFCu) | 0x1;
  uint32_t flags = (bar.Mem64 ? 0x4u : 0u) | (bar.Prefetchable ? 0x8u : 0u);
  // All ones written to a 256 MiB, 64-bit, prefetchable BAR gives 0xF000000C. This works only for
  // power-of-two sizes.
  return (v & (uint32_t)~(bar.Size - 1) & 0xFFFFFFF0u) | flags;
}

void PciFunction::SetMultiFunction(bool on) {
  // Changes bit 7 alone, because the low bits hold the header layout that BuildHeader() chose.
  Config_[kPciHeaderType] = (uint8_t)((Config_[kPciHeaderType] & 0x7F) | (on ? 0x80 : 0));
}

uint32_t PciFunction::Read(uint16_t reg, uint8_t width) const {
  // Natural alignment also keeps an access inside one dword, which the lane arithmetic in Write()
  // depends on.
  if ((width != 1 && width != 2 && width != 4) || reg % width != 0 || reg >= kPciConfigSize) {
    return 0xFFFFFFFFu;
  }
  uint32_t v = 0;
  // A handler that returns true supplies the value, cut here to the access width; false falls back
  // to the image. Width 4 is kept apart because shifting a 32-bit value by 32 is undefined.
  if (ReadHandler_ && ReadHandler_(reg, width, &v)) return width == 4 ? v : v & ((1u << (width * 8)) - 1);
  memcpy(&v, &Config_[reg], width);
  return v;
}

void PciFunction::Write(uint16_t reg, uint8_t width, uint32_t value) {
  if ((width != 1 && width != 2 && width != 4) || reg % width != 0 || reg >= kPciConfigSize) return;
  // A handler that returns true has consumed the write, and the image stays as it was.
  if (WriteHandler_ && WriteHandler_(reg, width, value)) return;
  uint16_t base = reg & ~3u;
  uint32_t old = Dword(base);
  unsigned shift = (reg - base) * 8;
  // A one-byte write at 0x05 has base 0x04, shift 8 and lane mask 0xFF00.
  uint32_t laneMask = (width == 4 ? 0xFFFFFFFFu : ((1u << (width * 8)) - 1)) << shift;
  uint32_t merged = (old & ~laneMask) | ((value << shift) & laneMask);
  // BARs bypass WriteMask_, since their writable bits follow from the size. The merged dword goes
  // through ApplyBar(), so a narrow write keeps the other bytes.
  if (base >= kPciBar0 && base < kPciBar0 + 24) {
    SetDword(base, ApplyBar((base - kPciBar0) / 4, merged));
    return;
  }
  uint32_t writable;
  memcpy(&writable, &WriteMask_[base], 4);
  // Limits the change to bytes the access covers. Writing 0xFFFF to a command register holding
  // 0x0006 leaves 0x0547, the bits its mask allows.
  writable &= laneMask;
  SetDword(base, (old & ~writable) | (merged & writable));
}

// Either adds the whole function or changes nothing: each check returns false before the map is
// touched, with the reason in error unless that is null.
bool PciConfigSpace::Add(const PciDeviceSpec& spec, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (spec.Device > 31 || spec.Function > 7) return fail("device or function number out of range");
  for (unsigned i = 0; i < 6; ++i) {
    const PciBarSpec& bar = spec.Bars[i];
    if (bar.Size == 0) continue;
    // The minimums leave room for the type bits at the bottom of a BAR, two for I/O and four for
    // memory.
    if (!PowerOfTwo(bar.Size) || bar.Size < (bar.Io ? 4u : 16u)) return fail("BAR size is not a power of two");
    if (bar.Mem64 && (i == 5 || spec.Bars[i + 1].Size != 0)) return fail("64-bit BAR needs the next slot free");
    if (!bar.Mem64 && !bar.Io && bar.Size > 0x80000000ULL) return fail("32-bit BAR larger than 2 GiB");
    // ApplyBar() clears address bits below the size, so an unaligned address would read back
    // different from the spec.
    if ((bar.Address & (bar.Size - 1)) != 0) return fail("BAR address not aligned to its size");
  }
  uint32_t key = Key(spec.Bus, spec.Device, spec.Function);
  // A duplicate is refused rather than replaced, so pointers handed out for the existing function
  // stay valid.
  if (Functions_.count(key)) return fail("slot already taken");
  Functions_[key] = std::make_unique<PciFunction>(spec);
  // Function 0 announces further functions of its device.
  PciFunction* f0 = Find(spec.Bus, spec.Device, 0);
  // Recomputed after each addition, so the bit comes out right whether function 0 is added before
  // or after its siblings.
  if (f0) {
    bool multi = false;
    for (uint8_t fn = 1; fn < 8; ++fn) multi |= Find(spec.Bus, spec.Device, fn) != nullptr;
    f0->SetMultiFunction(multi);
  }
  return true;
}

// The returned pointer is still owned by the map; null means the slot is empty.
PciFunction* PciConfigSpace::Find(uint8_t bus, uint8_t dev, uint8_t fn) {
  auto it = Functions_.find(Key(bus, dev, fn));
  return it == Functions_.end() ? nullptr : it->second.get();
}

const PciFunction* PciConfigSpace::Find(uint8_t bus, uint8_t dev, uint8_t fn) const {
  auto it = Functions_.find(Key(bus, dev, fn));
  return it == Functions_.end() ? nullptr : it->second.get();
}

bool PciConfigSpace::SetHandlers(uint8_t bus, uint8_t dev, uint8_t fn, PciRegisterRead read,
                                 PciRegisterWrite write) {
  // The function must have been added first; otherwise the handlers are discarded and the result
  // is false.
  PciFunction* f = Find(bus, dev, fn);
  if (f == nullptr) return false;
  f->SetHandlers(std::move(read), std::move(write));
  return true;
}

std::vector<const PciFunction*> PciConfigSpace::Functions() const {
  std::vector<const PciFunction*> out;
  for (const auto& kv : Functions_) out.push_back(kv.second.get());
  return out;
}

uint64_t PciConfigSpace::ReadEcam(uint64_t offset, uint8_t width) const {
  uint64_t ones = width >= 8 ? ~0ULL : ((1ULL << (width * 8)) - 1);
  // Eight-byte reads are not split into two; they return all ones.
  if (offset >= kPciExpressSize || width > 4) return ones;
  PciAddress a = DecodeEcamOffset(offset);
  const PciFunction* f = Find(a.Bus, a.Device, a.Function);
  if (!f) return ones;
  // Read() reports a bad access as 32 ones, which must be narrowed to the width asked for.
  return f->Read(a.Register, width) & ones;
}

void PciConfigSpace::WriteEcam(uint64_t offset, uint8_t width, uint64_t value) {
  if (offset >= kPciExpressSize || width > 4) return;
  PciAddress a = DecodeEcamOffset(offset);
  PciFunction* f = Find(a.Bus, a.Device, a.Function);
  if (f) f->Write(a.Register, width, (uint32_t)value);
}

uint32_t PciConfigSpace::ReadLegacy(uint32_t address, uint8_t byteOffset, uint8_t width) const {
  uint32_t ones = width >= 4 ? 0xFFFFFFFFu : ((1u << (width * 8)) - 1);
  // Bit 31 enables the access, and the bytes must lie within the four of the data port.
  if (!(address & 0x80000000u) || byteOffset + width > 4) return ones;
  // 0x8000A010 selects bus 0, device 0x14, function 0, register 0x10, which is BAR 0 of the xhci
  // entry below.
  const PciFunction* f = Find((address >> 16) & 0xFF, (address >> 11) & 0x1F, (address >> 8) & 0x7);
  if (!f) return ones;
  // The address holds an 8-bit register number, so this path reaches only the first 256 bytes.
  return f->Read((uint16_t)((address & 0xFC) + byteOffset), width) & ones;
}

void PciConfigSpace::WriteLegacy(uint32_t address, uint8_t byteOffset, uint8_t width, uint32_t value) {
  if (!(address & 0x80000000u) || byteOffset + width > 4) return;
  PciFunction* f = Find((address >> 16) & 0xFF, (address >> 11) & 0x1F, (address >> 8) & 0x7);
  if (f) f->Write((uint16_t)((address & 0xFC) + byteOffset), width, value);
}

std::vector<PciDeviceSpec> DefaultBoardPciDevices() {
  std::vector<PciDeviceSpec> devs;
  auto add = [&devs](const char* name, uint8_t dev, uint8_t fn, uint16_t did, uint8_t cls, uint8_t sub,
                     uint8_t pi) -> PciDeviceSpec& {
    PciDeviceSpec s;
    s.Name = name;
    s.Device = dev;
    s.Function = fn;
    s.VendorId = kVelkPciVendorId;
    s.DeviceId = did;
    s.ClassCode = cls;
    s.SubClass = sub;
    s.ProgIf = pi;
    s.Revision = 0x01;
    s.SubsystemVendorId = kVelkPciVendorId;
    s.SubsystemId = 0x0001;
    s.Command = 0x0006;  // memory decode, bus master
    devs.push_back(s);
    // The reference points into the vector and dies at the next push_back, so callers finish one
    // entry before adding another.
    return devs.back();
  };
  add("host_bridge", 0x00, 0, 0x1000, 0x06, 0x00, 0x00).Command = 0x0006;
  auto bridge = [&add](const char* name, uint8_t bus, uint8_t dev, uint8_t fn, uint8_t secondary) {
    PciDeviceSpec& b = add(name, dev, fn, 0x1070, 0x06, 0x04, 0x00);
    b.Bus = bus;
    b.Command = 0x0007;
    b.Bridge = true;
    // Equal numbers mean that just one bus lies behind each bridge.
    b.SecondaryBus = b.SubordinateBus = secondary;
  };
  // The storage controllers and their bridges (storage_controllers.h).
  bridge("chipset_bridge", 0, kChipsetBridgeDevice, kChipsetBridgeFunction, kChipsetBus);
  bridge("processor_bridge", 0, kProcessorBridgeDevice, kProcessorBridgeFunction, kProcessorBus);
  bridge("second_die_bridge", kSecondDieRootBus, kSecondDieBridgeDevice, kSecondDieBridgeFunction, kSecondDieBus);
  auto onBus = [&add](const char* name, uint8_t bus, uint8_t fn, uint16_t did, uint8_t cls, uint8_t sub,
                      uint8_t pi) -> PciDeviceSpec& {
    PciDeviceSpec& d = add(name, 0, fn, did, cls, sub, pi);
    d.Bus = bus;
    return d;
  };
  // Function 0 of each multi-function storage device: the device's own
  // system function (no driver).
  onBus("chipset_function0", kChipsetBus, 0, 0x1080, 0x08, 0x80, 0x00);
  // A PCI scan probes function 0 first and skips the device if it is absent, so these entries make
  // the storage functions beside them discoverable.
  onBus("processor_function0", kProcessorBus, 0, 0x1081, 0x08, 0x80, 0x00);
  onBus("second_die_function0", kSecondDieBus, 0, 0x1082, 0x08, 0x80, 0x00);
  {
    PciDeviceSpec& s = onBus("sata", kChipsetBus, kChipsetSataFunction, 0x1030, 0x01, 0x06, 0x01);
    s.Bars[5] = {0x1000, false, false, false, 0xFE510000};  // AHCI base
    s.InterruptPin = 1;
  }
  {
    PciDeviceSpec& s = onBus("processor_sata", kProcessorBus, kProcessorSataFunction, 0x1031, 0x01, 0x06, 0x01);
    s.Bars[5] = {0x1000, false, false, false, 0xFE511000};
    s.InterruptPin = 1;
  }
  {
    PciDeviceSpec& n = onBus("nvme", kSecondDieBus, kSecondDieStorageFunction, 0x1020, 0x01, 0x08, 0x02);
    n.Bars[0] = {0x4000, false, true, false, 0xFE500000};
    n.InterruptPin = 1;
    // Speed 4 with 4 lanes shows as 0x44 in the link registers.
    n.LinkSpeed = 4;
    n.LinkWidth = 4;
  }
  {
    PciDeviceSpec& g = add("graphics", 0x01, 0, 0x1010, 0x03, 0x00, 0x00);
    g.Command = 0x0007;
    // Being 64-bit, this BAR also takes slot 1, so the next one is BAR 2.
    g.Bars[0] = {0x10000000, false, true, true, 0xD0000000};  // frame buffer, 256 MiB
    g.Bars[2] = {0x00040000, false, false, false, 0xFE400000};
    g.Bars[4] = {0x100, true, false, false, 0xE000};
    g.InterruptPin = 1;
    g.LinkSpeed = 4;
    g.LinkWidth = 16;
  }
  {
    PciDeviceSpec& x = add("xhci", 0x14, 0, 0x1040, 0x0C, 0x03, 0x30);
    // No link speed is set for this entry, so it gets no PCI Express capability.
    x.Bars[0] = {0x10000, false, true, false, 0xFE520000};
    x.InterruptPin = 1;
  }
  {
    PciDeviceSpec& e = add("ethernet", 0x1C, 0, 0x1050, 0x02, 0x00, 0x00);
    e.Bars[0] = {0x20000, false, false, false, 0xFE540000};
    e.Bars[2] = {0x20, true, false, false, 0xE100};
    e.InterruptPin = 1;
    e.LinkSpeed = 2;
    e.LinkWidth = 1;
  }
  {
    PciDeviceSpec& l = add("lpc_bridge", 0x1F, 0, 0x1060, 0x06, 0x01, 0x00);
    l.Command = 0x0007;
  }
  return devs;
}

}  // namespace emu
