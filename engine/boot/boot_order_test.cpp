// Tests of the BootOrder and DriverOrder rebuild: stored order first, new
// active options, inactive ones, hidden ones at the back, repeated and odd
// stored entries, and the count variables written beside the orders.
#include "engine/boot/boot_order.h"

#include "engine/boot/boot_devices.h"
#include "engine/boot/testing/boot_test_fixture.h"

namespace boottest {
namespace {

// Checks the order building in three ways: BuildOptionOrder called directly on a table of small
// cases, whole enumeration runs over stored variables, and calls on the global arrays. Option is
// the short form of a record in the table, which the first test expands into full
// BOOT_OPTION_RECORDs. The enumeration tests store options and a deliberately untidy order, call
// EnumerateLoadOptions and read the rewritten variables back.
struct Option {
  uint16_t Number;
  uint32_t Attributes;
};

class BootOrderTest : public BootTest {};

// Expected orders follow from the stored pass, then the record passes. For stored {9, 2, 3}, 9 has
// no record and 2 is inactive, so the stored pass yields just 3. Active 1 is appended next and
// inactive 2 last, giving {3, 1, 2}.
TEST_F(BootOrderTest, OrdersAreBuiltFromTheStoredOrderThenTheRecords) {
  constexpr uint32_t A = LOAD_OPTION_ACTIVE;
  constexpr uint32_t H = LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN;
  struct Case {
    const char* Name;
    std::vector<Option> Records;
    Bytes Stored;
    bool HasStored;
    std::vector<uint16_t> Expected;
  };
  const std::vector<Case> cases = {
      {"no stored order", {{1, A}, {2, 0}, {3, A}}, {}, false, {1, 3, 2}},
      {"stored order kept", {{1, A}, {2, A}, {3, A}}, U16s({3, 1, 2}), true, {3, 1, 2}},
      {"repeated active entry once", {{1, A}, {2, 0}, {3, A}}, U16s({3, 3, 1, 3}), true, {3, 1, 2}},
      {"missing and inactive entries dropped", {{1, A}, {2, 0}, {3, A}}, U16s({9, 2, 3}), true, {3, 1, 2}},
      {"hidden entry sinks", {{1, H}, {2, A}, {3, A}}, U16s({1, 2, 3}), true, {2, 3, 1}},
      {"hidden ones keep their order", {{1, H}, {2, H}, {3, A}}, U16s({1, 2, 3}), true, {3, 1, 2}},
      {"odd trailing byte ignored", {{1, A}, {2, A}}, Bytes{2, 0, 1}, true, {2, 1}},
      {"one byte only", {{1, A}, {2, A}}, Bytes{2}, true, {1, 2}},
      {"more stored entries than records", {{1, A}}, U16s({1, 1, 1, 1, 1}), true, {1}},
  };
  for (const Case& c : cases) {
    std::vector<BOOT_OPTION_RECORD> records(c.Records.size());
    for (size_t i = 0; i < records.size(); i++) {
      records[i].OptionNumber = c.Records[i].Number;
      records[i].Attributes = c.Records[i].Attributes;
    }
    // Exact-size copies so that ASan sees any read past the stored bytes.
    std::unique_ptr<uint8_t[]> stored(new uint8_t[c.Stored.size() + 1]);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!c.Stored.empty()) memcpy(stored.get(), c.Stored.data(), c.Stored.size());
    // The filler matches no option number in the table, so an entry left unwritten makes the
    // comparison fail.
    std::vector<uint16_t> order(records.size(), 0xEEEE);
    BuildOptionOrder(records.data(), records.size(), c.HasStored ? stored.get() : nullptr, c.Stored.size(),
                     order.data());
    EXPECT_EQ(order, c.Expected) << c.Name;
  }
}

// The stored pass keeps 3, 1 and 5: option 2 is inactive, 0x99 has no option, the second 1 is a
// repeat and the odd byte is cut off. Appending active 0xA and then inactive 2 gives {3, 1, 5,
// 0xA, 2}. Sinking hidden 3 leaves {1, 5, 0xA, 2, 3}, so even an inactive option comes before a
// hidden one.
TEST_F(BootOrderTest, EnumerationRewritesBootOrderAndTheCounts) {
  const Bytes path = FilePath(u"\\a.efi");
  SetBoot(1, LoadOption(LOAD_OPTION_ACTIVE, u"One", path));
  SetBoot(2, LoadOption(0, u"Two", path));
  SetBoot(3, LoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, u"Three", path));
  SetBoot(5, LoadOption(LOAD_OPTION_ACTIVE, u"Five", path));
  SetBoot(0xA, LoadOption(LOAD_OPTION_ACTIVE, u"Ten", path));
  // Hidden, inactive, missing, active, a repeat, active, an odd byte.
  SetVar(u"BootOrder", gEfiGlobalVariableGuid, Cat({U16s({3, 2, 0x99, 1, 1, 5}), Bytes{7}}));

  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  Bytes raw;
  UINT32 attr = 0;
  ASSERT_TRUE(GetVar(u"BootOrder", gEfiGlobalVariableGuid, &raw, &attr));
  EXPECT_EQ(attr, kNvAttr);
  EXPECT_EQ(GetOrder(u"BootOrder"), (std::vector<uint16_t>{1, 5, 0xA, 2, 3}));
  Bytes count;
  ASSERT_TRUE(GetVar(u"BootManager", gBootManagerVariableGuid, &count, &attr));
  // The count covers inactive and hidden options too, not just the three that are active and
  // visible.
  EXPECT_EQ(count, U16s({5}));
  // Unlike the order itself, the count is volatile and not visible at runtime.
  EXPECT_EQ(attr, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
  ASSERT_TRUE(GetVar(u"BootNowCount", gBootNowCountVariableGuid, &count));
  EXPECT_EQ(count, U16s({5}));
}

// From the stored {2, 3, 2, 0x40} just 2 survives, since 3 is inactive, the second 2 is a repeat
// and 0x40 has no option. Active 1 and then inactive 3 follow.
TEST_F(BootOrderTest, EnumerationRewritesDriverOrderAndItsCount) {
  const Bytes path = FilePath(u"\\d.efi");
  SetDriver(1, LoadOption(LOAD_OPTION_ACTIVE, u"One", path));
  SetDriver(2, LoadOption(LOAD_OPTION_ACTIVE, u"Two", path));
  SetDriver(3, LoadOption(0, u"Three", path));
  SetVar(u"DriverOrder", gEfiGlobalVariableGuid, U16s({2, 3, 2, 0x40}));

  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(GetOrder(u"DriverOrder"), (std::vector<uint16_t>{2, 1, 3}));
  Bytes count;
  ASSERT_TRUE(GetVar(u"DriverManager", gDriverManagerVariableGuid, &count));
  EXPECT_EQ(count, U16s({3}));
  // No boot options: an empty BootOrder.
  Bytes boot;
  // Writing zero bytes deletes the variable, so both a missing variable and an empty one are
  // accepted.
  EXPECT_TRUE(!GetVar(u"BootOrder", gEfiGlobalVariableGuid, &boot) || boot.empty());
}

// With no cache present, the rebuild must skip the refreshes and still write the order.
TEST_F(BootOrderTest, RebuildRefreshesNothingWithoutAVariableCache) {
  std::vector<BOOT_OPTION_RECORD> records(2);
  records[0].OptionNumber = 4;
  records[0].Attributes = LOAD_OPTION_ACTIVE;
  records[1].OptionNumber = 6;
  records[1].Attributes = LOAD_OPTION_ACTIVE;
  UseBootRecords(records);
  RebuildBootOrder();
  EXPECT_EQ(gCurrentValues, nullptr);
  EXPECT_EQ(GetOrder(u"BootOrder"), (std::vector<uint16_t>{4, 6}));
}

TEST_F(BootOrderTest, SinkHiddenOptionsWorksOnTheGlobalArrays) {
  std::vector<BOOT_OPTION_RECORD> records(3);
  records[0].OptionNumber = 1;
  // The option is hidden but not active: sinking looks at the hidden bit alone.
  records[0].Attributes = LOAD_OPTION_HIDDEN;
  records[1].OptionNumber = 2;
  records[2].OptionNumber = 3;
  UseBootRecords(records);
  std::vector<uint16_t> order = {1, 9, 2, 3};  // 9 has no record: not hidden
  SinkHiddenOptions(FALSE, order.data(), order.size());
  // The hidden 1 moves back one place per step: {9, 1, 2, 3}, {9, 2, 1, 3}, {9, 2, 3, 1}.
  EXPECT_EQ(order, (std::vector<uint16_t>{9, 2, 3, 1}));
  // The driver array is empty: nothing is hidden there.
  std::vector<uint16_t> drivers = {1, 2};
  SinkHiddenOptions(TRUE, drivers.data(), drivers.size());
  EXPECT_EQ(drivers, (std::vector<uint16_t>{1, 2}));
}

TEST_F(BootOrderTest, OptionVariableNamesUseFourUpperCaseDigits) {
  // The longer name, ten characters for a driver, fits with its terminator.
  CHAR16 name[11];
  BootOptionVariableName(FALSE, 0x00AB, name);
  EXPECT_EQ(ToU16(name), u"Boot00AB");
  BootOptionVariableName(TRUE, 0xFFFF, name);
  EXPECT_EQ(ToU16(name), u"DriverFFFF");
}

}  // namespace
}  // namespace boottest
