// The host platform's compatibility BIOS: its BBS table and drive array,
// the descriptions in low memory and the legacy boot's choice.
#include "emu/devices/legacy_bios_device.h"

#include <gtest/gtest.h>

#include <string>

#include "emu/board/board.h"
#include "emu/devices/devices_test_support.h"

namespace emu {
namespace {

// Exercises the legacy BIOS device through the protocol it publishes. One test locates the
// protocol, asks for the BBS table and drive array, and reads the descriptions back over the
// board's bus. The other sets boot priorities in the device's own table and compares the index
// each LegacyBoot call picks. It calls ReturnFromBoot before the first boot, because LegacyBoot
// would otherwise end the boot instead of returning a status.
class LegacyBiosDeviceTest : public devices_test::DeviceTest {
 protected:
  Board TheBoard{TheCore};
};

TEST_F(LegacyBiosDeviceTest, TheTableListsTheDevicesWithTheirDescriptionsInLowMemory) {
  LegacyBbsDeviceConfig sata;
  sata.IdeSlot = 3;
  sata.Description = "SATA: Disk";
  LegacyBbsDeviceConfig usb;
  usb.Type = BBS_USB;
  usb.Description = "USB: Stick";
  LegacyBiosDevice bios(TheCore, &TheBoard, LegacyBiosConfig{{sata, usb}});
  EFI_LEGACY_BIOS_PROTOCOL* found = nullptr;
  ASSERT_EQ(Bs->LocateProtocol(GuidPtr(gEfiLegacyBiosProtocolGuid), nullptr, (VOID**)&found), EFI_SUCCESS);
  UINT16 hddCount = 0, bbsCount = 0;
  HDD_INFO* hdd = nullptr;
  BBS_TABLE* table = nullptr;
  ASSERT_EQ(found->GetBbsInfo(found, &hddCount, &hdd, &bbsCount, &table), EFI_SUCCESS);
  EXPECT_EQ(hddCount, LegacyBiosDevice::kHddCount);
  ASSERT_EQ(bbsCount, 10u);  // the floppy and IDE slots, then the stick at 9
  // A drive takes its slot number as its index, while a device without a slot gets the first index
  // after the IDE slots.
  EXPECT_EQ(bios.IndexOf(0), 3);
  EXPECT_EQ(bios.IndexOf(1), 9);
  EXPECT_EQ(UINT16(table[9].DeviceType), BBS_USB);
  EXPECT_EQ(UINT16(table[0].BootPriority), BBS_IGNORE_ENTRY);
  // The descriptions read back through the board's memory bus.
  for (UINT16 index : {3, 9}) {
    // Real-mode addressing: segment times 16 plus offset, so F000:0010 is 0xF0010.
    uint64_t at = (uint64_t)table[index].DescStringSegment * 16 + table[index].DescStringOffset;
    std::string text;
    // Stops at the terminating zero; the 64-character bound keeps a missing terminator from
    // reading on.
    for (uint8_t c; (c = (uint8_t)TheBoard.MmioRead(at + text.size(), 1)) != 0 && text.size() < 64;) text += (char)c;
    EXPECT_EQ(text, index == 3 ? "SATA: Disk" : "USB: Stick");
  }
  // Word 76 of channel 1's master (slot 3) says SATA.
  const uint8_t* identify = reinterpret_cast<const uint8_t*>(&hdd[1]) + offsetof(HDD_INFO, IdentifyDrive);
  // Identify data is made of 16-bit words, so the low byte of word 76 is at offset 152.
  EXPECT_EQ(identify[2 * 76], 0x06);
  EXPECT_EQ(found->GetBbsInfo(found, nullptr, &hdd, &bbsCount, &table), EFI_INVALID_PARAMETER);
}

TEST_F(LegacyBiosDeviceTest, LegacyBootTakesTheFirstPriorityOfThePathsType) {
  LegacyBbsDeviceConfig disk;
  LegacyBbsDeviceConfig usb;
  usb.Type = BBS_USB;
  LegacyBiosDevice bios(TheCore, &TheBoard, LegacyBiosConfig{{disk, disk, usb}});
  bios.ReturnFromBoot(EFI_DEVICE_ERROR);
  EFI_LEGACY_BIOS_PROTOCOL* proto = bios.Protocol();
  // No device has an IDE slot, so the two disks sit at 9 and 10 and the stick at 11.
  bios.Table()[9].BootPriority = 2;
  bios.Table()[10].BootPriority = 1;
  bios.Table()[11].BootPriority = 0;
  BBS_BBS_DEVICE_PATH path = {};
  path.Header = {BBS_DEVICE_PATH, BBS_BBS_DP, {sizeof path, 0}};
  path.DeviceType = BBS_HARDDISK;
  // Only hard disks count here: index 10 with priority 1 beats index 9 with priority 2, although
  // the stick holds 0.
  EXPECT_EQ(proto->LegacyBoot(proto, &path, 0, nullptr), EFI_DEVICE_ERROR);
  // Without a path there is no type to match, so priority 0 at index 11 wins.
  EXPECT_EQ(proto->LegacyBoot(proto, nullptr, 0, nullptr), EFI_DEVICE_ERROR);
  path.DeviceType = BBS_CDROM;  // none of that type: the first of any
  EXPECT_EQ(proto->LegacyBoot(proto, &path, 0, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(bios.Boots(), (std::vector<int>{10, 11, 11}));
  for (BBS_TABLE& e : bios.Table()) e.BootPriority = BBS_DO_NOT_BOOT_FROM;
  EXPECT_EQ(proto->LegacyBoot(proto, nullptr, 0, nullptr), EFI_NOT_FOUND) << "nothing to boot";
  // The length is two bytes, low byte first, so this claims a bare 4-byte header with no room for
  // DeviceType.
  path.Header.Length[0] = 4;
  EXPECT_EQ(proto->LegacyBoot(proto, &path, 0, nullptr), EFI_INVALID_PARAMETER) << "a node too short for its type";
}

}  // namespace
}  // namespace emu
