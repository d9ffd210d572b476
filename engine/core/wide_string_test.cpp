// Tests of the string routines and the pool helpers on a running platform:
// comparisons, search, copies and Latin-1 widening, number parsing,
// colour-escape removal, two-digit numbers, reallocation and MemCompare.
#include "engine/core/wide_string.h"

#include <gtest/gtest.h>

#include <string>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"

namespace {

class WideStringTest : public ::testing::Test {
 protected:
  emu::DriverTestPlatform Platform;

  // Takes a pool string, returns it as std::u16string and frees it.
  std::u16string Take(CHAR16* Text) {
    EXPECT_NE(Text, nullptr);
    std::u16string Out = Text == nullptr ? u"<null>" : std::u16string(Text);
    FreePoolAndClear(&Text);
    return Out;
  }
};

TEST_F(WideStringTest, CompareWideNComparesUpToNOrTheEnd) {
  struct Case {
    const CHAR16* A;
    const CHAR16* B;
    UINTN N;
    INTN Expected;
  } cases[] = {
      {u"abc", u"abd", 2, 0},
      {u"abc", u"abd", 3, (INTN)u'c' - (INTN)u'd'},
      {u"ab", u"ab", 10, 0},
      {u"ab", u"abc", 10, -(INTN)u'c'},
      {u"\xFFFF", u"a", 1, 0xFFFF - (INTN)u'a'},  // unsigned 16-bit difference
      {u"x", u"y", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareWideN(c.A, c.B, c.N), c.Expected);
  }
}

TEST_F(WideStringTest, FindWideSubstring) {
  const CHAR16* Text = u"Boot0001 Boot0002";
  EXPECT_EQ(FindWideSubstring(Text, u"0002"), Text + 13);
  EXPECT_EQ(FindWideSubstring(Text, u"Boot"), Text);
  EXPECT_EQ(FindWideSubstring(Text, u""), Text);
  EXPECT_EQ(FindWideSubstring(Text, u"0003"), nullptr);
  const CHAR16* Overlap = u"aaab";
  EXPECT_EQ(FindWideSubstring(Overlap, u"aab"), Overlap + 1);
  EXPECT_EQ(FindWideSubstring(u"ab", u"abc"), nullptr);
}

TEST_F(WideStringTest, AppendAndBoundedAppend) {
  CHAR16 Buffer[8] = u"ab";
  AppendWideString(Buffer, u"cd");
  EXPECT_TRUE(std::u16string(Buffer) == u"abcd");
  EXPECT_FALSE(AppendWideStringBounded(Buffer, 6, u"efgh"));
  EXPECT_TRUE(std::u16string(Buffer) == u"abcde") << "cut to the bound and terminated";
  EXPECT_TRUE(AppendWideStringBounded(Buffer, 8, u"f"));
  EXPECT_TRUE(std::u16string(Buffer) == u"abcdef");
}

TEST_F(WideStringTest, CopiesAndConversions) {
  EXPECT_TRUE(Take(DuplicateWideString(u"Setup")) == u"Setup");
  EXPECT_EQ(DuplicateWideString(nullptr), nullptr);
  CHAR8* Ascii = DuplicateAsciiString("en-US");
  ASSERT_NE(Ascii, nullptr);
  EXPECT_STREQ(Ascii, "en-US");
  FreePoolAndClear(&Ascii);
  EXPECT_EQ(Ascii, nullptr);
  // Latin-1 widening: 0xE9 is U+00E9, never a sign-extended 0xFFE9.
  std::u16string Wide = Take(AsciiToWideAlloc("Caf\xE9 \x80\xFF"));
  EXPECT_TRUE(Wide == u"Caf\u00E9 \u0080\u00FF");
  CHAR8* Low = WideToAsciiAlloc(u"A\u00E9\u0142");
  ASSERT_NE(Low, nullptr);
  EXPECT_EQ(std::string(Low), std::string("A\xE9\x42"));
  FreePoolAndClear(&Low);
}

TEST_F(WideStringTest, WideStringToNumberTable) {
  struct Case {
    const CHAR16* Text;
    UINTN Base;
    UINT64 Expected;
  } cases[] = {
      {u"1234x", 10, 1234},      {u"00042", 10, 42},       {u"abc", 10, 0},
      {u"", 10, 0},              {u"1aF9g", 16, 0x1AF9},   {u"DEADbeef", 16, 0xDEADBEEF},
      {u"-15", 32, (UINT64)-15}, {u"27-", 32, 27},         {u"-", 32, 0},
      {u"-12", 10, 0},           {u"77", 8, 0},            {u"12", 16, 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text, c.Text + WideStrLen(c.Text)));
    EXPECT_EQ(WideStringToNumber(c.Text, c.Base), c.Expected);
  }
  EXPECT_EQ(WideStringToNumber(nullptr, 10), 0u);
}

TEST_F(WideStringTest, FormatTwoDigitNumber) {
  CHAR16 Buffer[10];
  EXPECT_TRUE(std::u16string(FormatTwoDigitNumber(7, Buffer)) == u"07");
  EXPECT_TRUE(std::u16string(FormatTwoDigitNumber(0, Buffer)) == u"00");
  EXPECT_TRUE(std::u16string(FormatTwoDigitNumber(10, Buffer)) == u"10");
  EXPECT_TRUE(std::u16string(FormatTwoDigitNumber(2024, Buffer)) == u"2024");
}

TEST_F(WideStringTest, StripEscapeSequencesTable) {
  struct Case {
    const CHAR16* Text;
    const CHAR16* Expected;
  } cases[] = {
      {u"plain", u"plain"},
      {u"\x1b[1;37mWhite\x1b[0m", u"White"},
      {u"a\x1b[31m\x1b[0mb", u"ab"},  // back to back
      {u"text\x1b[0m", u"text"},      // at the end
      {u"\\x1b[32mGreen", u"Green"},  // the literal form
      {u"x\\x1b[1mY\\x1b[0m", u"xY"},
      {u"keep\x1b[31 no end", u"keep"},  // no 'm': the copy ends
      {u"\\x1bnot an escape", u"\\x1bnot an escape"},
      {u"\x1b alone", u"\x1b alone"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Take(StripEscapeSequences(c.Text)) == c.Expected);
  }
  EXPECT_EQ(StripEscapeSequences(nullptr), nullptr);
}

TEST_F(WideStringTest, ReallocateCopyKeepsThePrefixAndZeroFillsTheRest) {
  UINT8* Old = static_cast<UINT8*>(PoolAlloc(4));
  ASSERT_NE(Old, nullptr);
  for (int i = 0; i < 4; i++) Old[i] = (UINT8)(0xA0 + i);
  UINT8* Grown = static_cast<UINT8*>(ReallocateCopy(Old, 4, 8));
  ASSERT_NE(Grown, nullptr);
  const UINT8 ExpectGrown[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0};
  EXPECT_EQ(MemCompare(Grown, ExpectGrown, 8), 0);
  UINT8* Shrunk = static_cast<UINT8*>(ReallocateCopy(Grown, 8, 2));
  ASSERT_NE(Shrunk, nullptr);
  EXPECT_EQ(Shrunk[0], 0xA0);
  EXPECT_EQ(Shrunk[1], 0xA1);
  FreePoolAndClear(&Shrunk);
  UINT8* Zeroed = static_cast<UINT8*>(PoolAllocZeroed(16));
  ASSERT_NE(Zeroed, nullptr);
  for (int i = 0; i < 16; i++) EXPECT_EQ(Zeroed[i], 0);
  FreePoolAndClear(&Zeroed);
  FreePoolAndClear(static_cast<VOID**>(nullptr));
}

TEST_F(WideStringTest, WipeAndFreeStringClearsThePointer) {
  CHAR16* Secret = DuplicateWideString(u"hunter2");
  ASSERT_NE(Secret, nullptr);
  WipeAndFreeString(&Secret);
  EXPECT_EQ(Secret, nullptr);
  WipeAndFreeString(&Secret);
}

TEST_F(WideStringTest, MemCompareSignedByteDifferenceAtEveryAlignment) {
  alignas(16) UINT8 A[40];
  alignas(16) UINT8 B[40];
  for (int i = 0; i < 40; i++) A[i] = B[i] = (UINT8)i;
  EXPECT_EQ(MemCompare(A, B, 40), 0);
  EXPECT_EQ(MemCompare(A, B, 0), 0);
  for (UINTN Shift = 0; Shift < 8; Shift++) {
    for (UINTN Diff = Shift; Diff < 40; Diff += 5) {
      SCOPED_TRACE(Shift * 100 + Diff);
      B[Diff] = 0x90;  // -112 as a signed byte
      INTN Expected = (INTN)(INT8)A[Diff] - (INTN)(INT8)0x90;
      EXPECT_EQ(MemCompare(A + Shift, B + Shift, 40 - Shift), Expected);
      EXPECT_EQ(MemCompare(B + Shift, A + Shift, 40 - Shift), -Expected);
      EXPECT_EQ(MemCompare(A + Shift, B + Shift, Diff - Shift), 0) << "the difference lies past the length";
      B[Diff] = A[Diff];
    }
  }
  // Different alignments of the two sides.
  EXPECT_EQ(MemCompare(A + 1, B + 1, 20), 0);
  UINT8 C[41];
  for (int i = 0; i < 40; i++) C[i + 1] = A[i];
  EXPECT_EQ(MemCompare(A, C + 1, 40), 0);
}

}  // namespace
