// Tests of the Key#### options: the CRC check against the named boot
// option, the modifier bits, the bounded key count, names and GUIDs, and
// the BootOptionSupport bit.
#include "engine/boot/key_options.h"

#include "engine/boot/testing/boot_test_fixture.h"

namespace boottest {
namespace {

// Checks the hot-key loader by storing hand-built variables, running the load and inspecting the
// global list. Crc32 computes the checksum independently of the boot services, KeyOption
// serialises an option byte by byte, and the fixture provides Boot0001 as the target that valid
// keys name. The tests cover accepted and skipped options, the support variable, loading through
// EnumerateLoadOptions, and the name check by itself.
uint32_t Crc32(const Bytes& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

struct Key {
  uint16_t Scan;
  uint16_t Char;
};

// keyCount is independent of the number of keys passed in, which lets a test claim more keys than
// the data holds.
Bytes KeyOption(uint32_t modifiers, uint32_t keyCount, uint32_t crc, uint16_t bootOption, std::vector<Key> keys) {
  Bytes b;
  Put32(&b, EfiBootKeyDataMake(modifiers, keyCount));
  Put32(&b, crc);
  Put16(&b, bootOption);
  for (const Key& k : keys) {
    Put16(&b, k.Scan);
    Put16(&b, k.Char);
  }
  return b;
}

class KeyOptionsTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    // The bytes are kept because the tests need the CRC of exactly what was stored as Boot0001.
    Boot1_ = LoadOption(LOAD_OPTION_ACTIVE, u"One", FilePath(u"\\a.efi"));
    SetBoot(1, Boot1_);
  }
  // Looks a record up by content, so the tests do not depend on the order in which variables are
  // walked. The shift state is needed as well, since several records can name the same boot
  // option.
  const HOT_KEY_OPTION* Find(uint16_t bootOption, uint32_t shift) {
    for (UINTN i = 0; i < gHotKeyOptionCount; i++) {
      if (gHotKeyOptions[i].BootOption == bootOption && gHotKeyOptions[i].ShiftState == shift) return &gHotKeyOptions[i];
    }
    return nullptr;
  }
  Bytes Boot1_;
};

TEST_F(KeyOptionsTest, OnlyKeysWithAMatchingCrcAndAllTheirBytesAreLoaded) {
  const uint32_t crc = Crc32(Boot1_);
  // Control + F1.
  SetVar(u"Key0001", gEfiGlobalVariableGuid, KeyOption(EFI_KEY_OPTION_CONTROL, 1, crc, 1, {{0x0B, 0}}));
  // Shift + Alt + two keys: the scan codes and characters are ORed.
  SetVar(u"key000a", gEfiGlobalVariableGuid,
         KeyOption(EFI_KEY_OPTION_SHIFT | EFI_KEY_OPTION_ALT, 2, crc, 1, {{0x01, 'a'}, {0x02, 'B'}}));
  struct Skipped {
    std::u16string Name;
    EFI_GUID Guid;
    Bytes Data;
  };
  // Each entry breaks one condition: a CRC with one bit flipped, a boot option that was not
  // stored, two keys claimed but one present, another GUID, nine bytes where the head needs ten, a
  // digit that is not hexadecimal, and five digits.
  const std::vector<Skipped> skipped = {
      {u"Key0002", gEfiGlobalVariableGuid, KeyOption(EFI_KEY_OPTION_LOGO, 0, crc ^ 1, 1, {})},
      {u"Key0003", gEfiGlobalVariableGuid, KeyOption(EFI_KEY_OPTION_MENU, 0, crc, 7, {})},
      {u"Key0004", gEfiGlobalVariableGuid, KeyOption(EFI_KEY_OPTION_SYSREQ, 2, crc, 1, {{0x0C, 0}})},
      {u"Key0005", kOtherGuid, KeyOption(EFI_KEY_OPTION_LOGO, 0, crc, 1, {})},
      {u"Key0006", gEfiGlobalVariableGuid, Bytes{0, 0, 0, 0, 1, 2, 3, 4, 1}},
      {u"Key00G6", gEfiGlobalVariableGuid, KeyOption(EFI_KEY_OPTION_LOGO, 0, crc, 1, {})},
      {u"Key00006", gEfiGlobalVariableGuid, KeyOption(EFI_KEY_OPTION_LOGO, 0, crc, 1, {})},
  };
  for (const Skipped& s : skipped) SetVar(s.Name, s.Guid, s.Data);

  ASSERT_EQ(LoadKeyOptions(), EFI_SUCCESS);
  ASSERT_EQ(gHotKeyOptionCount, 2u);
  // The valid bit 0x80000000 plus 0xC for Control.
  const HOT_KEY_OPTION* f1 = Find(1, 0x8000000C);
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1->ScanCode, 0x0B);
  EXPECT_EQ(f1->UnicodeChar, 0);
  EXPECT_EQ(f1->BootOptionCrc, crc);
  // Shift gives 0x3 and Alt 0x30, which with the valid bit make 0x80000033.
  const HOT_KEY_OPTION* two = Find(1, 0x80000033);
  ASSERT_NE(two, nullptr);
  // 0x01 | 0x02 is 0x03, a value that neither key has alone.
  EXPECT_EQ(two->ScanCode, 0x03);
  EXPECT_EQ(two->UnicodeChar, 'a' | 'B');

  Bytes support;
  ASSERT_TRUE(GetVar(kBootOptionSupportVariableName, gEfiGlobalVariableGuid, &support));
  // The variable did not exist before, so the load created it at its full four bytes.
  ASSERT_EQ(support.size(), 4u);
  EXPECT_EQ(support[0] & 1, 1);
}

TEST_F(KeyOptionsTest, BootOptionSupportKeepsItsOtherBitsAndAttributes) {
  const UINT32 attr = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  SetVar(kBootOptionSupportVariableName, gEfiGlobalVariableGuid, Bytes{0x12, 0x03, 0, 0}, attr);
  ASSERT_EQ(LoadKeyOptions(), EFI_SUCCESS);
  Bytes support;
  UINT32 readAttr = 0;
  ASSERT_TRUE(GetVar(kBootOptionSupportVariableName, gEfiGlobalVariableGuid, &support, &readAttr));
  // 0x12 | 1 is 0x13, and the 0x03 in the second byte shows that the whole 32-bit value is carried
  // over.
  EXPECT_EQ(support, (Bytes{0x13, 0x03, 0, 0}));
  EXPECT_EQ(readAttr, attr);
  EXPECT_EQ(gHotKeyOptionCount, 0u);
}

TEST_F(KeyOptionsTest, EnumerationHandsKeyNamesToTheLoader) {
  SetVar(u"Key0001", gEfiGlobalVariableGuid, KeyOption(EFI_KEY_OPTION_CONTROL, 1, Crc32(Boot1_), 1, {{0x0B, 0}}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  ASSERT_EQ(gHotKeyOptionCount, 1u);
  EXPECT_EQ(gHotKeyOptions[0].ShiftState, 0x8000000Cu);
  // A second enumeration empties the list first.
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  // The count would be 2 if the second run appended to the old list.
  EXPECT_EQ(gHotKeyOptionCount, 1u);
}

TEST_F(KeyOptionsTest, KeyNamesNeedThreeLettersAndFourDigits) {
  struct Case {
    std::u16string Name;
    bool Matches;
  };
  for (const Case& c : std::vector<Case>{{u"Key0001", true}, {u"KEYabcd", true}, {u"kEy00Ff", true},
                                         {u"Key00G1", false}, {u"Key001", false}, {u"Kex0001", false}}) {
    std::vector<CHAR16> name(c.Name.begin(), c.Name.end());
    name.push_back(0);
    // The size is in bytes and includes the terminator: "Key0001" gives 16, while "Key001" gives
    // 14 and fails on size alone.
    EXPECT_EQ(IsKeyOptionName(name.data(), name.size() * 2) != FALSE, c.Matches)
        << std::string(c.Name.begin(), c.Name.end());
  }
}

}  // namespace
}  // namespace boottest
