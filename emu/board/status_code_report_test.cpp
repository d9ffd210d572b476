// Tests of status code decoding.
#include "emu/board/status_code_report.h"

#include <gtest/gtest.h>

#include <cstring>

namespace emu {
namespace {

// Checks that status code records built by hand decode into the expected report, and that a report
// filled in by hand prints as the expected line. The decoding tests start from StringData's
// consistent string record, set its string or spoil a field, and pass the embedded header to
// DecodeStatusCode. This GUID is their shared caller; its bytes all differ, so a swapped byte
// order would show in the printed form.
constexpr EFI_GUID kCaller = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};

EFI_STATUS_CODE_STRING_DATA StringData(EFI_STRING_TYPE type) {
  // Zeroing the record leaves the string pointer null, so a test has to set String itself before
  // it can expect text.
  EFI_STATUS_CODE_STRING_DATA d{};
  d.DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  d.DataHeader.Size = sizeof(EFI_STATUS_CODE_STRING_DATA) - sizeof(EFI_STATUS_CODE_DATA);
  d.DataHeader.Type = gEfiStatusCodeDataTypeStringGuid;
  d.StringType = type;
  return d;
}

TEST(DecodeStatusCode, AsciiAndUnicodeStringsBecomeText) {
  char ascii[] = "Memory test passed";
  EFI_STATUS_CODE_STRING_DATA a = StringData(EfiStringAscii);
  a.String.Ascii = ascii;
  StatusCodeReport r = DecodeStatusCode(EFI_PROGRESS_CODE, 0x03051001, 2, &kCaller, &a.DataHeader);
  EXPECT_EQ(r.Text, "Memory test passed");
  EXPECT_EQ(r.Instance, 2u);
  EXPECT_TRUE(r.HasCaller);
  EXPECT_EQ(r.Caller, kCaller);
  EXPECT_TRUE(r.HasData);
  EXPECT_EQ(r.DataType, gEfiStatusCodeDataTypeStringGuid);

  char16_t wide[] = u"Fan \u00e9chec";
  EFI_STATUS_CODE_STRING_DATA u = StringData(EfiStringUnicode);
  u.String.Unicode = wide;
  r = DecodeStatusCode(EFI_ERROR_CODE | EFI_ERROR_MAJOR, 0x01000000, 0, nullptr, &u.DataHeader);
  // U+00E9 becomes the two UTF-8 bytes C3 A9. The literal is split because the following "c" is a
  // hex digit and would otherwise be taken into the \xa9 escape.
  EXPECT_EQ(r.Text, "Fan \xc3\xa9" "chec");
  EXPECT_FALSE(r.HasCaller);
}

TEST(DecodeStatusCode, TokensAreKeptAndOtherDataIsNotRead) {
  EFI_STATUS_CODE_STRING_DATA t = StringData(EfiStringToken);
  t.String.Hii.Token = 0x42;
  StatusCodeReport r = DecodeStatusCode(EFI_PROGRESS_CODE, 1, 0, nullptr, &t.DataHeader);
  EXPECT_TRUE(r.HasToken);
  EXPECT_EQ(r.Token, 0x42);
  EXPECT_TRUE(r.Text.empty());

  // Data of another type with a string-looking payload is left alone.
  char ascii[] = "not a string record";
  EFI_STATUS_CODE_STRING_DATA other = StringData(EfiStringAscii);
  // The type GUID is the sole difference from a record that decodes, so the empty text below can
  // come from nothing else.
  other.DataHeader.Type = gEfiStatusCodeSpecificDataGuid;
  other.String.Ascii = ascii;
  r = DecodeStatusCode(EFI_PROGRESS_CODE, 1, 0, nullptr, &other.DataHeader);
  EXPECT_TRUE(r.HasData);
  EXPECT_TRUE(r.Text.empty());
}

TEST(DecodeStatusCode, InconsistentHeadersAreNotDecoded) {
  char ascii[] = "must not appear";
  // HasData is expected once HeaderSize covers the 20-byte header, even if the payload is
  // unusable. The payload needs 12 bytes, a 4-byte string type and an 8-byte pointer, so a Size of
  // 11 is one short.
  struct Case {
    uint16_t HeaderSize, Size;
    EFI_STRING_TYPE Type;
    bool HasData;
  } cases[] = {
      {0, 20, EfiStringAscii, false},       // header smaller than the header record
      {19, 20, EfiStringAscii, false},
      {24, 20, EfiStringAscii, true},       // payload not where the record has it
      {20, 11, EfiStringAscii, true},       // payload too short for the pointer
      {20, 0, EfiStringAscii, true},
      {20, 20, (EFI_STRING_TYPE)7, true},   // unknown string type
  };
  for (const Case& c : cases) {
    EFI_STATUS_CODE_STRING_DATA d = StringData(c.Type);
    d.DataHeader.HeaderSize = c.HeaderSize;
    d.DataHeader.Size = c.Size;
    // Each case carries a readable string, so a missed header check shows up as text in the
    // report.
    d.String.Ascii = ascii;
    StatusCodeReport r = DecodeStatusCode(EFI_DEBUG_CODE, 0, 0, nullptr, &d.DataHeader);
    EXPECT_TRUE(r.Text.empty()) << c.HeaderSize << "/" << c.Size;
    EXPECT_EQ(r.HasData, c.HasData) << c.HeaderSize << "/" << c.Size;
  }
  // Here the header is consistent and the pointer is null, which must give empty text too.
  EFI_STATUS_CODE_STRING_DATA nullString = StringData(EfiStringAscii);
  EXPECT_TRUE(DecodeStatusCode(EFI_DEBUG_CODE, 0, 0, nullptr, &nullString.DataHeader).Text.empty());
}

TEST(DecodeStatusCode, LongStringsAreCut) {
  std::string big(kStatusCodeMaxStringChars + 500, 'x');
  EFI_STATUS_CODE_STRING_DATA a = StringData(EfiStringAscii);
  a.String.Ascii = &big[0];
  EXPECT_EQ(DecodeStatusCode(EFI_DEBUG_CODE, 0, 0, nullptr, &a.DataHeader).Text.size(), kStatusCodeMaxStringChars);
}

TEST(FormatStatusCode, NamesKindSeverityAndText) {
  StatusCodeReport r;
  r.Type = EFI_ERROR_CODE | EFI_ERROR_MAJOR;
  r.Value = 0x03058002;
  r.Text = "boot device missing";
  EXPECT_EQ(FormatStatusCode(r), "[status] error(major) 0x03058002 inst 0: boot device missing");
  r.Type = EFI_PROGRESS_CODE;
  // Without text the colon goes as well, and a progress code prints no severity.
  r.Text.clear();
  r.HasCaller = true;
  r.Caller = kCaller;
  EXPECT_EQ(FormatStatusCode(r), "[status] progress 0x03058002 inst 0 from 11223344-5566-7788-99AA-BBCCDDEEFF00");
  EXPECT_EQ(StatusCodeTypeName(9), "type-9");
}

}  // namespace
}  // namespace emu
