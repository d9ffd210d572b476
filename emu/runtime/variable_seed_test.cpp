// Tests of the NVRAM seed text format: every value kind, names, GUIDs and
// attributes, and a table of bad lines reported with their line numbers.
#include "emu/runtime/variable_seed.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

// Checks the seed parser through its public entry, ParseVariableSeed, largely from tables of input
// text. ParseOne wraps it for a single good line and returns the variable, whose fields are
// compared with values written out by hand. The bad-line table places each faulty line between two
// good ones, so one run checks the message, the line number and that parsing carries on. The last
// test covers crc32:, the value kind that depends on earlier lines.
constexpr UINT32 NVBSRT = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Uses EXPECT, which does not end the test, so a caller goes on after a failure; the empty
// variable returned then keeps vars[0] from being read out of an empty vector.
SeedVariable ParseOne(const std::string& line) {
  std::vector<SeedVariable> vars;
  std::vector<std::string> errors;
  EXPECT_TRUE(ParseVariableSeed(line, &vars, &errors)) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(vars.size(), 1u);
  return vars.empty() ? SeedVariable{} : vars[0];
}

struct ValueCase {
  const char* Value;
  std::vector<uint8_t> Bytes;
};

TEST(VariableSeedTest, ValueKinds) {
  const ValueCase cases[] = {
      {"hex:00ff7A", {0x00, 0xFF, 0x7A}},
      {"u8:1,2,255", {1, 2, 255}},
      {"u16:5", {5, 0}},
      {"u16:0x0001,0x0200", {1, 0, 0, 2}},
      {"u32:0x12345678", {0x78, 0x56, 0x34, 0x12}},
      {"u64:1", {1, 0, 0, 0, 0, 0, 0, 0}},
      {"ascii:\"en-US\\0\"", {'e', 'n', '-', 'U', 'S', 0}},
      {"ascii:\"eng\"", {'e', 'n', 'g'}},
      {"ascii:\"a\\\"b\\\\c\\x41\\n\"", {'a', '"', 'b', '\\', 'c', 'A', '\n'}},
      {"utf16:\"Hi\"", {'H', 0, 'i', 0, 0, 0}},
      {"utf16:\"\xC3\xBC\"", {0xFC, 0, 0, 0}},  // u-umlaut from UTF-8
      {"utf16:\"\"", {0, 0}},
      {"u32:1+u16:4+utf16:\"A+B\"+hex:7FFF0400", {1, 0, 0, 0, 4, 0, 'A', 0, '+', 0, 'B', 0, 0, 0, 0x7F, 0xFF, 4, 0}},
      {"u8:1 + u8:2", {1, 2}},
  };
  for (const ValueCase& c : cases) {
    // Adds the value text to any failure message in this pass, which tells the table rows apart.
    SCOPED_TRACE(c.Value);
    SeedVariable v = ParseOne(std::string("Var global 7 ") + c.Value);
    EXPECT_EQ(v.Data, c.Bytes);
  }
}

TEST(VariableSeedTest, NamesGuidsAndAttributes) {
  // Mixes the optional forms in one line: leading spaces, a quoted name with escaped quotes, the
  // global GUID spelled out, doubled separators and a trailing comment.
  SeedVariable v = ParseOne("  \"Odd \\\"Name\\\"\"  8BE4DF61-93CA-11D2-AA0D-00E098032B8C  NV|BS|RT  u8:1  # note");
  EXPECT_EQ(v.Name, u"Odd \"Name\"");
  EXPECT_EQ(v.Guid, gEfiGlobalVariableGuid);
  EXPECT_EQ(v.Attributes, NVBSRT);
  EXPECT_EQ(v.Line, 1u);

  v = ParseOne("Setup 01234567-89ab-CDEF-0123-456789ABCDEF 0x3 hex:01");
  // The first three groups become integers, while the last two are kept byte by byte, so
  // 0123-456789ABCDEF fills Data4 in the order written. The input mixes upper and lower case
  // digits.
  EFI_GUID want = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(v.Guid, want);
  EXPECT_EQ(v.Attributes, 3u);
  EXPECT_EQ(ParseOne("X global BS u8:0").Attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(ParseOne("X global 6 u8:0").Attributes, 6u);
  EXPECT_EQ(ParseOne("N\xC3\xA4me global 6 u8:0").Name, u"N\u00e4me");
}

TEST(VariableSeedTest, CommentsBlankLinesAndLineNumbers) {
  std::string text =
      "# NVRAM seed of a test board\n"
      "\n"
      "Timeout global NV|BS|RT u16:5\r\n"
      "   # indented comment\n"
      "Lang global NV|BS|RT ascii:\"eng\"\n";
  std::vector<SeedVariable> vars;
  std::vector<std::string> errors;
  // ASSERT rather than EXPECT here and on the size, since the checks below index into vars.
  ASSERT_TRUE(ParseVariableSeed(text, &vars, &errors));
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[0].Name, u"Timeout");
  EXPECT_EQ(vars[0].Line, 3u);
  EXPECT_EQ(vars[1].Name, u"Lang");
  EXPECT_EQ(vars[1].Line, 5u);
}

struct BadLine {
  const char* Line;
  const char* Mentions;
};

TEST(VariableSeedTest, BadLinesAreReported) {
  const BadLine cases[] = {
      {"OnlyName", "is not a GUID"},
      {"X notaguid 7 u8:1", "is not a GUID"},
      {"X 8BE4DF61-93CA-11D2-AA0D-00E098032B8 7 u8:1", "is not a GUID"},
      {"X 8BE4DF61-93CA-11D2-AA0D-00E098032B8G 7 u8:1", "is not a GUID"},
      {"X 8BE4DF61+93CA-11D2-AA0D-00E098032B8C 7 u8:1", "is not a GUID"},
      {"X global XX u8:1", "are not attributes"},
      {"X global NV| u8:1", "are not attributes"},
      {"X global 0x1FFFFFFFF u8:1", "are not attributes"},
      {"X global 7", "no value"},
      {"X global 7 # only a comment", "no value"},
      {"X global 7 u8:256", "not a number that fits"},
      {"X global 7 u16:65536", "not a number that fits"},
      {"X global 7 u8:-1", "not a number that fits"},
      {"X global 7 u8:1,,2", "not a number that fits"},
      {"X global 7 u8:1,", "comma-separated"},
      {"X global 7 u8:", "comma-separated"},
      {"X global 7 hex:abc", "even"},
      {"X global 7 hex:", "even"},
      {"X global 7 hex:zz", "not a hex digit"},
      {"X global 7 float:1.5", "unknown value kind"},
      {"X global 7 12", "needs a kind"},
      {"X global 7 ascii:noquote", "expected a quoted string"},
      {"X global 7 ascii:\"open", "unterminated"},
      {"X global 7 ascii:\"\\q\"", "unknown escape"},
      {"X global 7 ascii:\"\\x4\"", "two hex digits"},
      {"X global 7 u8:1 extra", "unexpected text"},
      {"X global 7 crc32:Missing", "no earlier global variable"},
      {"X global 7 crc32:AlsoGood", "no earlier global variable"},  // a later one
      {"X global 7 u8:1 +", "needs a kind"},
      {"\"\" global 7 u8:1", "name is empty"},
      {"\"A\\0B\" global 7 u8:1", "holds a NUL"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.Line);
    // The first line also proves that a crc32: failure is not due to an empty list. AlsoGood comes
    // after the bad line, so naming it must fail.
    std::string text = std::string("Good global 7 u8:1\n") + c.Line + "\nAlsoGood global 7 u8:2\n";
    std::vector<SeedVariable> vars;
    std::vector<std::string> errors;
    EXPECT_FALSE(ParseVariableSeed(text, &vars, &errors));
    // Each bad line must give exactly one message, because ParseLine stops at its first error.
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.Mentions), std::string::npos) << errors[0];
    ASSERT_EQ(vars.size(), 2u);  // the good lines around it still parse
    EXPECT_EQ(vars[1].Line, 3u);
  }
}

TEST(VariableSeedTest, Crc32NamesAnEarlierGlobalVariable) {
  // The second Boot0003 is nearer to the Key0000 line, so the backward search meets it first and
  // must pass over it because of its GUID. The expected ten bytes are 0x200 as 00 02 00 00, the
  // CRC as 26 39 F4 CB and 3 as 03 00.
  const std::string text =
      "Boot0003 global 7 ascii:\"123456789\"\n"
      "Boot0003 8BE4DF61-93CA-11D2-AA0D-00E098032B8D 7 u8:1\n"  // another GUID: not taken
      "Key0000 global 7 u32:0x200+crc32:Boot0003+u16:3\n";
  std::vector<SeedVariable> vars;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseVariableSeed(text, &vars, &errors)) << (errors.empty() ? "" : errors[0]);
  ASSERT_EQ(vars.size(), 3u);
  // The standard check value of CRC-32 over "123456789" is CBF43926.
  EXPECT_EQ(vars[2].Data, (std::vector<uint8_t>{0x00, 0x02, 0, 0, 0x26, 0x39, 0xF4, 0xCB, 3, 0}));
}

}  // namespace
}  // namespace emu
