// Device paths as the short text of the boot and driver-health lists: the
// text of each node kind, the ACPI root that contributes nothing, instance
// ends, nodes without a text of their own, and the 512-character bound.
#include "engine/boot/device_path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Computes the length field from the body plus the 4 header bytes, low byte first, so a node built
// here is well formed. An empty body gives length 4, as the end node in Path needs.
Bytes Node(UINT8 Type, UINT8 SubType, Bytes Body) {
  Bytes n = {Type, SubType, (UINT8)(4 + Body.size()), (UINT8)((4 + Body.size()) >> 8)};
  n.insert(n.end(), Body.begin(), Body.end());
  return n;
}
Bytes Path(std::initializer_list<Bytes> Nodes) {
  Bytes p;
  for (const Bytes& n : Nodes) p.insert(p.end(), n.begin(), n.end());
  Bytes end = Node(0x7F, 0xFF, {});
  p.insert(p.end(), end.begin(), end.end());
  return p;
}
// Stands in front of other nodes in the table, where the expected texts show that it adds nothing.
const Bytes kAcpi = Node(2, 1, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0});
const Bytes kGuidBytes = {0x21, 0x7C, 0x1A, 0x5E, 0x94, 0x3B, 0x6E, 0x4C, 0x9D, 0x02, 0x61, 0xA4, 0x0E, 0x8B, 0x11, 0x01};

// Copies the text so that the pool string can be freed here, and returns a marker for null so that
// a missing string differs from an empty one.
std::u16string Text(const Bytes& P) {
  CHAR16* text = DevicePathText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(P.data()));
  std::u16string s = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"(none)";
  FreePoolAndClear(&text);
  return s;
}

// The body is 4 + 16 + 16 + 2 = 38 bytes, so the node has length 42, the smallest that gets a hard
// drive text.
Bytes HardDrive(UINT8 SigType, Bytes Signature) {
  Bytes body = {1, 0, 0, 0};                  // partition 1
  body.insert(body.end(), 16, 0);             // start, size
  // Pads a 4-byte MBR signature, or none, to the full field so that the two type bytes land at
  // offsets 40 and 41.
  Signature.resize(16, 0);
  body.insert(body.end(), Signature.begin(), Signature.end());
  body.push_back(2);  // MBR type
  body.push_back(SigType);
  return Node(4, 1, body);
}

// Each row pairs a path with its complete text, so a missing or doubled separator shows up too. In
// the GUID rows the first three fields are stored low byte first: 21 7C 1A 5E prints as 5e1a7c21.
// The row with a vendor body of 3 bytes reaches the generic text because its length of 7 is below
// 20.
TEST(DevicePathTextTest, EachNodeKindHasItsText) {
  emu::DriverTestPlatform p;  // the pool
  Bytes vendorBody = kGuidBytes;
  struct Case {
    const char* Name;
    Bytes Path;
    std::u16string Text;
  } cases[] = {
      {"ACPI, PCI, SATA", Path({kAcpi, Node(1, 1, {2, 0x1F}), Node(3, 0x12, {0, 0, 0xFF, 0xFF, 0, 0})}),
       u"PCI(1F|2)\\DevicePath(Type 3, SubType 12)"},
      {"USB behind a PCI bridge", Path({kAcpi, Node(1, 1, {0, 0x14}), Node(3, 5, {3, 0}), Node(3, 5, {1, 2})}),
       u"PCI(14|0)\\USB(3,0)\\USB(1,2)\\"},
      {"ATAPI secondary slave", Path({Node(3, 1, {1, 1, 0, 0})}), u"ATA(Sec,Sl)\\"},
      {"SCSI", Path({Node(3, 2, {0x0A, 0, 3, 0})}), u"SCSI(a,3)\\"},
      {"hardware vendor", Path({Node(1, 4, vendorBody)}), u"VenHw(5e1a7c21-3b94-4c6e-9d02-61a40e8b1101)\\"},
      {"HD with an MBR signature", Path({HardDrive(1, {0x78, 0x56, 0x34, 0x12})}), u"HD(Part1,Sig12345678)"},
      {"HD with a GUID", Path({HardDrive(2, kGuidBytes)}), u"HD(Part1,Sig5e1a7c21-3b94-4c6e-9d02-61a40e8b1101)"},
      {"HD with another signature", Path({HardDrive(0, {})}), u"HD(Part1,MBRType=02,SigType=00)"},
      {"CD-ROM", Path({Node(4, 2, {0x0B, 0, 0, 0})}), u"CDROM(Entryb)\\"},
      {"two instances", Path({Node(1, 1, {0, 2}), Node(0x7F, 0x01, {}), Node(1, 1, {0, 3})}),
       u"PCI(2|0)\\|PCI(3|0)\\"},
      {"a vendor node too short for its GUID", Path({Node(3, 10, {1, 2, 3})}), u"DevicePath(Type 3, SubType a)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Text(c.Path), c.Text);
  }
}

TEST(DevicePathTextTest, TheWalkStopsAtAMalformedNodeAndAtTheBound) {
  emu::DriverTestPlatform p;
  // The first node, 6 bytes with function 0 and device 2, is complete and its text must survive
  // when the walk stops at the second.
  Bytes broken = {1, 1, 6, 0, 0, 2, 9, 9, 2, 0};  // PCI, then a node of length 2
  EXPECT_EQ(Text(broken), u"PCI(2|0)\\");
  // Each node gives ten characters, so 200 of them would need 2000, while their 1200 bytes stay
  // far below the byte limit of the walk. It is therefore the text buffer that ends this walk.
  std::vector<Bytes> many(200, Node(1, 1, {0, 0x1F}));
  Bytes longPath;
  for (const Bytes& n : many) longPath.insert(longPath.end(), n.begin(), n.end());
  longPath.insert(longPath.end(), {0x7F, 0xFF, 4, 0});
  const std::u16string text = Text(longPath);
  EXPECT_LT(text.size(), kDevicePathTextChars);
  // The margin of 12 allows for a last node text that no longer fits whole.
  EXPECT_GE(text.size(), kDevicePathTextChars - 12) << "cut at the buffer, not before";
  EXPECT_EQ(text.substr(0, 20), u"PCI(1F|0)\\PCI(1F|0)\\");
  EXPECT_EQ(DevicePathText(nullptr), nullptr);
}

}  // namespace
