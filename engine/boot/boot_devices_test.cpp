// Tests of the flat boot-device list: counting, names and the disabled test
// in record order and in the completed cached BootOrder, with a legacy
// option whose members come from the cached LegacyDevOrder.
#include "engine/boot/boot_devices.h"

#include "engine/boot/testing/boot_test_fixture.h"
#include "engine/core/legacy_dev_order.h"

namespace boottest {
namespace {

// Checks how one flat device index maps onto option records, where a legacy option stands for as
// many devices as it has members. SetUp builds four records by hand, without enumerating
// variables, and fills the cached LegacyDevOrder and BootOrder behind the ordered and the disabled
// tests. The tests then change a record or a cache and ask again for the count, a name or the
// disabled state. The records borrow their strings, paths and members from the fixture, which must
// keep them until tear-down.
constexpr uint16_t kPlaceholder = 0xFFFF;

// Records: 1 "Alpha" active, 2 legacy hard disks (3 members), 3 hidden,
// 4 inactive. LegacyDevOrder: a floppy group, then the hard-disk group with
// entries 4, placeholder, 6.
class BootDevicesTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    Legacy_ = BbsPath(2);
    File_ = FilePath(u"\\a.efi");
    const char16_t* names[] = {u"HDD-0", u"HDD-1", u"HDD-2"};
    for (int i = 0; i < 3; i++) {
      // The indexes are 4, 5 and 6. The cached group below lists 4 and 6 but holds the placeholder
      // in place of 5, which makes HDD-1 the disabled member.
      Members_[i].BbsIndex = (UINT16)(4 + i);
      std::u16string n = names[i];
      std::copy(n.begin(), n.end(), Members_[i].Name);
      Members_[i].Name[n.size()] = 0;
    }
    std::vector<BOOT_OPTION_RECORD> records(4);
    Describe(&records[0], 1, LOAD_OPTION_ACTIVE, Alpha_, File_);
    Describe(&records[1], 2, LOAD_OPTION_ACTIVE, Disks_, Legacy_);
    // Byte offset of the second group in the image built below: the first group takes 4 bytes of
    // type, 2 of length and 2 for its one entry, 8 in all.
    records[1].LegacyGroupOffset = 8;
    records[1].LegacyMemberCount = 3;
    records[1].LegacyMembers = Members_;
    Describe(&records[2], 3, LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, Hidden_, File_);
    Describe(&records[3], 4, 0, Off_, File_);
    UseBootRecords(records);
    gNextFreeBootOptionNumber = kPlaceholder;
    Bytes legacy;
    Put32(&legacy, 1);
    Put16(&legacy, 4);
    Put16(&legacy, 0);
    Put32(&legacy, 2);
    // The length counts its own two bytes: 2 + 3 entries of 2 bytes = 8. The one-entry group above
    // has 2 + 2 = 4.
    Put16(&legacy, 8);
    Put16(&legacy, 4);
    Put16(&legacy, kPlaceholder);
    Put16(&legacy, 6);
    SetCached(kVarLegacyDevOrder, legacy);
    SetCached(kVarBootOrder, U16s({2, 1, 4, 3}));
  }
  void TearDown() override {
    // Members_ is part of the fixture, not a pool block, so the record gives up the pointer before
    // the base class tears down.
    Records_[1].LegacyMembers = nullptr;
    BootTest::TearDown();
  }
  // Stores pointers into name and path, not copies, so both must outlive the record, as the
  // fixture's members do.
  static void Describe(BOOT_OPTION_RECORD* r, uint16_t number, uint32_t attributes, const std::u16string& name,
                       Bytes& path) {
    r->OptionNumber = number;
    r->Attributes = attributes;
    r->Description = (CHAR16*)name.c_str();
    r->DevicePath = path.data();
  }
  std::u16string Name(UINTN index, bool inBootOrder) {
    const CHAR16* name = GetBootDeviceName(index, inBootOrder);
    return name == nullptr ? u"<none>" : ToU16(name);
  }

  const std::u16string Alpha_ = u"Alpha", Disks_ = u"Disks", Hidden_ = u"Hidden", Off_ = u"Off";
  Bytes Legacy_, File_;
  LEGACY_GROUP_MEMBER Members_[3] = {};
};

TEST_F(BootDevicesTest, LegacyOptionsCountOncePerMember) {
  EXPECT_EQ(CountBootDevices(), 6);
  EXPECT_EQ(ToU16(GetBootOptionDisplayName(&gBootOptions[1])), u"HDD-0");
  Records_[1].LegacyMembers = nullptr;  // no members: no devices
  EXPECT_EQ(CountBootDevices(), 3);
}

TEST_F(BootDevicesTest, NamesFollowRecordOrderOrTheCachedBootOrder) {
  // The hidden option keeps its index although it yields no name: 4 in record order, 5 in the
  // BootOrder {2, 1, 4, 3}. Index 6 is past the six devices.
  const std::vector<std::u16string> inRecords = {u"Alpha", u"HDD-0", u"HDD-1", u"HDD-2", u"<none>", u"Off", u"<none>"};
  const std::vector<std::u16string> inBootOrder = {u"HDD-0", u"HDD-1", u"HDD-2", u"Alpha", u"Off", u"<none>", u"<none>"};
  for (UINTN i = 0; i < inRecords.size(); i++) {
    EXPECT_EQ(Name(i, false), inRecords[i]) << "record order " << i;
    EXPECT_EQ(Name(i, true), inBootOrder[i]) << "BootOrder order " << i;
  }
}

TEST_F(BootDevicesTest, ABootOrderEntryWithoutARecordEndsTheWalk) {
  SetCached(kVarBootOrder, U16s({1, 0x77, 2}));
  EXPECT_EQ(Name(0, true), u"Alpha");
  // 0x77 has no record, and option 2 behind it is not reached. The index then counts as not
  // disabled, like one past the end.
  EXPECT_EQ(Name(1, true), u"<none>");
  EXPECT_FALSE(IsBootDeviceDisabled(1, TRUE, FALSE));
}

TEST_F(BootDevicesTest, DisabledDevicesByOrderAndByAttributes) {
  struct Case {
    UINTN Index;
    bool InBootOrder;
    bool CheckOrder;
    bool Disabled;
  };
  // In record order index 0 is Alpha, 1 to 3 are the members, 4 is hidden and 5 inactive. Index 5
  // is disabled by its attributes but passes the order check, because BootOrder lists option 4.
  const std::vector<Case> cases = {
      // Record order, attributes and the placeholder in the legacy group.
      {0, false, false, false}, {1, false, false, false}, {2, false, false, true}, {3, false, false, false},
      {4, false, false, false}, {5, false, false, true},  {6, false, false, false},
      // Record order, membership of the cached orders.
      {0, false, true, false}, {1, false, true, false}, {2, false, true, true}, {3, false, true, false},
      {5, false, true, false},
      // BootOrder order: legacy members first.
      {0, true, false, false}, {1, true, false, true}, {3, true, false, false}, {4, true, false, true},
      {9, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBootDeviceDisabled(c.Index, c.InBootOrder, c.CheckOrder) != FALSE, c.Disabled)
        << c.Index << " order " << c.InBootOrder << " check " << c.CheckOrder;
  }
  // An option missing from the first gBootOptionCount entries is disabled
  // by the order check.
  SetCached(kVarBootOrder, U16s({2, 1, 3, kPlaceholder, 4}));
  EXPECT_TRUE(IsBootDeviceDisabled(5, FALSE, TRUE));
  EXPECT_FALSE(IsBootDeviceDisabled(0, FALSE, TRUE));
}

TEST_F(BootDevicesTest, AnInvalidCachedGroupDisablesEveryMember) {
  struct Case {
    const char* Name;
    uint64_t Offset;
  };
  // The image has 20 bytes. Offset 2 puts the length field on bytes 6 and 7, which hold 0. Offset
  // 14 leaves six bytes: a type, then a length of 6 with no entries behind it.
  for (const Case& c : {Case{"offset past the image", 64}, Case{"offset inside a group", 2},
                        Case{"offset at the last entry", 14}}) {
    Records_[1].LegacyGroupOffset = c.Offset;
    for (BOOLEAN check : {FALSE, TRUE}) {
      EXPECT_TRUE(IsBootDeviceDisabled(1, FALSE, check)) << c.Name;
      EXPECT_FALSE(IsBootDeviceDisabled(0, FALSE, check)) << c.Name;
    }
  }
}

TEST_F(BootDevicesTest, ThePlaceholderIsCompletedWithTheMissingNumbers) {
  struct Case {
    const char* Name;
    Bytes Cached;
    std::vector<uint16_t> Expected;
  };
  // The records are 1 to 4. In {0xFFFF, 3, 9, 9} the missing 1, 2 and 4 are written from the
  // placeholder on, over the 3 and the first 9, which gives {1, 2, 4, 9}. The entry count does not
  // grow: a lone placeholder takes just the 1.
  const std::vector<Case> cases = {
      {"no placeholder", U16s({2, 1, 4, 3}), {2, 1, 4, 3}},
      {"placeholders after the first", U16s({2, kPlaceholder, kPlaceholder, kPlaceholder}), {2, 1, 3, 4}},
      {"placeholder first", U16s({kPlaceholder, 3, 9, 9}), {1, 2, 4, 9}},
      {"shorter than the records", U16s({kPlaceholder}), {1}},
      {"odd trailing byte", Cat({U16s({4, kPlaceholder}), Bytes{1}}), {4, 1}},
      {"placeholder past the option count", U16s({1, 2, 3, 4, kPlaceholder}), {1, 2, 3, 4, kPlaceholder}},
  };
  for (const Case& c : cases) {
    SetCached(kVarBootOrder, c.Cached);
    UINTN count = 0;
    UINT16* order = ReadCompletedBootOrder(&count);
    ASSERT_NE(order, nullptr) << c.Name;
    EXPECT_EQ(std::vector<uint16_t>(order, order + count), c.Expected) << c.Name;
    PoolFree(order);
  }
}

TEST_F(BootDevicesTest, WithoutACachedBootOrderTheOrderedWalkFindsNothing) {
  FreeVariableCaches();
  EXPECT_EQ(Name(0, true), u"<none>");
  // Having no order at all counts as disabled, unlike an order entry without a record, which
  // counts as not disabled.
  EXPECT_TRUE(IsBootDeviceDisabled(0, TRUE, FALSE));
  EXPECT_TRUE(IsBootDeviceDisabled(0, FALSE, TRUE));
  EXPECT_EQ(Name(0, false), u"Alpha");
  UINTN count = 0;
  EXPECT_EQ(ReadCompletedBootOrder(&count), nullptr);
}

}  // namespace
}  // namespace boottest
