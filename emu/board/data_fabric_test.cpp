// The data fabric as firmware reads it through the configuration window:
// the second die's node and root bus, the fabric-instance select with the
// channel base registers, and the system-management network of each die
// with its channel presence and DRAM timing registers.
#include "emu/board/data_fabric.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

class DataFabricTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const PciDeviceSpec& d : DefaultBoardPciDevices()) ASSERT_TRUE(Pci.Add(d)) << d.Name;
    Fabric = std::make_unique<DataFabric>(Pci);
  }
  uint32_t Read(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width = 4) {
    return (uint32_t)Pci.ReadEcam(EcamOffset(bus, dev, fn, reg), width);
  }
  void Write(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint32_t v) {
    Pci.WriteEcam(EcamOffset(bus, dev, fn, reg), 4, v);
  }
  uint32_t Smn(uint8_t rootBus, uint32_t address) {
    Write(rootBus, 0, 0, 0xB8, address);
    return Read(rootBus, 0, 0, 0xBC);
  }
  PciConfigSpace Pci;
  std::unique_ptr<DataFabric> Fabric;
};

TEST_F(DataFabricTest, TheSecondDieIsFoundThroughItsNodeDevice) {
  EXPECT_EQ(Read(0, 0x18, 1, 0, 2), kFabricVendorId);
  const uint8_t node = (uint8_t)Read(0, 0x18, 1, 0x204, 1) / 2;
  const uint8_t device = (uint8_t)((node - 8) & 0x1F);
  EXPECT_EQ(device, kSecondDieNodeDevice);
  EXPECT_EQ(Read(0, device, 0, 0, 2), kFabricVendorId);
  EXPECT_EQ(Read(0, device, 0, 0x84) & 0xFF, 0x40u);
  EXPECT_EQ(Read(0x40, 0x08, 1, 0x19, 1), 0x41u);
}

TEST_F(DataFabricTest, InstanceSelectPicksTheChannelWhoseBaseIsRead) {
  Fabric->SetChannelPresent(1, false);
  struct Case {
    uint32_t Select;
    bool Present;
  } cases[] = {{0, true}, {1, false}, {2, false}, {0xFFFFFFF8u, true}};
  for (const Case& c : cases) {
    Write(0, 0x18, 1, 0x10C, c.Select);
    EXPECT_EQ(Fabric->SelectedInstance(), c.Select & 7);
    EXPECT_EQ(Read(0, 0x18, 1, 0x10C) & 7, c.Select & 7);
    const bool base = Read(0, 0x18, 2, 0x40) != 0 || Read(0, 0x18, 2, 0x48) != 0;
    EXPECT_EQ(base, c.Present) << c.Select;
  }
}

TEST_F(DataFabricTest, EachDieAnswersItsChannelsOnTheManagementNetwork) {
  Fabric->SetChannelPresent(3, false);
  Fabric->SetTimingRegister(2, 0x204, 0x0000AB16);
  struct Case {
    uint8_t RootBus;
    uint32_t Address, Expected;
  } cases[] = {
      {0x00, 0x50104, 0x80000000u},  {0x00, 0x150104, 0x80000000u}, {0x40, 0x50104, 0x80000000u},
      {0x40, 0x150104, 0},           {0x40, 0x50204, 0x0000AB16},   {0x00, 0x50200, 22u | 52u << 8 | 22u << 16 | 22u << 24},
      {0x00, 0x150224, 12480u},
  };
  for (const Case& c : cases) EXPECT_EQ(Smn(c.RootBus, c.Address), c.Expected) << std::hex << c.Address;
  // The index register reads back; a write through the data register lands
  // in that die's controller only.
  Write(0x40, 0, 0, 0xB8, 0x150210);
  EXPECT_EQ(Read(0x40, 0, 0, 0xB8), 0x150210u);
  Write(0x40, 0, 0, 0xBC, 0x1234);
  EXPECT_EQ(Fabric->TimingRegister(3, 0x210), 0x1234u);
  EXPECT_NE(Fabric->TimingRegister(1, 0x210), 0x1234u);
  // Presence is read-only.
  Write(0x00, 0, 0, 0xB8, 0x50104);
  Write(0x00, 0, 0, 0xBC, 0);
  EXPECT_TRUE(Fabric->ChannelPresent(0));
}

}  // namespace
}  // namespace emu
