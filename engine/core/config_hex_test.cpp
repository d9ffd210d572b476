// Tests of the configuration-string hexadecimal conversions: digit runs to
// bytes (number form and 16-bit words) with their size rules, and bytes,
// numbers and names to digits.
#include "engine/core/config_hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"

namespace {

using Bytes = std::vector<UINT8>;

// Pins down the digit conversions with tables of inputs and expected bytes or text. Buffers are
// prefilled with 0xEE so that a write past the result, or on a failed call, shows up. Further
// tests cover the size reports, null pointers and letter case, some of them reusing the size that
// an earlier failed call stored.
TEST(ConfigHexTest, HexStringToBufferTable) {
  struct Case {
    const CHAR16* Text;
    Bytes Expected;
    UINTN Digits;
  } cases[] = {
      {u"123", {0x23, 0x01}, 3},
      {u"", {}, 0},
      {u"&x", {}, 0},
      {u"aBcD&", {0xCD, 0xAB}, 4},
      {u"0000000000000001", {1, 0, 0, 0, 0, 0, 0, 0}, 16},
      {u"f", {0x0F}, 1},
      {u"12345g67", {0x45, 0x23, 0x01}, 5},
  };
  for (const Case& c : cases) {
    // A failure names the case by the length of its text.
    SCOPED_TRACE(std::u16string(c.Text).size());
    // 16 bytes against at most 8 written, so Buffer[Size] is always a valid element.
    Bytes Buffer(16, 0xEE);
    UINTN Size = Buffer.size();
    // A value no case expects, so a count that is never stored fails the check.
    UINTN Digits = 99;
    ASSERT_EQ(HexStringToBuffer(Buffer.data(), &Size, c.Text, &Digits), EFI_SUCCESS);
    EXPECT_EQ(Size, c.Expected.size());
    EXPECT_EQ(Digits, c.Digits);
    EXPECT_EQ(Bytes(Buffer.begin(), Buffer.begin() + Size), c.Expected);
    EXPECT_EQ(Buffer[Size], 0xEE) << "nothing past the number";
  }
}

// Covers both readers, since each must report the size and leave the buffer as it was.
TEST(ConfigHexTest, TooSmallBuffersGetTheNeededSizeAndStayUntouched) {
  UINT8 Buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // Three digits need two bytes, one more than offered.
  UINTN Size = 1;
  EXPECT_EQ(HexStringToBuffer(Buffer, &Size, u"123", nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 2u);
  Size = 2;
  // Eight digits make two words or four bytes, so a size of 2 is short.
  EXPECT_EQ(HexWordsToBuffer(Buffer, &Size, u"12345678", nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 4u);
  EXPECT_EQ(Buffer[0], 0xEE);
  EXPECT_EQ(Buffer[1], 0xEE);
  EXPECT_EQ(HexStringToBuffer(Buffer, nullptr, u"1", nullptr), EFI_INVALID_PARAMETER);
  // Large enough to pass the size check, so the null buffer itself is what gets rejected.
  Size = 4;
  EXPECT_EQ(HexStringToBuffer(nullptr, &Size, u"1", nullptr), EFI_INVALID_PARAMETER);
}

// The byte pairs swap within each group of four digits, while the groups keep their order.
TEST(ConfigHexTest, HexWordsToBufferTable) {
  struct Case {
    const CHAR16* Text;
    Bytes Expected;
  } cases[] = {
      {u"1234", {0x34, 0x12}},
      {u"abcd", {0xCD, 0xAB}},
      {u"ABCD", {0xCD, 0xAB}},
      {u"12345678", {0x34, 0x12, 0x78, 0x56}},
      {u"0041004200", {0x41, 0x00, 0x42, 0x00, 0x00}},  // a short last group
      {u"12345", {0x34, 0x12, 0x05}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    Bytes Buffer(8, 0xEE);
    UINTN Size = Buffer.size();
    ASSERT_EQ(HexWordsToBuffer(Buffer.data(), &Size, c.Text, nullptr), EFI_SUCCESS);
    EXPECT_EQ(Bytes(Buffer.begin(), Buffer.begin() + Size), c.Expected);
    EXPECT_EQ(Buffer[Size], 0xEE);
  }
}

TEST(ConfigHexTest, BufferToHexStringWritesTheNumberFormBeforeEnd) {
  const UINT8 Data[] = {0x12, 0xAB};
  CHAR16 Text[8];
  UINTN Length = 0;
  // The first byte lands next to End, so the pairs appear in reverse: AB, then 12.
  ASSERT_EQ(BufferToHexString(Text, &Length, Data, 2, 4), EFI_SUCCESS);
  EXPECT_TRUE(std::u16string(Text) == u"AB12");
  EXPECT_EQ(Length, 5u);
  // A prefix before the digits is kept.
  CHAR16 Prefixed[8] = u"ID=";
  // End is 7, the three characters of "ID=" plus four digits; the first digit overwrites the
  // prefix's old terminator.
  ASSERT_EQ(BufferToHexString(Prefixed, &Length, Data, 2, 7), EFI_SUCCESS);
  EXPECT_TRUE(std::u16string(Prefixed) == u"ID=AB12");
  EXPECT_EQ(Length, 8u);
  // Two bytes need four characters, but End 3 leaves room for one pair only.
  EXPECT_EQ(BufferToHexString(Text, &Length, Data, 2, 3), EFI_INVALID_PARAMETER) << "no room before End";
}

// Both sides of the 8-byte limit: up to 8 bytes read as a number, the 10-byte cases as UTF-16. The
// function allocates its result, hence the platform.
TEST(ConfigHexTest, ValueToConfigHexNumbersAndStrings) {
  emu::DriverTestPlatform Platform;
  struct Case {
    Bytes Data;
    const CHAR16* Expected;
    UINTN Size;
  } cases[] = {
      {{0x34, 0x12}, u"1234", 10},
      {{0xEF, 0xBE, 0xAD, 0xDE, 0, 0, 0, 0x80}, u"80000000DEADBEEF", 34},
      {{'A', 0, 'B', 0, 0, 0, 0, 0, 0, 0}, u"00410042", 18},
      {{0xAC, 0x20, 'x', 0, 'y', 0, 'z', 0, 'w', 0}, u"20AC00780079007A0077", 42},  // no terminator
      {{}, u"", 2},
  };
  for (const Case& c : cases) {
    CHAR16* Text = nullptr;
    UINTN Size = 0;
    // For the empty case data() may be null, which is accepted because the count is 0.
    ASSERT_EQ(ValueToConfigHex(&Text, &Size, c.Data.data(), c.Data.size()), EFI_SUCCESS);
    ASSERT_NE(Text, nullptr);
    EXPECT_TRUE(std::u16string(Text) == c.Expected);
    EXPECT_EQ(Size, c.Size);
    FreePoolAndClear(&Text);
  }
}

TEST(ConfigHexTest, WideToConfigHexAndBufferToConfigHexAreLowerCase) {
  CHAR16 Text[32];
  UINTN Size = 2;
  EXPECT_EQ(WideToConfigHex(Text, &Size, u"Ab"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 18u);
  // Size still holds the 18 stored by the failed call, too little for three characters, which need
  // 3 * 8 + 2 = 26.
  ASSERT_EQ(WideToConfigHex(Text, &Size, u"Ab\u20ac"), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 26u);
  // Now the stored 26 is exactly enough.
  ASSERT_EQ(WideToConfigHex(Text, &Size, u"Ab\u20ac"), EFI_SUCCESS);
  EXPECT_TRUE(std::u16string(Text) == u"0041006220ac");
  // The zero byte at the end must come out as "00" and not end the text.
  const UINT8 Data[] = {0x12, 0xAB, 0x00};
  BufferToConfigHex(Text, Data, 3);
  EXPECT_TRUE(std::u16string(Text) == u"12ab00");
}

}  // namespace
