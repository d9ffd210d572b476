// Tests of the enumeration of Boot#### and Driver#### options: which
// variables make records, the copies a record owns, malformed options,
// option names, the free numbers and boot flow 7.
#include "engine/boot/boot_options.h"

#include <algorithm>
#include <set>

#include "engine/boot/testing/boot_test_fixture.h"

namespace boottest {
namespace {

// Writes option variables through the fixture, runs EnumerateLoadOptions and compares the global
// record arrays, the free numbers and the stored orders with what the variables should give. Other
// tests call the name parser, the record parser, the free-number search and the legacy test
// directly on small inputs. Option numbers are gathered into a set, so that the checks do not
// depend on the order in which the variables are walked. A set also hides repeats, which is why
// some tests check the record count as well.
std::set<uint16_t> Numbers(const BOOT_OPTION_RECORD* records, UINTN count) {
  std::set<uint16_t> numbers;
  for (UINTN i = 0; i < count; i++) numbers.insert(records[i].OptionNumber);
  return numbers;
}

class BootOptionsTest : public BootTest {};

TEST_F(BootOptionsTest, OnlyWellFormedOptionsOfTheGlobalGuidBecomeRecords) {
  const Bytes path = FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  SetBoot(0x0001, LoadOption(LOAD_OPTION_ACTIVE, u"Disk", path, {0xAA, 0xBB, 0xCC}));
  SetBoot(0x0002, LoadOption(0, u"Inactive", path));
  SetBoot(0x0003, LoadOption(LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN, u"Hidden", path));
  // Under another GUID only: ignored; under both: one record.
  SetVar(u"Boot0004", kOtherGuid, LoadOption(LOAD_OPTION_ACTIVE, u"Other", path));
  SetVar(u"Boot0005", kOtherGuid, LoadOption(LOAD_OPTION_ACTIVE, u"Other5", path));
  SetBoot(0x0005, LoadOption(LOAD_OPTION_ACTIVE, u"Global5", path));
  // Case is ignored in the name; a non-hexadecimal digit is not a name.
  SetVar(u"boot000a", gEfiGlobalVariableGuid, LoadOption(LOAD_OPTION_ACTIVE, u"Lower", path));
  // G is no hexadecimal digit although the length fits. The next name has five digits, so it takes
  // 20 bytes where 18 are required.
  SetVar(u"Boot00G1", gEfiGlobalVariableGuid, LoadOption(LOAD_OPTION_ACTIVE, u"NotHex", path));
  SetVar(u"Boot00001", gEfiGlobalVariableGuid, LoadOption(LOAD_OPTION_ACTIVE, u"Long", path));

  struct Malformed {
    uint16_t Number;
    Bytes Data;
  };
  // A valid start, attributes and path length, to which the malformed cases add a broken
  // description.
  Bytes head;
  Put32(&head, LOAD_OPTION_ACTIVE);
  Put16(&head, (uint16_t)path.size());
  Bytes pastEnd;
  Put32(&pastEnd, LOAD_OPTION_ACTIVE);
  // Announces one byte more than the path that follows it.
  Put16(&pastEnd, (uint16_t)(path.size() + 1));
  Bytes zeroLengthNode;
  Put32(&zeroLengthNode, LOAD_OPTION_ACTIVE);
  // Covers both nodes of the case below, 4 + 4 bytes, so the list length is right and only the
  // node's own length of 0 is wrong. A parser stepping by that length would not advance.
  Put16(&zeroLengthNode, 8);
  // The remaining cases stop at other points: 0x13 has three bytes where the attributes need four,
  // 0x14 ends in half a character, 0x15 has a path without an end node and 0x16 has no path at
  // all. Each has its own number, so one wrongly accepted would show up in the set below.
  const std::vector<Malformed> malformed = {
      {0x0010, Cat({head, Wide(u"NoTerminator", false)})},
      {0x0011, Cat({pastEnd, Wide(u"PastEnd"), path})},
      {0x0012, Cat({zeroLengthNode, Wide(u"ZeroNode"), Bytes{4, 4, 0, 0}, EndNode()})},
      {0x0013, Bytes{1, 0, 0}},
      {0x0014, Cat({head, Bytes{'A', 0, 'B'}})},
      {0x0015, LoadOption(LOAD_OPTION_ACTIVE, u"NoEnd", Node(4, 4, Wide(u"x")))},
      {0x0016, LoadOption(LOAD_OPTION_ACTIVE, u"EmptyPath", {})},
  };
  for (const Malformed& m : malformed) SetBoot(m.Number, m.Data);

  // Malformed options are skipped one by one and do not make the enumeration fail.
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(Numbers(gBootOptions, gBootOptionCount), (std::set<uint16_t>{1, 2, 3, 5, 0xA}));
  EXPECT_EQ(gDriverOptionCount, 0u);

  const BOOT_OPTION_RECORD* one = FindBootOption(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Attributes, LOAD_OPTION_ACTIVE);
  // AddOption may append a size text to a boot option's description; this path gets none, so the
  // stored name comes back unchanged.
  EXPECT_EQ(ToU16(one->Description), u"Disk");
  ASSERT_NE(one->DevicePath, nullptr);
  EXPECT_EQ(Bytes(one->DevicePath, one->DevicePath + path.size()), path);
  ASSERT_EQ(one->OptionalDataSize, 3u);
  EXPECT_EQ(Bytes(one->OptionalData, one->OptionalData + 3), (Bytes{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(FindBootOption(2)->OptionalData, nullptr);
  EXPECT_EQ(FindBootOption(2)->OptionalDataSize, 0u);
  EXPECT_EQ(ToU16(FindBootOption(5)->Description), u"Global5");
  EXPECT_EQ(ToU16(FindBootOption(0xA)->Description), u"Lower");
  EXPECT_EQ(FindBootOption(4), nullptr);
  EXPECT_FALSE(IsLegacyOption(one));
  // Compares pointers: the name shown is the record's own description, not a copy.
  EXPECT_EQ(GetBootOptionDisplayName(one), one->Description);
}

TEST_F(BootOptionsTest, DriverOptionsAreEnumeratedBesideTheBootOptions) {
  const Bytes path = FilePath(u"\\drv.efi");
  SetDriver(0x0001, LoadOption(LOAD_OPTION_ACTIVE, u"Net", path));
  SetDriver(0x0002, LoadOption(0, u"Off", path));
  SetVar(u"DRIVER00ff", gEfiGlobalVariableGuid, LoadOption(LOAD_OPTION_ACTIVE, u"Upper", path));
  SetVar(u"Driver0003", kOtherGuid, LoadOption(LOAD_OPTION_ACTIVE, u"Foreign", path));
  // Five bytes hold the attributes and only half of the two-byte path length.
  SetDriver(0x0004, Bytes{0, 0, 0, 0, 4});
  SetBoot(0xFFFF, LoadOption(LOAD_OPTION_ACTIVE, u"Boot", path));

  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(Numbers(gDriverOptions, gDriverOptionCount), (std::set<uint16_t>{1, 2, 0xFF}));
  EXPECT_EQ(Numbers(gBootOptions, gBootOptionCount), (std::set<uint16_t>{0xFFFF}));
  EXPECT_EQ(ToU16(FindDriverOption(0xFF)->Description), u"Upper");
  EXPECT_EQ(FindDriverOption(0xFFFF), nullptr);
  EXPECT_EQ(FindBootOption(1), nullptr);
  // The boot option holds 0xFFFF, so the boot search goes one down. The driver search ignores boot
  // numbers and still finds 0xFFFF free.
  EXPECT_EQ(gNextFreeBootOptionNumber, 0xFFFE);
  EXPECT_EQ(gNextFreeDriverOptionNumber, 0xFFFF);
}

TEST_F(BootOptionsTest, NextFreeNumberCountsDownPastEveryUsedNumber) {
  struct Case {
    const char* Name;
    std::vector<uint16_t> Used;
    uint16_t Expected;
  };
  // The search stops at the first unused number from the top, not below the lowest used one: with
  // 0xFFFF and 0xFFFD used it goes down once and stays at 0xFFFE. With 0xFFFE and 1 used it does
  // not move.
  const std::vector<Case> cases = {
      {"no options", {}, 0xFFFF},
      {"top two used", {0xFFFF, 0xFFFE}, 0xFFFD},
      {"top free", {0xFFFE, 1}, 0xFFFF},
      {"out of order", {0xFFFD, 1, 0xFFFF, 0xFFFE}, 0xFFFC},
      {"gap below the top", {0xFFFF, 0xFFFD}, 0xFFFE},
  };
  for (const Case& c : cases) {
    std::vector<BOOT_OPTION_RECORD> records(c.Used.size());
    for (size_t i = 0; i < c.Used.size(); i++) records[i].OptionNumber = c.Used[i];
    EXPECT_EQ(ComputeNextFreeOptionNumber(records.data(), records.size()), c.Expected) << c.Name;
  }
}

TEST_F(BootOptionsTest, EnumerationSetsTheFreeNumbersOfBothKinds) {
  const Bytes path = FilePath(u"\\a.efi");
  SetBoot(0xFFFF, LoadOption(LOAD_OPTION_ACTIVE, u"A", path));
  SetBoot(0xFFFE, LoadOption(LOAD_OPTION_ACTIVE, u"B", path));
  SetDriver(0xFFFF, LoadOption(LOAD_OPTION_ACTIVE, u"D", path));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(gNextFreeBootOptionNumber, 0xFFFD);
  EXPECT_EQ(gNextFreeDriverOptionNumber, 0xFFFE);
}

TEST_F(BootOptionsTest, OptionNamesNeedTheirPrefixFourDigitsAndTheTerminator) {
  struct Case {
    std::u16string Name;
    bool Driver;
    bool Matches;
    uint16_t Number;
  };
  // Each refused name breaks one condition or more: a wrong digit, too few or too many digits, or
  // the prefix of the other kind. "Drivex0001" has the right length and digits, so only the prefix
  // comparison can refuse it.
  const std::vector<Case> cases = {
      {u"Boot0001", false, true, 0x0001},   {u"BOOTabcd", false, true, 0xABCD},
      {u"bOoT00fF", false, true, 0x00FF},   {u"Boot00G1", false, false, 0},
      {u"Boot001", false, false, 0},        {u"Boot00001", false, false, 0},
      {u"Driver1234", true, true, 0x1234},  {u"driverFFFF", true, true, 0xFFFF},
      {u"Driver0001", false, false, 0},     {u"Boot0001", true, false, 0},
      {u"Drivex0001", true, false, 0},      {u"Key0001", false, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<CHAR16> name(c.Name.begin(), c.Name.end());
    name.push_back(0);
    // A value no case expects, which shows below that a refused name leaves the output untouched.
    UINT16 number = 0x5555;
    EXPECT_EQ(ParseLoadOptionName(name.data(), name.size() * 2, c.Driver, &number) != FALSE, c.Matches)
        << std::string(c.Name.begin(), c.Name.end());
    EXPECT_EQ(number, c.Matches ? c.Number : 0x5555) << std::string(c.Name.begin(), c.Name.end());
  }
  // A size that does not end at the terminator is refused.
  const CHAR16 unterminated[] = {u'B', u'o', u'o', u't', u'0', u'0', u'0', u'1', u'X'};
  UINT16 number = 0;
  // Nine characters make the required 18 bytes, but the last is X and not the terminator.
  EXPECT_FALSE(ParseLoadOptionName(unterminated, sizeof(unterminated), FALSE, &number));
}

TEST_F(BootOptionsTest, ParsedRecordsNeverReadPastTheOptionBytes) {
  // Every prefix of a good option is either refused or parsed within its
  // bytes; the copies land in exact-size heap buffers under ASan.
  const Bytes good = LoadOption(LOAD_OPTION_ACTIVE, u"Name", FilePath(u"\\f.efi"), {1, 2});
  for (size_t size = 0; size <= good.size(); size++) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size == 0 ? 1 : size]);
    if (size) memcpy(exact.get(), good.data(), size);
    BOOT_OPTION_RECORD record{};
    EFI_STATUS status = ParseLoadOptionRecord(7, exact.get(), size, &record);
    // The last two bytes are optional data, so an option cut by one or two bytes is still complete
    // and merely has less of it. Each shorter prefix cuts into the path, the description or the
    // head and must be refused with the record left as it was.
    if (size < good.size() - 2) {
      EXPECT_TRUE(EFI_ERROR(status)) << size;
      EXPECT_EQ(record.Description, nullptr) << size;
    } else {
      ASSERT_EQ(status, EFI_SUCCESS) << size;
      EXPECT_EQ(record.OptionNumber, 7);
      EXPECT_EQ(record.OptionalDataSize, size - (good.size() - 2)) << size;
      // A successful parse gives the record its own copies, so each round has to release them.
      FreeBootOptionRecord(&record);
    }
  }
}

TEST_F(BootOptionsTest, BootFlowSevenReadsOnlyTheFirstCachedEntryAndKeepsTheOrders) {
  const Bytes path = FilePath(u"\\a.efi");
  SetBoot(0x0001, LoadOption(LOAD_OPTION_ACTIVE, u"One", path));
  SetBoot(0x0002, LoadOption(LOAD_OPTION_ACTIVE, u"Two", path));
  SetDriver(0x0001, LoadOption(LOAD_OPTION_ACTIVE, u"Drv", path));
  SetVar(u"BootOrder", gEfiGlobalVariableGuid, U16s({0x0001, 0x0002, 0x0009}));
  Bytes flow;
  Put32(&flow, kBootFlowFirstOptionOnly);
  SetVar(u"BootFlow", gBootFlowVariableGuid, flow, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  // The cache begins with 2 and the stored variable with 1, so the number of the single record
  // tells which of them was read.
  SetCached(kVarBootOrder, U16s({0x0002, 0x0001}));

  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  ASSERT_EQ(gBootOptionCount, 1u);
  EXPECT_EQ(gBootOptions[0].OptionNumber, 2);
  EXPECT_EQ(gDriverOptionCount, 0u);
  // Entry 9 has no option behind it and still survives, because the orders are not rebuilt in this
  // flow. DriverOrder is not created either, although a driver option exists.
  EXPECT_EQ(GetOrder(u"BootOrder"), (std::vector<uint16_t>{1, 2, 9}));
  Bytes unused;
  EXPECT_FALSE(GetVar(u"DriverOrder", gEfiGlobalVariableGuid, &unused));
}

TEST_F(BootOptionsTest, AnotherEnumerationReplacesTheRecords) {
  const Bytes path = FilePath(u"\\a.efi");
  SetBoot(0x0001, LoadOption(LOAD_OPTION_ACTIVE, u"One", path));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  ASSERT_EQ(gBootOptionCount, 1u);
  SetBoot(0x0001, LoadOption(0, u"Renamed", path));
  SetBoot(0x0002, LoadOption(LOAD_OPTION_ACTIVE, u"Two", path));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  // Two and not three: the record of the first enumeration is released, and option 1 is read again
  // with its new name and attributes.
  ASSERT_EQ(gBootOptionCount, 2u);
  EXPECT_EQ(ToU16(FindBootOption(1)->Description), u"Renamed");
  EXPECT_EQ(FindBootOption(1)->Attributes, 0u);
}

TEST_F(BootOptionsTest, ManyOptionsGrowTheArrayInSteps) {
  const Bytes path = FilePath(u"\\a.efi");
  // Numbers 0 to 24 make the array grow three times, to 10, 20 and 30 records, before it is
  // trimmed to 25. Number 0 is an ordinary option number.
  for (uint16_t n = 0; n < 25; n++) SetBoot(n, LoadOption(LOAD_OPTION_ACTIVE, u"Opt", path));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(gBootOptionCount, 25u);
  std::set<uint16_t> expected;
  for (uint16_t n = 0; n < 25; n++) expected.insert(n);
  EXPECT_EQ(Numbers(gBootOptions, gBootOptionCount), expected);
  // No BootOrder was stored before, so these 25 entries come from the rebuild at the end of the
  // enumeration.
  EXPECT_EQ(GetOrder(u"BootOrder").size(), 25u);
}

TEST_F(BootOptionsTest, LegacyOptionsAreTheOnesWithALeadingBbsNode) {
  struct Case {
    const char* Name;
    Bytes Path;
    bool Legacy;
    uint16_t Type;
  };
  // Just the four-byte node header, with no room for the device type that follows it in a full BBS
  // node.
  Bytes shortBbs = Cat({Node(5, 1, {}), EndNode()});
  // A BBS node has type 5 and subtype 1. The type 0x85 is 5 with the top bit set and still counts,
  // and its data begins with the device type 3, low byte first. Options that are not legacy report
  // type 0.
  const std::vector<Case> cases = {
      {"BBS hard disk", BbsPath(2), true, 2},
      {"BBS with the top type bit", Cat({Node(0x85, 1, {3, 0, 0, 0, 0}), EndNode()}), true, 3},
      {"BBS node without its type", shortBbs, false, 0},
      {"BBS node of another subtype", Cat({Node(5, 2, {2, 0}), EndNode()}), false, 0},
      {"file path", FilePath(u"\\a.efi"), false, 0},
  };
  for (const Case& c : cases) {
    BOOT_OPTION_RECORD record{};
    // The record only borrows the bytes of the case, so it must not go to FreeBootOptionRecord.
    record.DevicePath = const_cast<UINT8*>(c.Path.data());
    EXPECT_EQ(IsLegacyOption(&record) != FALSE, c.Legacy) << c.Name;
    EXPECT_EQ(LegacyOptionDeviceType(&record), c.Type) << c.Name;
  }
  EXPECT_FALSE(IsLegacyOption(nullptr));
}

}  // namespace
}  // namespace boottest
