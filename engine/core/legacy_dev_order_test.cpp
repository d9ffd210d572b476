// Tests of the bounded group reader of the legacy device order image.
#include "engine/core/legacy_dev_order.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/boot/testing/boot_test_fixture.h"

namespace boottest {
namespace {

// Hand-built group images are run through the reader here, once as a well-formed sequence and once
// as a table of malformed ones. Each image is put together from a type, a length word and entries,
// and the length word is given apart from the entries so that a case can make it lie about them.
// The walk feeds each NextOffset back in as the next Offset until the reader stops it. The
// malformed cases check the status and also that the caller's group was left untouched.
Bytes Group(uint32_t type, uint16_t length, std::vector<uint16_t> entries) {
  Bytes b;
  Put32(&b, type);
  Put16(&b, length);
  for (uint16_t e : entries) Put16(&b, e);
  return b;
}

TEST(LegacyDevOrderTest, GroupsAreWalkedByTheirLengthWords) {
  // The groups take 10, 6 and 8 bytes, so the walk visits offsets 0, 10 and 16 and ends at 24, the
  // image size. The middle group has length 2, the length word alone, and so no entries.
  const Bytes image = Cat({Group(2, 6, {0x0003, 0xFF04}), Group(6, 2, {}), Group(5, 4, {0x0007})});
  std::vector<std::vector<uint16_t>> seen;
  std::vector<uint32_t> types;
  UINTN offset = 0;
  LEGACY_ORDER_GROUP group;
  EFI_STATUS status;
  while ((status = LegacyOrderGroupAt(image.data(), image.size(), offset, &group)) == EFI_SUCCESS) {
    types.push_back(group.DeviceType);
    std::vector<uint16_t> entries;
    for (UINTN i = 0; i < group.EntryCount; i++) entries.push_back(LegacyOrderEntry(&group, i));
    seen.push_back(entries);
    EXPECT_EQ(group.Offset, offset);
    offset = group.NextOffset;
  }
  // A walk that ended on a corrupt group would also leave the loop; this status tells a clean end
  // from that.
  EXPECT_EQ(status, EFI_NOT_FOUND);
  EXPECT_EQ(types, (std::vector<uint32_t>{2, 6, 5}));
  EXPECT_EQ(seen, (std::vector<std::vector<uint16_t>>{{0x0003, 0xFF04}, {}, {0x0007}}));
}

TEST(LegacyDevOrderTest, MalformedGroupsAreRefusedWithinTheImage) {
  struct Case {
    const char* Name;
    Bytes Image;
    UINTN Offset;
    EFI_STATUS Expected;
  };
  const std::vector<Case> cases = {
      {"length word zero", Group(2, 0, {}), 0, EFI_VOLUME_CORRUPTED},
      {"odd length", Cat({Group(2, 3, {1}), Bytes{0}}), 0, EFI_VOLUME_CORRUPTED},
      {"entries past the end", Group(2, 8, {1}), 0, EFI_VOLUME_CORRUPTED},
      {"truncated head", Bytes{2, 0, 0, 0, 4}, 0, EFI_VOLUME_CORRUPTED},
      {"second group truncated", Cat({Group(2, 4, {1}), Bytes{5, 0, 0}}), 8, EFI_VOLUME_CORRUPTED},
      {"offset at the end", Group(2, 4, {1}), 8, EFI_NOT_FOUND},
      {"offset past the end", Group(2, 4, {1}), 100, EFI_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // The copy is exactly as long as the image, so a read past the end leaves the allocation,
    // where a memory checker can notice it.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.Image.size()]);
    memcpy(exact.get(), c.Image.data(), c.Image.size());
    LEGACY_ORDER_GROUP group = {};
    // A marker value that no case's image holds: it survives only if the reader writes nothing on
    // failure.
    group.DeviceType = 0xABCD;
    EXPECT_EQ(LegacyOrderGroupAt(exact.get(), c.Image.size(), c.Offset, &group), c.Expected) << c.Name;
    EXPECT_EQ(group.DeviceType, 0xABCDu) << c.Name;
  }
  LEGACY_ORDER_GROUP group;
  EXPECT_EQ(LegacyOrderGroupAt(nullptr, 8, 0, &group), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace boottest
