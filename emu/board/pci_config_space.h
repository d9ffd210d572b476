// PciConfigSpace: the configuration space of the board's PCI functions,
// reached through the PCI Express memory-mapped window at 0xF0000000 (ECAM:
// bus << 20 | device << 15 | function << 12 | register) or the legacy
// 0xCF8/0xCFC ports. Functions behave like hardware: read-only identity
// registers, writable command and device-specific registers, BARs that
// answer size probing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace emu {

// The window decodes buses 0-127 (128 MiB: the second die's buses start at
// 0x40), so it ends below the chipset's fixed registers at 0xFEC00000 and
// up; configuration reads of higher buses find no decoder and read as all
// ones, as absent functions do.
constexpr uint64_t kPciExpressBase = 0xF0000000ULL;
constexpr unsigned kPciExpressBusCount = 128;
constexpr uint64_t kPciExpressSize = (uint64_t)kPciExpressBusCount << 20;
constexpr uint32_t kPciConfigSize = 4096;

struct PciBarSpec {
  uint64_t Size = 0;  // 0: BAR not implemented; else a power of two
  bool Io = false;
  bool Mem64 = false;  // takes this BAR and the next
  bool Prefetchable = false;
  uint64_t Address = 0;  // assigned at power-on
};

struct PciDeviceSpec {
  std::string Name;
  uint8_t Bus = 0, Device = 0, Function = 0;
  uint16_t VendorId = 0, DeviceId = 0;
  uint8_t ClassCode = 0, SubClass = 0, ProgIf = 0, Revision = 0;
  uint16_t SubsystemVendorId = 0, SubsystemId = 0;
  uint16_t Command = 0;  // initial command register
  uint8_t InterruptPin = 0, InterruptLine = 0xFF;
  std::array<PciBarSpec, 6> Bars{};
  // PCI Express capability at 0x40 when LinkSpeed != 0 (1: 2.5 GT/s ... 5: 32 GT/s).
  uint8_t LinkSpeed = 0, LinkWidth = 0;
  // A PCI-to-PCI bridge (header type 1): its primary, secondary and
  // subordinate bus numbers at 0x18-0x1A.
  bool Bridge = false;
  uint8_t SecondaryBus = 0, SubordinateBus = 0;
};

// Device-specific behaviour of a function's registers: a read handler that
// returns true has answered the access; a write handler that returns true
// has taken it (the plain register file is then left as it is).
using PciRegisterRead = std::function<bool(uint16_t reg, uint8_t width, uint32_t* value)>;
using PciRegisterWrite = std::function<bool(uint16_t reg, uint8_t width, uint32_t value)>;

// Where an ECAM offset lands.
struct PciAddress {
  uint8_t Bus, Device, Function;
  uint16_t Register;
};
constexpr PciAddress DecodeEcamOffset(uint64_t offset) {
  return {(uint8_t)((offset >> 20) & 0xFF), (uint8_t)((offset >> 15) & 0x1F), (uint8_t)((offset >> 12) & 0x7),
          (uint16_t)(offset & 0xFFF)};
}
constexpr uint64_t EcamOffset(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg) {
  return ((uint64_t)bus << 20) | ((uint64_t)(dev & 0x1F) << 15) | ((uint64_t)(fn & 7) << 12) | (reg & 0xFFF);
}

// Register offsets used by the board and its tests.
constexpr uint16_t kPciVendorId = 0x00;
constexpr uint16_t kPciCommand = 0x04;
constexpr uint16_t kPciStatus = 0x06;
constexpr uint16_t kPciClassRevision = 0x08;
constexpr uint16_t kPciHeaderType = 0x0E;
constexpr uint16_t kPciBar0 = 0x10;
constexpr uint16_t kPciSubsystem = 0x2C;
constexpr uint16_t kPciCapabilityPointer = 0x34;
constexpr uint16_t kPciInterruptLine = 0x3C;
constexpr uint16_t kPciExpressCapability = 0x40;
constexpr uint8_t kPciCapIdExpress = 0x10;

class PciFunction {
 public:
  explicit PciFunction(const PciDeviceSpec& spec);

  const PciDeviceSpec& Spec() const { return Spec_; }
  // Width 1, 2 or 4 at a naturally aligned register; anything else reads as
  // all ones and writes nothing.
  uint32_t Read(uint16_t reg, uint8_t width) const;
  void Write(uint16_t reg, uint8_t width, uint32_t value);
  void SetMultiFunction(bool on);
  void SetHandlers(PciRegisterRead read, PciRegisterWrite write) {
    ReadHandler_ = std::move(read);
    WriteHandler_ = std::move(write);
  }

 private:
  uint32_t Dword(uint16_t reg) const;
  void SetDword(uint16_t reg, uint32_t v);
  uint32_t ApplyBar(unsigned index, uint32_t v) const;
  void BuildHeader();
  void BuildExpressCapability();

  PciDeviceSpec Spec_;
  std::array<uint8_t, kPciConfigSize> Config_{};
  std::array<uint8_t, kPciConfigSize> WriteMask_{};
  PciRegisterRead ReadHandler_;
  PciRegisterWrite WriteHandler_;
};

class PciConfigSpace {
 public:
  // False when the device description is not valid (device > 31, function > 7, a BAR size
  // that is not a power of two, a 64-bit BAR in slot 5) or the slot is taken.
  bool Add(const PciDeviceSpec& spec, std::string* error = nullptr);
  PciFunction* Find(uint8_t bus, uint8_t dev, uint8_t fn);
  // Gives a present function device-specific register behaviour; false when
  // the function is absent.
  bool SetHandlers(uint8_t bus, uint8_t dev, uint8_t fn, PciRegisterRead read, PciRegisterWrite write);
  const PciFunction* Find(uint8_t bus, uint8_t dev, uint8_t fn) const;
  std::vector<const PciFunction*> Functions() const;

  // ECAM window accesses (offset inside the window). Absent functions read
  // as all ones and ignore writes.
  uint64_t ReadEcam(uint64_t offset, uint8_t width) const;
  void WriteEcam(uint64_t offset, uint8_t width, uint64_t value);

  // Legacy mechanism: address as written to 0xCF8 (bit 31 enable, bus 23:16,
  // device 15:11, function 10:8, register 7:2), byteOffset 0-3 of 0xCFC.
  uint32_t ReadLegacy(uint32_t address, uint8_t byteOffset, uint8_t width) const;
  void WriteLegacy(uint32_t address, uint8_t byteOffset, uint8_t width, uint32_t value);

 private:
  static uint32_t Key(uint8_t bus, uint8_t dev, uint8_t fn) { return ((uint32_t)bus << 8) | (dev << 3) | fn; }
  std::map<uint32_t, std::unique_ptr<PciFunction>> Functions_;
};

// The simulated board's PCI functions: host bridge, graphics, xHCI,
// Ethernet, the LPC bridge, the bridges of the storage controllers (see
// StorageControllers) and the controllers behind them.
std::vector<PciDeviceSpec> DefaultBoardPciDevices();
// The vendor id the simulated board's own devices carry.
constexpr uint16_t kVelkPciVendorId = 0x1F5E;

}  // namespace emu
