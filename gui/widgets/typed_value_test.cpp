// Typed values and their text: numbers by kind and display flags, dates
// and times, one-of options from their holder, digit counts, and the
// parsing of user text, with every returned buffer checked against the pool.
#include "gui/widgets/typed_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "gui/widgets/question_data.h"

namespace {

std::u16string Take(CHAR16* Text) {
  if (Text == nullptr) return u"<none>";
  std::u16string Result(reinterpret_cast<const char16_t*>(Text));
  FreePoolAndClear(&Text);
  return Result;
}

// Keeps the low part of each character, enough for the ASCII texts compared here, and gives gtest
// a string it can print.
std::string Narrow(const std::u16string& Text) { return std::string(Text.begin(), Text.end()); }

// Gives each test a platform of its own and requires as many live pool allocations at the end as
// at the start. The starting count is read from the platform, so the platform has to be created
// first.
class TypedValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform = std::make_unique<emu::DriverTestPlatform>();
    PoolBefore = Platform->core().LivePoolAllocations();
  }
  void TearDown() override {
    EXPECT_EQ(Platform->core().LivePoolAllocations(), PoolBefore) << "a text or value was left behind";
  }
  std::unique_ptr<emu::DriverTestPlatform> Platform;
  size_t PoolBefore = 0;
};

// Bits is the raw value; the test offers its 8 bytes and Kind decides how many of them are read.
struct NumberCase {
  UINT32 Kind;
  UINT64 Bits;
  UINT8 Flags;
  const char* Text;
};

// The same bits under several kinds and flags: 200 as INT8 is -56, which the unsigned flag shows
// as 2^64 - 56. Flags 1 and 48 are no display flags, so the text is empty rather than missing.
TEST_F(TypedValueTest, NumbersReadByKindAndDisplayFlags) {
  const NumberCase Cases[] = {
      {VALUE_KIND_UINT8, 200, 0, "200"},
      {VALUE_KIND_INT8, 200, 0, "-56"},
      {VALUE_KIND_INT8, 200, 16, "18446744073709551560"},
      {VALUE_KIND_UINT64, ~0ull, 16, "18446744073709551615"},
      {VALUE_KIND_UINT64, ~0ull, 32, "FFFFFFFFFFFFFFFF"},
      {VALUE_KIND_UINT64, ~0ull, 0, "-1"},
      {VALUE_KIND_INT64, 0x8000000000000000ull, 0, "-9223372036854775808"},
      {VALUE_KIND_UINT32, 0, 0, "0"},
      {VALUE_KIND_UINT32, 0, 16, "0"},
      {VALUE_KIND_UINT32, 0, 32, "0"},
      {VALUE_KIND_UINT16, 0xBEEF, 32, "BEEF"},
      {VALUE_KIND_INT16, 0xFFFE, 0, "-2"},
      {VALUE_KIND_INT32, 0x7FFFFFFF, 0, "2147483647"},
      {VALUE_KIND_UINT16, 1234, 1, ""},
      {VALUE_KIND_UINT16, 1234, 48, ""},
  };
  for (const NumberCase& C : Cases) {
    UINT64 Data = C.Bits;
    EXPECT_EQ(Narrow(Take(ValueToText(&Data, sizeof(Data), C.Kind, C.Flags))), C.Text)
        << "kind " << C.Kind << " flags " << int{C.Flags} << " bits " << C.Bits;
  }
}

TEST_F(TypedValueTest, ReadsStayInsideTheValueBytes) {
  UINT8 Byte = 7;
  EXPECT_EQ(Take(ValueToText(&Byte, 1, VALUE_KIND_UINT32, 0)), u"<none>") << "a 4-byte kind in 1 byte";
  EXPECT_EQ(Take(ValueToText(&Byte, 1, VALUE_KIND_UINT8, 0)), u"7");
  // A text without terminator in its bytes ends at the last whole character.
  const CHAR16 Unterminated[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(Take(ValueToText(Unterminated, 5, VALUE_KIND_STRING, 0)), u"ab");
  EFI_TIME Time = {};
  // One byte short of an EFI_TIME is refused, even though the date fields stand at its start.
  EXPECT_EQ(Take(ValueToText(&Time, sizeof(Time) - 1, VALUE_KIND_DATE, 0)), u"<none>");
  // The first read below fails by size, the second by kind, and neither may touch Probe.
  UINT64 Probe = 5;
  EXPECT_FALSE(ReadTypedNumber(&Byte, 1, VALUE_KIND_INT16, &Probe));
  EXPECT_EQ(Probe, 5u) << "the caller's variable keeps its value";
  EXPECT_FALSE(ReadTypedNumber(&Byte, 1, VALUE_KIND_STRING, &Probe));
  EXPECT_EQ(Probe, 5u);
}

// The fields hold different one-digit values, so a swapped field or a lost leading zero would
// show.
TEST_F(TypedValueTest, DatesAndTimes) {
  EFI_TIME T = {};
  T.Year = 2024;
  T.Month = 3;
  T.Day = 5;
  T.Hour = 7;
  T.Minute = 4;
  T.Second = 9;
  EXPECT_EQ(Take(ValueToText(&T, sizeof(T), VALUE_KIND_DATE, 0)), u"03/05/2024") << "month first";
  EXPECT_EQ(Take(ValueToText(&T, sizeof(T), VALUE_KIND_TIME, 0)), u"07:04:09");
  EXPECT_EQ(Take(ValueToText(&T, sizeof(T), VALUE_KIND_SHORT_TIME, 0)), u"07:04");
  EXPECT_EQ(Take(TimeToText(&T, VALUE_KIND_SHORT_TIME)), u"07:04");
  EXPECT_EQ(Take(TimeToText(&T, VALUE_KIND_DATE)), u"<none>");
  // Six characters for month and day, five for the year and the terminator make 12, one more than
  // the buffer holds, so the last digit is dropped.
  T.Year = 65535;
  EXPECT_EQ(Take(ValueToText(&T, sizeof(T), VALUE_KIND_DATE, 0)), u"03/05/6553") << "cut to the buffer";
}

TEST_F(TypedValueTest, TextsBooleansAndKindsWithoutText) {
  const CHAR16 Hello[] = u"Hello";
  for (UINT32 Kind : {VALUE_KIND_STRING, VALUE_KIND_PASSWORD, VALUE_KIND_TEXT}) {
    EXPECT_EQ(Take(ValueToText(Hello, sizeof(Hello), Kind, 0)), u"Hello") << Kind;
  }
  // 2 instead of 1 shows that a nonzero byte counts as on, not just the value 1.
  UINT8 Flag = 2;
  EXPECT_EQ(Take(ValueToText(&Flag, 1, VALUE_KIND_BOOLEAN, 0)), u"1");
  Flag = 0;
  EXPECT_EQ(Take(ValueToText(&Flag, 1, VALUE_KIND_BOOLEAN, 0)), u"0");
  // 100 and 117 lie directly outside the range of kinds, 101 to 116.
  for (UINT32 Kind : std::vector<UINT32>{0u, 100u, 117u, 2001u}) {
    EXPECT_EQ(Take(ValueToText(Hello, sizeof(Hello), Kind, 0)), u"<none>") << Kind;
  }
  EXPECT_EQ(Take(ValueToText(nullptr, 4, VALUE_KIND_UINT8, 0)), u"<none>");
}

// Index 2 is within the count but its option has no text, 3 is the first index past the end, and
// the last case offers one byte for a two-byte index. All three give no text.
TEST_F(TypedValueTest, AOneOfValueIsAnOptionIndexIntoItsHolder) {
  CHAR16 First[] = u"Disabled";
  CHAR16 Second[] = u"Enabled";
  OPTION_ENTRY Options[3] = {{203, 0, 105, First}, {203, 0, 105, Second}, {203, 0, 105, nullptr}};
  QUESTION_DATA_OPTIONS Holder = {kQuestionDataOptions, 3, Options, nullptr};
  struct Case {
    UINT16 Index;
    UINTN Size;
    const char16_t* Text;
  };
  const Case Cases[] = {{0, 2, u"Disabled"}, {1, 2, u"Enabled"}, {2, 2, u"<none>"},
                        {3, 2, u"<none>"},   {900, 2, u"<none>"}, {1, 1, u"<none>"}};
  for (const Case& C : Cases) {
    UINT16 Index = C.Index;
    EXPECT_EQ(Take(ValueToText(&Index, C.Size, VALUE_KIND_ONE_OF, 0, &Holder, kQuestionDataOptions)), C.Text)
        << "index " << C.Index << " size " << C.Size;
  }
  CHAR16 Display[] = u"Auto";
  Holder.DisplayText = Display;
  // Index 1 still names "Enabled", yet the display text is what comes back.
  UINT16 Index = 1;
  EXPECT_EQ(Take(ValueToText(&Index, 2, VALUE_KIND_ONE_OF, 0, &Holder, kQuestionDataOptions)), u"Auto");
  // A holder of another kind is not read as options.
  QUESTION_DATA_LENGTH Lengths = {kQuestionDataLength, 1, 8};
  // With a length holder the same kind reads its bytes as text instead of as an index.
  const CHAR16 Text[] = u"Given";
  EXPECT_EQ(Take(ValueToText(Text, sizeof(Text), VALUE_KIND_ONE_OF, 0, &Lengths, kQuestionDataLength)), u"Given");
}

TEST_F(TypedValueTest, SignedDecimalWriter) {
  // One character longer than the writer may use, and filled with '#', so a write past the limit
  // is seen.
  CHAR16 Buffer[kSignedDecimalChars + 1];
  for (CHAR16& C : Buffer) C = u'#';
  // The longest result: 20 characters and the terminator take indexes 0 to 20, and index 21 must
  // keep its '#'.
  FormatSignedDecimal(INT64_MIN, Buffer);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(Buffer)), u"-9223372036854775808");
  EXPECT_EQ(Buffer[kSignedDecimalChars], u'#') << "the longest text fits 21 characters";
  FormatSignedDecimal(0, Buffer);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(Buffer)), u"0");
  FormatSignedDecimal(-42, Buffer);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(Buffer)), u"-42");
}

// The sign takes a place: 0xFF as INT8 is -1 and counts 2, and 200 is -56 and counts 3. Zero, the
// unknown flag 8 and a string kind count 0.
TEST_F(TypedValueTest, DigitCounts) {
  struct Case {
    UINT32 Kind;
    UINT64 Bits;
    UINT8 Flags;
    UINT16 Count;
  };
  const Case Cases[] = {
      {VALUE_KIND_UINT8, 0, 0, 0},       {VALUE_KIND_UINT8, 0, 16, 0},      {VALUE_KIND_UINT8, 0, 32, 0},
      {VALUE_KIND_UINT8, 200, 0, 3},     {VALUE_KIND_INT8, 200, 0, 3},      {VALUE_KIND_INT8, 0xFF, 0, 2},
      {VALUE_KIND_UINT64, ~0ull, 16, 20}, {VALUE_KIND_UINT64, ~0ull, 32, 16}, {VALUE_KIND_UINT16, 0x100, 32, 3},
      {VALUE_KIND_UINT16, 99, 8, 0},     {VALUE_KIND_STRING, 99, 0, 0},
  };
  for (const Case& C : Cases) {
    UINT64 Data = C.Bits;
    EXPECT_EQ(CountValueDigits(&Data, sizeof(Data), C.Flags, C.Kind), C.Count)
        << "kind " << C.Kind << " bits " << C.Bits << " flags " << int{C.Flags};
  }
}

// Present tells whether a buffer is expected. Decimal text without digits still gives one holding
// 0, while hexadecimal text with a wrong character gives none.
TEST_F(TypedValueTest, TextToValueByRule) {
  struct Case {
    const char16_t* Text;
    UINT8 Flags;
    bool Present;
    UINT64 Value;
  };
  const Case Cases[] = {
      {u" -12ab", 16, true, static_cast<UINT64>(-12)},
      {u"0x1F", 16, true, 0},
      {u"\t\n+ \t0042", 0, true, 42},
      {u"", 0, true, 0},
      {u"abc", 16, true, 0},
      {u"18446744073709551617", 16, true, 1},  // modulo 2^64
      {u"1f", 32, true, 31},
      {u"", 32, true, 0},
      {u"FFFFFFFFFFFFFFFF", 32, true, ~0ull},
      {u"0x1f", 32, false, 0},
      {u"-1", 32, false, 0},
      {u"1 f", 32, false, 0},
      {u"12", 7, true, 0x12},  // unknown flags read hexadecimal
      {u"g", 7, false, 0},
  };
  for (const Case& C : Cases) {
    // The 32-bit kind does not narrow the result: the buffer holds 64 bits, which is why ~0ull
    // comes back whole.
    VOID* Value = TextToValue(reinterpret_cast<const CHAR16*>(C.Text), VALUE_KIND_UINT32, C.Flags);
    std::string Name = Narrow(C.Text) + " flags " + std::to_string(C.Flags);
    // Name is built first so that a failure tells which text and flags it belongs to.
    ASSERT_EQ(Value != nullptr, C.Present) << Name;
    if (Value != nullptr) {
      UINT64 Got;
      std::memcpy(&Got, Value, sizeof(Got));
      EXPECT_EQ(Got, C.Value) << Name;
      // The buffer belongs to the caller; left unfreed, it would fail the count in TearDown.
      FreePoolAndClear(&Value);
    }
  }
}

// Takes both sides of each limit: 2^64 - 1 and 2^64, 2^63 - 1 and 2^63, -2^63 and one below, 16
// and 17 hexadecimal digits. The trailing "x" ends the number and does not affect whether it fits.
TEST_F(TypedValueTest, NumberTextFitsSixtyFourBits) {
  struct Case {
    const char16_t* Text;
    UINT8 Flags;
    bool Fits;
  };
  const Case Cases[] = {
      {u"18446744073709551615", 16, true},   // 2^64 - 1
      {u"18446744073709551616", 16, false},  // 2^64: TextToValue keeps 0
      {u"99999999999999999999", 16, false},
      {u" +0018446744073709551615x", 16, true},
      {u"9223372036854775807", 0, true},     // INT64 max
      {u"9223372036854775808", 0, false},
      {u"-9223372036854775808", 0, true},    // INT64 min
      {u"-9223372036854775809", 0, false},
      {u"", 0, true},
      {u"FFFFFFFFFFFFFFFF", 32, true},
      {u"0000FFFFFFFFFFFFFFFF", 32, true},   // leading zeros add nothing
      {u"1FFFFFFFFFFFFFFFF", 32, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(bool(NumberTextFits(reinterpret_cast<const CHAR16*>(C.Text), C.Flags)), C.Fits)
        << Narrow(C.Text) << " flags " << int{C.Flags};
  }
  EXPECT_TRUE(NumberTextFits(nullptr, 16));
}

// The text kinds hand back a copy, which Take compares and frees. The kinds in the second list
// give null, so there is nothing to free.
TEST_F(TypedValueTest, TextToValueOfTextAndOtherKinds) {
  const CHAR16 Text[] = u"secret";
  for (UINT32 Kind : {VALUE_KIND_STRING, VALUE_KIND_ONE_OF, VALUE_KIND_PASSWORD}) {
    EXPECT_EQ(Take(static_cast<CHAR16*>(TextToValue(Text, Kind, 0))), u"secret") << Kind;
  }
  for (UINT32 Kind : std::vector<UINT32>{VALUE_KIND_BOOLEAN, VALUE_KIND_DATE, VALUE_KIND_TIME, VALUE_KIND_TEXT,
                                         VALUE_KIND_SHORT_TIME, 0u,
                      117u}) {
    EXPECT_EQ(TextToValue(Text, Kind, 0), nullptr) << Kind;
  }
  EXPECT_EQ(TextToValue(nullptr, VALUE_KIND_UINT8, 0), nullptr);
  UINT64 V = 3;
  // A refused parse leaves V as it was.
  EXPECT_FALSE(ParseHexText(nullptr, &V));
  EXPECT_EQ(V, 3u);
}

}  // namespace
