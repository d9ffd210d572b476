// Tests of the wide formatter as tables of conversions and of bounds: every
// conversion character, widths and the zero flag, truncation at the bound,
// Latin-1 widening of ASCII arguments, and the status names of '%r'.
#include "engine/core/wide_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/status_names.h"

namespace {

constexpr EFI_GUID kGuid = {0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}};

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? (char)c : '?';
  return out;
}

// Every row formats its arguments into a roomy buffer. The formatter is
// variadic, so each row carries a lambda that makes the call.
struct Row {
  const char* Name;
  std::u16string Expected;
  INTN (*Call)(CHAR16* Buffer, UINTN Count);
};

const Row kRows[] = {
    {"plain text", u"plain", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"plain"); }},
    {"percent", u"100%", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"100%%"); }},
    {"wide string", u"<abc>", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"<%s>", u"abc"); }},
    {"ascii string S", u"[xyz]", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"[%S]", "xyz"); }},
    {"ascii string a", u"Velk-1", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%a-%d", "Velk", 1); }},
    {"ascii widening of 0xE9", u"caf\u00e9",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%a", "caf\xE9"); }},
    {"null strings", u"(null)(null)",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%s%a", (CHAR16*)nullptr, (CHAR8*)nullptr); }},
    {"character", u"=Z\u20ac", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"=%c%c", 'Z', 0x20AC); }},
    {"guid lower", u"0fd96974-23aa-4cdc-b9cb-98d17750322a",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%g", &kGuid); }},
    {"guid upper", u"0FD96974-23AA-4CDC-B9CB-98D17750322A",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%G", &kGuid); }},
    {"status name", u"EFI_NOT_FOUND", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%r", EFI_NOT_FOUND); }},
    {"status success", u"EFI_SUCCESS:", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%r:", EFI_SUCCESS); }},
    {"status language", u"EFI_INVALID_LANGUAGE",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%r", EncodeError(32)); }},
    {"status without name", u"Status Code(0)",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%r", EncodeError(0)); }},
    {"status hex low 32 bits", u"Status Code(80000021)",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%r", (EFI_STATUS)0x8000000080000021ULL); }},
    {"status ignores width", u"EFI_ABORTED",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%20r", EFI_ABORTED); }},
    {"decimal", u"12345", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%d", 12345); }},
    {"negative decimal", u"-42 -7", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%d %i", -42, -7); }},
    {"int32 min", u"-2147483648", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%d", (INT32)0x80000000); }},
    {"64-bit decimal", u"-9000000000",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%ld", (INT64)-9000000000LL); }},
    {"int64 min", u"-9223372036854775808",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%ld", (INT64)0x8000000000000000ULL); }},
    {"32-bit takes the low half", u"1",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%d", (UINT64)0x700000001ULL); }},
    {"unsigned", u"4294967295", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%u", 0xFFFFFFFFu); }},
    {"hex lower and upper", u"beef BEEF",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%x %X", 0xBEEF, 0xBEEF); }},
    {"64-bit hex", u"123456789abcdef0",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%lx", (UINT64)0x123456789ABCDEF0ULL); }},
    {"pointer hex", u"DEADBEEF00",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%p", (UINT64)0xDEADBEEF00ULL); }},
    {"zero-padded width", u"0042|000a",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%04d|%04x", 42, 10); }},
    {"blank-padded width", u"   42|    a",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%5d|%5x", 42, 10); }},
    {"width smaller than number", u"12345", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%2d", 12345); }},
    {"negative with zero pad", u"-007", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%04d", -7); }},
    {"negative with blank pad", u"  -7", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%4d", -7); }},
    {"star width", u"000099", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%0*d", 6, 99); }},
    {"strings ignore width", u"ab", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%10s", u"ab"); }},
    {"two-digit date", u"2024-03-07 09:05:00",
     [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%04d-%02d-%02d %02d:%02d:%02d", 2024, 3, 7, 9, 5, 0); }},
    {"unknown conversion copied", u"q!z", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"%q!%05z"); }},
    {"lone percent at the end", u"abc", [](CHAR16* B, UINTN C) { return FormatWideString(B, C, u"abc%"); }},
    {"unbounded", u"long text 7", [](CHAR16* B, UINTN) { return WideFormat(B, u"%s %d", u"long text", 7); }},
};

TEST(WideFormatTest, ConversionsTable) {
  for (const Row& Row : kRows) {
    SCOPED_TRACE(Row.Name);
    std::vector<CHAR16> Buffer(128, 0xAAAA);
    INTN Written = Row.Call(Buffer.data(), Buffer.size());
    std::u16string Got(Buffer.data());
    EXPECT_EQ(Narrow(Got), Narrow(Row.Expected));
    EXPECT_TRUE(Got == Row.Expected);
    EXPECT_EQ(Written, (INTN)Row.Expected.size());
    EXPECT_EQ(Buffer[Row.Expected.size() + 1], 0xAAAA) << "nothing past the terminator";
  }
}

// Every row again, with every bound from 1 to past its length: the result
// is the prefix that fits, always terminated, and nothing past the bound is
// touched.
TEST(WideFormatTest, EveryBoundTruncatesAndTerminates) {
  for (const Row& Row : kRows) {
    if (std::string(Row.Name) == "unbounded") continue;
    SCOPED_TRACE(Row.Name);
    for (UINTN Count = 1; Count <= Row.Expected.size() + 2; Count++) {
      SCOPED_TRACE(Count);
      std::vector<CHAR16> Buffer(Count + 8, 0xAAAA);
      INTN Written = Row.Call(Buffer.data(), Count);
      UINTN Fits = std::min<UINTN>(Count - 1, Row.Expected.size());
      EXPECT_EQ(Written, (INTN)Fits);
      EXPECT_TRUE(std::u16string(Buffer.data()) == Row.Expected.substr(0, Fits));
      EXPECT_EQ(Buffer[Fits], 0);
      for (UINTN Index = Count; Index < Buffer.size(); Index++) {
        ASSERT_EQ(Buffer[Index], 0xAAAA) << "written past the bound at " << Index;
      }
    }
  }
}

TEST(WideFormatTest, BoundOfFourKeepsThreeDigits) {
  CHAR16 Buffer[8];
  EXPECT_EQ(FormatWideString(Buffer, 4, u"%d", 12345), 3);
  EXPECT_TRUE(std::u16string(Buffer) == u"123");
}

TEST(WideFormatTest, HugeWidthStaysInsideTheBound) {
  std::vector<CHAR16> Buffer(40, 0xAAAA);
  EXPECT_EQ(FormatWideString(Buffer.data(), 16, u"%0999999999999d", 5), 15);
  EXPECT_TRUE(std::u16string(Buffer.data()) == std::u16string(15, u'0'));
  EXPECT_EQ(Buffer[16], 0xAAAA);
}

TEST(WideFormatTest, MissingBufferOrFormatGivesMinusOneAndZeroBoundWritesNothing) {
  CHAR16 Buffer[4] = {0x1111, 0x2222, 0x3333, 0x4444};
  EXPECT_EQ(FormatWideString(nullptr, 4, u"x"), -1);
  EXPECT_EQ(FormatWideString(Buffer, 4, nullptr), -1);
  EXPECT_EQ(WideFormat(nullptr, u"x"), -1);
  EXPECT_EQ(FormatWideString(Buffer, 0, u"abc"), 0);
  EXPECT_EQ(Buffer[0], 0x1111) << "a bound of 0 leaves no room, not even for the terminator";
}

TEST(StatusNamesTest, NamesOfEveryClass) {
  struct Case {
    EFI_STATUS Status;
    const char* Name;  // null: none
  } cases[] = {
      {0, "EFI_SUCCESS"},
      {1, "EFI_WARN_UNKNOWN_GLYPH"},
      {4, "EFI_WARN_BUFFER_TOO_SMALL"},
      {5, nullptr},
      {0x2000000000000000ULL, "EFI_WARN_INTERRUPT_SOURCE_PENDING"},
      {0x2000000000000001ULL, "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"},
      {0x2000000000000002ULL, nullptr},
      {EncodeError(0), nullptr},
      {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
      {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
      {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
      {EncodeError(29), "EFI_UNDEFINED_29"},
      {EncodeError(30), "EFI_UNDEFINED_30"},
      {EFI_END_OF_FILE, "EFI_END_OF_FILE"},
      {EFI_INVALID_LANGUAGE, "EFI_INVALID_LANGUAGE"},
      {EncodeError(33), nullptr},
      {0xA000000000000000ULL, "EFI_INTERRUPT_PENDING"},
      {0xA000000000000001ULL, "EFI_REQUEST_UNLOAD_IMAGE"},
      {0xA000000000000002ULL, "EFI_NOT_AVAILABLE_YET"},
      {0xA000000000000003ULL, nullptr},
      {0xC000000000000000ULL, nullptr},
      {0xC000000000000001ULL, "EFI_DBE_EOF"},
      {0xC000000000000002ULL, "EFI_DBE_BOF"},
      {0xC000000000000003ULL, nullptr},
      {0x4000000000000001ULL, nullptr},
      {0xE000000000000001ULL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Status);
    const CHAR8* Name = EfiStatusName(c.Status);
    if (c.Name == nullptr) {
      EXPECT_EQ(Name, nullptr);
    } else {
      ASSERT_NE(Name, nullptr);
      EXPECT_STREQ(Name, c.Name);
    }
  }
}

TEST(StatusNamesTest, EveryErrorFromOneToThirtyTwoHasTheNameOfItsCode) {
  const char* Some[33] = {};
  Some[2] = "EFI_INVALID_PARAMETER";
  Some[14] = "EFI_NOT_FOUND";
  Some[18] = "EFI_TIMEOUT";
  Some[28] = "EFI_END_OF_MEDIA";
  for (UINTN Code = 1; Code <= 32; Code++) {
    const CHAR8* Name = EfiStatusName(EncodeError(Code));
    ASSERT_NE(Name, nullptr) << Code;
    EXPECT_EQ(std::string(Name).rfind("EFI_", 0), 0u);
    if (Some[Code] != nullptr) { EXPECT_STREQ(Name, Some[Code]); }
  }
}

}  // namespace
