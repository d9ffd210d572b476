// Tests of the device path text forms: a table of nodes and whole paths,
// malformed paths, and the device path to text protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/core/core_test_support.h"
#include "emu/core/device_path_text.h"
#include "uefi/protocol/device_path_to_text.h"

namespace emu {
namespace {

using testing_support::AsPath;
using testing_support::CoreTest;
using testing_support::PathBuilder;
using testing_support::TestGuid;

// Checks text forms by building binary paths and comparing the whole string. Add passes a record
// to PathBuilder::Node without its first four bytes, because Node writes the header itself; that
// is why the records below leave their header empty. The first two tests call the formatters
// directly with a byte limit, while the last goes through the protocol and so needs the fixture's
// Core.
template <class T>
PathBuilder& Add(PathBuilder& b, UINT8 type, UINT8 subType, const T& record) {
  return b.Node(type, subType, reinterpret_cast<const uint8_t*>(&record) + 4, sizeof record - 4);
}

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

TEST(DevicePathTextTest, NodeForms) {
  // The digits differ from field to field, so swapped fields or a wrong byte order would show in
  // the text.
  const EFI_GUID g = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  const std::string gs = "01234567-89AB-CDEF-0123-456789ABCDEF";
  struct Case {
    std::vector<uint8_t> path;
    std::string text;
  };
  std::vector<Case> cases;
  // Takes the builder by value and stores the closed bytes, so each block's builder can go out of
  // scope before the cases run.
  auto add = [&](PathBuilder b, const std::string& text) { cases.push_back({b.End(), text}); };

  SATA_DEVICE_PATH sata{{}, 0, 0xFFFF, 0};
  HARDDRIVE_DEVICE_PATH hd{};
  hd.PartitionNumber = 1;
  hd.PartitionStart = 0x800;
  hd.PartitionSize = 0x100000;
  memcpy(hd.Signature, &g, 16);
  hd.MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
  hd.SignatureType = SIGNATURE_TYPE_GUID;
  {
    PathBuilder b;
    b.PciRoot(0).Pci(0x1F, 0x2);
    Add(b, MESSAGING_DEVICE_PATH, MSG_SATA_DP, sata);
    Add(b, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, hd);
    b.File(u"\\EFI\\BOOT\\BOOTX64.EFI");
    add(b, "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT," + gs + ",0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI");
  }
  HARDDRIVE_DEVICE_PATH mbr = hd;
  memset(mbr.Signature, 0, 16);
  // Least significant byte first: 78 56 34 12 is the signature 0x12345678.
  mbr.Signature[0] = 0x78;
  mbr.Signature[1] = 0x56;
  mbr.Signature[2] = 0x34;
  mbr.Signature[3] = 0x12;
  mbr.SignatureType = SIGNATURE_TYPE_MBR;
  {
    PathBuilder b;
    Add(b, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, mbr);
    add(b, "HD(1,MBR,0x12345678,0x800,0x100000)");
  }
  {
    PathBuilder b;
    b.Fv(g).FvFile(TestGuid(5));
    add(b, "Fv(" + gs + ")/FvFile(" + GuidToString(TestGuid(5)) + ")");
  }
  // The lowest byte of the constant comes first in memory, which gives the text 01 to 08 in rising
  // order.
  NVME_NAMESPACE_DEVICE_PATH nvme{{}, 1, 0x0807060504030201ULL};
  USB_DEVICE_PATH usb{{}, 1, 0};
  {
    PathBuilder b;
    b.PciRoot(1).Pci(0, 0);
    Add(b, MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, nvme);
    add(b, "PciRoot(0x1)/Pci(0x0,0x0)/NVMe(0x1,01-02-03-04-05-06-07-08)");
  }
  {
    PathBuilder b;
    Add(b, MESSAGING_DEVICE_PATH, MSG_USB_DP, usb);
    add(b, "USB(0x1,0x0)");
  }
  VENDOR_DEVICE_PATH vendor{{}, g};
  {
    PathBuilder b;
    Add(b, HARDWARE_DEVICE_PATH, HW_VENDOR_DP, vendor);
    add(b, "VenHw(" + gs + ")");
  }
  {
    // Sized for the record without its header, which leaves just the 16 GUID bytes; the two bytes
    // pushed after them are vendor data and must appear as hex.
    std::vector<uint8_t> data(sizeof vendor - 4);
    memcpy(data.data(), &g, 16);
    data.push_back(0xAB);
    data.push_back(0x01);
    PathBuilder b;
    b.Node(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, data.data(), data.size());
    add(b, "VenMsg(" + gs + ",AB01)");
  }
  MAC_ADDR_DEVICE_PATH mac{};
  const uint8_t addr[6] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
  memcpy(mac.MacAddress, addr, 6);
  // Type 1 limits the text to 6 bytes, so the zero rest of the address field must not appear.
  mac.IfType = 1;
  {
    PathBuilder b;
    b.PciRoot(0).Pci(3, 0);
    Add(b, MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, mac);
    add(b, "PciRoot(0x0)/Pci(0x3,0x0)/MAC(525400123456,0x1)");
  }
  {
    PathBuilder b;
    // A PNP ID without a short name of its own, so the general Acpi form is expected.
    UINT32 keyboard[2] = {EISA_PNP_ID(0x0303), 0};
    b.Node(ACPI_DEVICE_PATH, ACPI_DP, keyboard, 8);
    add(b, "Acpi(PNP0303,0x0)");
  }
  {
    PathBuilder b;
    UINT32 serial[2] = {EISA_PNP_ID(0x0501), 2};
    b.Node(ACPI_DEVICE_PATH, ACPI_DP, serial, 8);
    add(b, "Serial(0x2)");
  }
  {
    PathBuilder b;
    CONTROLLER_DEVICE_PATH ctrl{{}, 3};
    Add(b, HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, ctrl);
    MEMMAP_DEVICE_PATH mm{{}, EfiMemoryMappedIO, 0xFED00000, 0xFED003FF};
    Add(b, HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, mm);
    add(b, "Ctrl(0x3)/MemoryMapped(0xB,0xFED00000,0xFED003FF)");
  }
  {
    PathBuilder b;
    // Local address, remote address, two zero ports, protocol 6, static flag 1, gateway and mask:
    // 23 bytes, or 27 with the header, just enough for the last two to be printed. The remote
    // address comes first in the text.
    const uint8_t ipv4[] = {192, 168, 0, 2, 192, 168, 0, 1, 0, 0, 0, 0, 6, 0, 1, 192, 168, 0, 254, 255, 255, 255, 0};
    b.Node(MESSAGING_DEVICE_PATH, MSG_IPv4_DP, ipv4, sizeof ipv4);
    add(b, "IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)");
  }
  {
    PathBuilder b;
    const char uri[] = "http://boot/x.efi";
    // Leaves out the literal's NUL, so the formatter has to stop by the node's length.
    b.Node(MESSAGING_DEVICE_PATH, MSG_URI_DP, uri, sizeof uri - 1);
    add(b, "Uri(http://boot/x.efi)");
  }
  {
    PathBuilder b;
    // Type 2 and flags 0 as little-endian words, then the description string with its NUL.
    const uint8_t bbs[] = {2, 0, 0, 0, 'D', 'i', 's', 'k', 0};
    b.Node(BBS_DEVICE_PATH, BBS_BBS_DP, bbs, sizeof bbs);
    add(b, "BBS(HD,Disk,0x0)");
  }
  {
    PathBuilder b;
    // Covers an unknown type, an unknown subtype without data, and a known subtype that is too
    // short. The numbers print in decimal: 0x42 as 66 and 0x77 as 119.
    const uint8_t odd[] = {0xDE, 0xAD};
    b.Node(0x42, 0x07, odd, sizeof odd);
    b.Node(HARDWARE_DEVICE_PATH, 0x77, nullptr, 0);
    b.Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, odd, 1);  // too short for a PCI node
    add(b, "Path(66,7,DEAD)/Path(1,119)/Path(1,1,DE)");
  }
  {
    PathBuilder b;
    // An instance end gives a comma and no slash on either side, and the walk goes on to the
    // second instance.
    b.PciRoot(0).Pci(1, 0).EndInstance().PciRoot(0).Pci(2, 0);
    add(b, "PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x0)/Pci(0x2,0x0)");
  }
  // The limit is the exact size of the path, so the end node must be found within it.
  for (Case& c : cases) EXPECT_EQ(DevicePathToText(AsPath(c.path), c.path.size()), c.text);
  // A path of only an end node has no text, the same result as a null path.
  std::vector<uint8_t> end = PathBuilder().End();
  EXPECT_EQ(DevicePathToText(AsPath(end), end.size()), "");
  EXPECT_EQ(DevicePathToText(nullptr, 100), "");
}

TEST(DevicePathTextTest, MalformedPathsStopSafely) {
  struct Case {
    std::vector<uint8_t> bytes;
    // Given apart from the bytes, since the walk knows the buffer's end only by this number.
    size_t limit;
    std::string text;
  } cases[] = {
      {Bytes({HARDWARE_DEVICE_PATH, HW_PCI_DP, 2, 0, 0, 0}), 6, "<malformed>"},           // length below 4
      {Bytes({HARDWARE_DEVICE_PATH, HW_PCI_DP, 200, 0, 0, 0}), 6, "<malformed>"},         // beyond the buffer
      {Bytes({HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0, 1}), 6, "Pci(0x1,0x0)/<malformed>"},  // no end node
      {Bytes({HARDWARE_DEVICE_PATH, HW_PCI_DP}), 2, "<malformed>"},
  };
  for (Case& c : cases) EXPECT_EQ(DevicePathToText(AsPath(c.bytes), c.limit), c.text);
  // The length field says 3, which is less than the header itself, although all 4 header bytes are
  // there.
  std::vector<uint8_t> shortNode = {HARDWARE_DEVICE_PATH, HW_PCI_DP, 3, 0};
  EXPECT_EQ(DevicePathNodeToText(AsPath(shortNode), shortNode.size()), "<malformed>");
}

class DevicePathProtocolTest : public CoreTest {};

TEST_F(DevicePathProtocolTest, ProtocolReturnsPoolStrings) {
  VOID* i = nullptr;
  ASSERT_EQ(Bs()->LocateProtocol(GuidPtr(gEfiDevicePathToTextProtocolGuid), nullptr, &i), EFI_SUCCESS);
  auto* text = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(i);
  std::vector<uint8_t> path = PathBuilder().PciRoot(0).Pci(2, 1).End();
  // Taken before the conversions, so the later check can show that each of them leaves one live
  // pool allocation.
  size_t before = Platform.LivePoolAllocations();
  CHAR16* whole = text->ConvertDevicePathToText(AsPath(path), FALSE, FALSE);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::u16string(whole), u"PciRoot(0x0)/Pci(0x2,0x1)");
  // Given a whole path, the node call converts only its first node and ignores the rest.
  CHAR16* node = text->ConvertDeviceNodeToText(AsPath(path), TRUE, TRUE);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(std::u16string(node), u"PciRoot(0x0)");
  EXPECT_EQ(Platform.LivePoolAllocations(), before + 2);
  // The strings belong to the caller, who must give them back with FreePool.
  EXPECT_EQ(Bs()->FreePool(whole), EFI_SUCCESS);
  EXPECT_EQ(Bs()->FreePool(node), EFI_SUCCESS);
  // The protocol returns a null pointer for a null path, where DevicePathToText gives an empty
  // string.
  EXPECT_EQ(text->ConvertDevicePathToText(nullptr, FALSE, FALSE), nullptr);
}

}  // namespace
}  // namespace emu
