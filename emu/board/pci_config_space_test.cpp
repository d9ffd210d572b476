// Tests of the board's PCI configuration space.
#include "emu/board/pci_config_space.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

// Checks the simulated PCI configuration space through its public calls alone. The fixture gives
// each test a fresh Pci holding the default board, so register writes and installed handlers
// cannot leak between tests. Read and Write turn a bus, device, function and register into a
// window offset and use the ECAM path; the legacy port test calls Pci directly. The expected
// values are tied to the default device list, so a change there must be matched here. Tests that
// need their own device set build a local PciConfigSpace instead.
class PciConfigSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs on a partly filled
    // board; the device name tells which description was refused.
    for (const PciDeviceSpec& d : DefaultBoardPciDevices()) ASSERT_TRUE(Pci.Add(d)) << d.Name;
  }
  uint64_t Read(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width) {
    // EcamOffset masks the device to 5 bits and the function to 3, so passing device 32 would
    // silently address device 0.
    return Pci.ReadEcam(EcamOffset(bus, dev, fn, reg), width);
  }
  void Write(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width, uint64_t v) {
    Pci.WriteEcam(EcamOffset(bus, dev, fn, reg), width, v);
  }
  PciConfigSpace Pci;
};

TEST(PciEcam, DecodesBusDeviceFunctionRegister) {
  // The fields do not overlap: 0x1200000 + 0xF8000 + 0x5000 + 0xABC gives 0x12FDABC, and decoding
  // must split it at the same bit positions.
  PciAddress a = DecodeEcamOffset((0x12ULL << 20) | (0x1FULL << 15) | (0x5ULL << 12) | 0xABC);
  EXPECT_EQ(a.Bus, 0x12);
  EXPECT_EQ(a.Device, 0x1F);
  EXPECT_EQ(a.Function, 5);
  EXPECT_EQ(a.Register, 0xABC);
  EXPECT_EQ(EcamOffset(0x12, 0x1F, 5, 0xABC), (0x12ULL << 20) | (0x1FULL << 15) | (0x5ULL << 12) | 0xABC);
}

TEST_F(PciConfigSpaceTest, PresentDevicesReportIdentityAndClass) {
  struct Case {
    uint8_t Bus, Dev, Fn;
    uint32_t ClassProgIf;  // class << 16 | subclass << 8 | prog-if
  } cases[] = {{0, 0x00, 0, 0x060000},   {0, 0x01, 0, 0x030000},   {0x41, 0, 2, 0x010802}, {0x02, 0, 1, 0x010601},
               {0x03, 0, 2, 0x010601},   {0, 0x14, 0, 0x0C0330},   {0, 0x1C, 0, 0x020000}, {0, 0x1F, 0, 0x060100},
               {0, 0x01, 1, 0x060400},   {0, 0x08, 1, 0x060400},   {0x40, 0x08, 1, 0x060400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (int)c.Bus << ":" << (int)c.Dev << "." << (int)c.Fn);
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, kPciVendorId, 2), kVelkPciVendorId);
    // The low byte of this dword is the revision, so the shift leaves class, subclass and prog-if
    // in the layout of ClassProgIf.
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, kPciClassRevision, 4) >> 8, c.ClassProgIf);
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, kPciVendorId, 4) & 0xFFFF, kVelkPciVendorId);
    // 0x0B is the top byte of the dword at 0x08, so a one-byte read must give the class alone:
    // 0x01 for 0x010802.
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, 0x0B, 1), c.ClassProgIf >> 16);
  }
}

// The bridges in front of the storage controllers: header type 1 with their
// bus numbers, and function 0 of each storage device announcing the others.
TEST_F(PciConfigSpaceTest, StorageBridgesNameTheirSecondaryBuses) {
  struct Case {
    uint8_t Bus, Dev, Fn, Secondary;
  } cases[] = {{0, 0x01, 1, 0x02}, {0, 0x08, 1, 0x03}, {0x40, 0x08, 1, 0x41}};
  for (const Case& c : cases) {
    // Bit 7 is the multi-function flag and is masked off, since only the header layout matters
    // here.
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, kPciHeaderType, 1) & 0x7F, 1u);
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, 0x18, 1), c.Bus);
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, 0x19, 1), c.Secondary);
    // Subordinate equal to secondary means that no further bus lies behind the bridge.
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, 0x1A, 1), c.Secondary);
    EXPECT_EQ(Read(c.Secondary, 0, 0, kPciHeaderType, 1), 0x80u) << "function 0 is multi-function";
  }
  // The window reaches the second die's buses (through the MMIO offset).
  EXPECT_EQ(Pci.ReadEcam(0x41ULL << 20 | 2 << 12 | 0x0A, 1), 0x08u);
}

TEST_F(PciConfigSpaceTest, HandlersTakeTheirRegistersAndLeaveTheRest) {
  // The write handler captures this by reference, so it has to outlive every write to 0xB0.
  uint32_t written = 0;
  ASSERT_TRUE(Pci.SetHandlers(
      0, 0x1F, 0,
      [](uint16_t reg, uint8_t, uint32_t* v) {
        // Returning false hands the access back to the plain register file, which the 0xB4 check
        // below depends on.
        if (reg != 0xB0) return false;
        *v = 0xA1B2C3D4;
        return true;
      },
      [&written](uint16_t reg, uint8_t, uint32_t v) {
        if (reg != 0xB0) return false;
        written = v;
        return true;
      }));
  EXPECT_EQ(Read(0, 0x1F, 0, 0xB0, 4), 0xA1B2C3D4u);
  // The handler ignores the width and returns all 32 bits, so the cut to 0xC3D4 has to happen in
  // the code that calls it.
  EXPECT_EQ(Read(0, 0x1F, 0, 0xB0, 2), 0xC3D4u) << "a narrower read keeps its width";
  Write(0, 0x1F, 0, 0xB0, 4, 0x55);
  EXPECT_EQ(written, 0x55u);
  Write(0, 0x1F, 0, 0xB4, 4, 0x66);
  EXPECT_EQ(Read(0, 0x1F, 0, 0xB4, 4), 0x66u) << "other registers stay plain";
  EXPECT_FALSE(Pci.SetHandlers(0, 0x1E, 0, nullptr, nullptr));
}

TEST_F(PciConfigSpaceTest, AbsentFunctionsReadAllOnesAndIgnoreWrites) {
  // The cases include a missing function on a present device (0:00.1) and a bus beyond the window:
  // 255:31.7 gives offset 0xFFFF000, past the size of 0x8000000.
  struct Case {
    uint8_t Bus, Dev, Fn;
  } absent[] = {{0, 0x03, 0}, {0, 0x00, 1}, {1, 0x00, 0}, {255, 31, 7}};
  for (const Case& c : absent) {
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, 0, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, 0, 2), 0xFFFFu);
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, 0x0E, 1), 0xFFu);
    Write(c.Bus, c.Dev, c.Fn, kPciCommand, 2, 0x0007);
    // Reading back after the write shows that writing to an empty slot does not bring a function
    // into being.
    EXPECT_EQ(Read(c.Bus, c.Dev, c.Fn, kPciCommand, 2), 0xFFFFu);
  }
  // Past the window and unaligned or 8-byte accesses read all ones as well.
  EXPECT_EQ(Pci.ReadEcam(kPciExpressSize, 4), 0xFFFFFFFFu);
  // The host bridge is present at 0:00.0, so the all-ones answers here come from the access shape,
  // not from an absent function.
  EXPECT_EQ(Read(0, 0, 0, 0x01, 2), 0xFFFFu);
  EXPECT_EQ(Read(0, 0, 0, 0x00, 8), ~0ULL);
}

TEST_F(PciConfigSpaceTest, IdentityIsReadOnlyCommandIsWritableWithinItsMask) {
  Write(0x41, 0, 2, kPciVendorId, 4, 0x12345678);
  EXPECT_EQ(Read(0x41, 0, 2, kPciVendorId, 2), kVelkPciVendorId);
  Write(0x41, 0, 2, kPciCommand, 2, 0xFFFF);
  // Of the 16 ones written only bits 0, 1, 2, 6, 8 and 10 stick, which is 0x0547.
  EXPECT_EQ(Read(0x41, 0, 2, kPciCommand, 2), 0x0547u);
  Write(0x41, 0, 2, kPciCommand, 1, 0x00);
  // The one-byte write clears the low byte only; the high byte 0x05 must survive.
  EXPECT_EQ(Read(0x41, 0, 2, kPciCommand, 2), 0x0500u);
  // Device-specific registers keep what is written.
  Write(0x41, 0, 2, 0x100, 4, 0xDEADBEEF);
  EXPECT_EQ(Read(0x41, 0, 2, 0x100, 4), 0xDEADBEEFu);
  // Registers are little-endian, so the upper half of the dword is at offset +2.
  EXPECT_EQ(Read(0x41, 0, 2, 0x102, 2), 0xDEADu);
}

TEST_F(PciConfigSpaceTest, BarsAnswerSizeProbingAndKeepAssignedAddresses) {
  // NVMe: 64-bit, 16 KiB at 0xFE500000.
  EXPECT_EQ(Read(0x41, 0, 2, kPciBar0, 4), 0xFE500004u);
  EXPECT_EQ(Read(0x41, 0, 2, kPciBar0 + 4, 4), 0u);
  Write(0x41, 0, 2, kPciBar0, 4, 0xFFFFFFFF);
  Write(0x41, 0, 2, kPciBar0 + 4, 4, 0xFFFFFFFF);
  // Address bits below the size stay zero: for 0x4000 bytes the mask is 0xFFFFC000, and the
  // read-only 64-bit type flag adds 4. Software gets the size back by clearing the flags,
  // inverting and adding one.
  EXPECT_EQ(Read(0x41, 0, 2, kPciBar0, 4), 0xFFFFC004u);
  // The size is below 4 GiB, so every bit of the upper half is an address bit and keeps its one.
  EXPECT_EQ(Read(0x41, 0, 2, kPciBar0 + 4, 4), 0xFFFFFFFFu);
  Write(0x41, 0, 2, kPciBar0, 4, 0xFE500000);
  Write(0x41, 0, 2, kPciBar0 + 4, 4, 0);
  // The address was written without its flag bits, yet 4 reads back because a write cannot change
  // them.
  EXPECT_EQ(Read(0x41, 0, 2, kPciBar0, 4), 0xFE500004u);
  // Graphics I/O BAR 4: 256 ports.
  Write(0, 0x01, 0, kPciBar0 + 16, 4, 0xFFFFFFFF);
  // 256 ports leave the low eight address bits at zero, and bit 0 marks I/O space: 0xFFFFFF00 | 1.
  EXPECT_EQ(Read(0, 0x01, 0, kPciBar0 + 16, 4), 0xFFFFFF01u);
  // Unimplemented BARs stay zero.
  Write(0x02, 0, 1, kPciBar0, 4, 0xFFFFFFFF);
  EXPECT_EQ(Read(0x02, 0, 1, kPciBar0, 4), 0u);
}

TEST_F(PciConfigSpaceTest, ExpressCapabilityDescribesTheLink) {
  // Status bit 4 announces a capability list; the pointer read next has meaning only when it is
  // set.
  EXPECT_TRUE(Read(0x41, 0, 2, kPciStatus, 2) & 0x10);
  uint16_t cap = (uint16_t)Read(0x41, 0, 2, kPciCapabilityPointer, 1);
  // Fatal, because the reads below use cap as their base.
  ASSERT_EQ(cap, kPciExpressCapability);
  EXPECT_EQ(Read(0x41, 0, 2, cap, 1), kPciCapIdExpress);
  // Link status lies 0x12 into the capability, with the speed in bits 3:0 and the width in bits
  // 9:4.
  uint32_t linkStatus = (uint32_t)Read(0x41, 0, 2, cap + 0x12, 2);
  EXPECT_EQ(linkStatus & 0xF, 4u);          // 16 GT/s
  EXPECT_EQ((linkStatus >> 4) & 0x3F, 4u);  // x4
  // The host bridge has no capability list.
  EXPECT_FALSE(Read(0, 0x00, 0, kPciStatus, 2) & 0x10);
}

TEST_F(PciConfigSpaceTest, LegacyPortsReachTheSameFunctions) {
  // Device 0x14, register 0x08 with the enable bit gives 0x8000A008.
  uint32_t addr = 0x80000000u | (0x14u << 11) | 0x08;
  EXPECT_EQ(Pci.ReadLegacy(addr, 0, 4) >> 8, 0x0C0330u);
  // Byte offset 3 of the data port selects register 0x0B, the class byte.
  EXPECT_EQ(Pci.ReadLegacy(addr, 3, 1), 0x0Cu);
  EXPECT_EQ(Pci.ReadLegacy(addr & 0x7FFFFFFF, 0, 4), 0xFFFFFFFFu);  // enable bit clear
  EXPECT_EQ(Pci.ReadLegacy(addr, 3, 2), 0xFFFFu);                   // crosses the dword
}

TEST(PciConfigSpace, RefusesInvalidSpecsAndTakenSlots) {
  PciConfigSpace pci;
  PciDeviceSpec ok;
  ok.Device = 3;
  ASSERT_TRUE(pci.Add(ok));
  // Starts from a description that is valid on the free device 4, so the mutation is the only
  // reason for a refusal.
  auto bad = [](auto mutate) {
    PciDeviceSpec s;
    s.Device = 4;
    mutate(s);
    return s;
  };
  PciDeviceSpec cases[] = {
      bad([](PciDeviceSpec& s) { s.Device = 32; }),
      bad([](PciDeviceSpec& s) { s.Function = 8; }),
      bad([](PciDeviceSpec& s) { s.Bars[0].Size = 0x3000; }),
      bad([](PciDeviceSpec& s) { s.Bars[5] = {0x1000, false, true, false, 0}; }),
      bad([](PciDeviceSpec& s) {
        // A 64-bit BAR 0 uses slot 1 for its upper half, so giving slot 1 a size of its own is a
        // conflict.
        s.Bars[0] = {0x1000, false, true, false, 0};
        s.Bars[1].Size = 0x1000;
      }),
      bad([](PciDeviceSpec& s) { s.Bars[0] = {0x1000, false, false, false, 0x800}; }),
      bad([](PciDeviceSpec& s) { s.Device = 3; }),
  };
  for (const PciDeviceSpec& s : cases) {
    // Declared inside the loop so that text left by an earlier case cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(pci.Add(s, &error));
    EXPECT_FALSE(error.empty());
  }
  // Only the first device remains: a refused Add must leave nothing behind.
  EXPECT_EQ(pci.Functions().size(), 1u);
}

TEST(PciConfigSpace, FunctionZeroAnnouncesFurtherFunctions) {
  PciConfigSpace pci;
  PciDeviceSpec f0;
  f0.Device = 5;
  ASSERT_TRUE(pci.Add(f0));
  EXPECT_EQ(pci.ReadEcam(EcamOffset(0, 5, 0, kPciHeaderType), 1), 0x00u);
  PciDeviceSpec f2 = f0;
  f2.Function = 2;
  ASSERT_TRUE(pci.Add(f2));
  // Adding function 2 has to change the header type of function 0, which was already in place;
  // function 2 itself does not carry the bit.
  EXPECT_EQ(pci.ReadEcam(EcamOffset(0, 5, 0, kPciHeaderType), 1), 0x80u);
  EXPECT_EQ(pci.ReadEcam(EcamOffset(0, 5, 2, kPciHeaderType), 1), 0x00u);
}

}  // namespace
}  // namespace emu
