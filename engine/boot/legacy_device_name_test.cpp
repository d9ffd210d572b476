// Legacy device names by the last messaging node of their paths, built
// node by node, and ATAPI drives by the identify data of the drive array.
#include "engine/boot/legacy_device_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/boot/testing/boot_test_fixture.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "uefi/protocol/hii_database.h"

namespace {

using boottest::Bytes;
using boottest::Cat;
using boottest::EndNode;
using boottest::Node;

Bytes Le(uint64_t value, int bytes) {
  Bytes b;
  for (int i = 0; i < bytes; i++) b.push_back(i < 8 ? (uint8_t)(value >> (8 * i)) : 0);
  return b;
}

Bytes AcpiRoot() { return Node(2, 1, Cat({Le(0x0A0341D0, 4), Le(0, 4)})); }
Bytes Pci(uint8_t device, uint8_t function) { return Node(1, 1, {function, device}); }
Bytes Sata(uint16_t port) { return Node(3, 18, Cat({Le(port, 2), Le(0xFFFF, 2), Le(0, 2)})); }
Bytes Usb(uint8_t port, uint8_t interface) { return Node(3, 5, {port, interface}); }
Bytes Atapi(uint8_t channel, uint8_t drive) { return Node(3, 1, Cat({{channel, drive}, Le(0, 2)})); }

std::string Narrow(CHAR16* text) {
  if (text == nullptr) return "<none>";
  std::string out;
  for (CHAR16* c = text; *c != 0; c++) out += (char)*c;
  PoolFree(text);
  return out;
}

class LegacyDeviceNameTest : public ::testing::Test {
 protected:
  emu::DriverTestPlatform Platform;
  std::vector<char> Strings_;

  void SetUp() override {
    boottest::RegisterEngineStrings(Platform, &Strings_);
  }
  void TearDown() override {
    ReleasePlatformLangCached();
    EngineHiiHandle = nullptr;
  }
  std::string Name(const Bytes& path, UINT16 bbsIndex = 1, const HDD_INFO* hdd = nullptr, UINTN count = 0) {
    return Narrow(LegacyDevicePathName((const EFI_DEVICE_PATH_PROTOCOL*)path.data(), bbsIndex, hdd, count));
  }
};

TEST_F(LegacyDeviceNameTest, TheLastMessagingNodeNamesTheDevice) {
  Bytes mac = Cat({{0x00, 0x1B, 0x21, 0x0A, 0x00, 0x3F}, Bytes(26, 0), {1}});
  Bytes ipv4 = Cat({Le(0, 8), Le(67, 2), Le(68, 2), Le(17, 2), {0}});
  struct Case {
    Bytes Path;
    const char* Want;
  } cases[] = {
      // A USB disk whose path ends in a SATA node and then a USB node.
      {Cat({AcpiRoot(), Pci(0x14, 0), Sata(2), Usb(4, 0), EndNode()}), "USB 4"},
      {Cat({AcpiRoot(), Pci(0x14, 0), Usb(4, 0), Sata(2), EndNode()}), "USB SATA Device 2"},
      {Cat({Node(3, 2, Cat({Le(6, 2), Le(1, 2)})), EndNode()}), "SCSI 6 LUN 1"},
      {Cat({Node(3, 15, Cat({Le(0x1234, 2), Le(0x5678, 2), {8, 6, 0x50}})), EndNode()}),
       "USB 8h - Mass Storage Device"},
      {Cat({Node(3, 15, Cat({Le(0, 2), Le(0, 2), {3, 0, 0}})), EndNode()}), "USB 3h - Class Device"},
      {Cat({Node(3, 17, {2}), EndNode()}), "USB Logical Device 2"},
      {Cat({Node(3, 4, Le(0, 12)), EndNode()}), "1394 Device"},
      {Cat({Node(3, 14, Cat({Le(0, 4), Le(115200, 8), {8, 1, 1}})), EndNode()}), "UART Device (Baud Rate: 115200)"},
      {Cat({Pci(0x1C, 0), Node(3, 11, mac), Node(3, 12, ipv4), EndNode()}), "Network IPv4 Device 67"},
      // The address as hexadecimal bytes, not as a text: its zero bytes
      // would end a text at once.
      {Cat({Pci(0x1C, 0), Node(3, 11, mac), EndNode()}), "Mac: 001B210A003F"},
      {Cat({AcpiRoot(), Pci(0x1F, 2), EndNode()}), "<none>"},
      {Cat({Node(3, 5, {}), EndNode()}), "<none>"},  // too short for its port
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.Path), c.Want);
}

TEST_F(LegacyDeviceNameTest, AtapiDrivesAreNamedByIdentifyDataWithinTheArray) {
  std::vector<HDD_INFO> hdd(2);
  memset(hdd.data(), 0, hdd.size() * sizeof(HDD_INFO));
  // Word 76 of channel 1's master says SATA; its slave answers all ones.
  // The packed records' words are not aligned: written byte by byte.
  uint8_t* channel1 = reinterpret_cast<uint8_t*>(&hdd[1]) + offsetof(HDD_INFO, IdentifyDrive);
  channel1[2 * 76] = 0x06;
  channel1[512 + 2 * 76] = channel1[512 + 2 * 76 + 1] = 0xFF;
  Bytes secondaryMaster = Cat({Pci(0x1F, 2), Atapi(1, 0), EndNode()});
  Bytes secondarySlave = Cat({Pci(0x1F, 2), Atapi(1, 1), EndNode()});
  Bytes primarySlave = Cat({Pci(0x1F, 2), Atapi(0, 1), EndNode()});
  // BBS index 3 is record 1's master; 4 its slave.
  EXPECT_EQ(Name(secondaryMaster, 3, hdd.data(), 2), "SATA 2");
  EXPECT_EQ(Name(secondarySlave, 4, hdd.data(), 2), "Secondary Slave");
  EXPECT_EQ(Name(primarySlave, 2, hdd.data(), 2), "Primary Slave");
  // An index past the array, or 0, reads no identify data.
  EXPECT_EQ(Name(secondaryMaster, 5, hdd.data(), 2), "Secondary Master");
  EXPECT_EQ(Name(secondaryMaster, 3, hdd.data(), 1), "Secondary Master");
  EXPECT_EQ(Name(secondaryMaster, 0, hdd.data(), 2), "Secondary Master");
  EXPECT_EQ(Narrow(GetLegacyDeviceName(nullptr, 1, nullptr, 0)), "<none>");
}

}  // namespace
