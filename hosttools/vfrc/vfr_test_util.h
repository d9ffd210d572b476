// Helpers of the forms compiler's tests: hex text to bytes, a fixed form
// set around snippets with its hand-written bytes, and a walk of an IFR
// stream that checks record lengths and scope balance.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "hosttools/vfrc/vfr_compiler.h"

namespace vfrc::test {

// "0A 82 46 02" -> bytes; spaces and newlines are ignored.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (std::isxdigit((unsigned char)c)) digits.push_back(c);
  EXPECT_EQ(digits.size() % 2, 0u) << "odd hex text: " << text;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
  return out;
}

inline std::string HexText(const std::vector<uint8_t>& b) {
  std::string s;
  char t[4];
  for (uint8_t v : b) {
    std::snprintf(t, sizeof t, "%02X ", v);
    s += t;
  }
  return s;
}

// The form set GUID of the snippets, and its bytes.
inline const char kGuidText[] = "{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}}";
inline const char kGuidBytes[] = " 04 03 02 01 06 05 08 07 09 0A 0B 0C 0D 0E 0F 10 ";
// The Velk extension GUID (labels, class, subclass) as bytes.
inline const char kExtGuidBytes[] = " 22 A4 01 49 34 60 17 46 92 C5 0A B8 06 1F 11 D1 ";
// The platform setup class GUID as bytes.
inline const char kSetupClassBytes[] = " 71 99 03 93 45 85 04 4B B4 5E 32 EB 83 26 04 0E ";

// The structure behind store S (varid 1, 43 bytes). Offsets: U8 0, U16 1,
// U32 3, U64 7, Flag 15, List 16, Name 20, Day 36, Clock 40.
inline const char kPrelude[] =
    "typedef struct {\n"
    "  UINT8 U8; UINT16 U16; UINT32 U32; UINT64 U64; BOOLEAN Flag;\n"
    "  UINT8 List[4]; CHAR16 Name[8]; EFI_HII_DATE Day; EFI_HII_TIME Clock;\n"
    "} DATA;\n";
constexpr int kPreludeLines = 4;

// A form set with store S and form 1 around the snippets: `extra` at form
// set level before the form, `body` inside it, each starting on a line of
// its own (body on line kPreludeLines + 4 + lines of extra).
inline std::string Wrap(const std::string& extra, const std::string& body) {
  return std::string(kPrelude) + "formset guid = " + kGuidText + ", title = STRING_TOKEN(1), help = STRING_TOKEN(2),\n" +
         "  varstore DATA, varid = 1, name = S, guid = " + kGuidText + ";\n" + extra + "\n" +
         "  form formid = 1, title = STRING_TOKEN(3);\n" + body + "\n  endform;\nendformset;\n";
}

// The bytes of Wrap(): records before `extra`, between it and `body`, after.
inline std::vector<uint8_t> Wrapped(const std::string& extraHex, const std::string& bodyHex) {
  std::string s = std::string("0E A7") + kGuidBytes + "01 00 02 00 01" + kSetupClassBytes;
  s += std::string("24 18") + kGuidBytes + "01 00 2B 00 53 00 ";
  s += extraHex + " 01 86 01 00 03 00 " + bodyHex + " 29 02 29 02";
  return Hex(s);
}

// Checks each record is at least a header and inside the stream, that END
// closes only open scopes and that every scope is closed at the end.
inline ::testing::AssertionResult ScopesBalanced(const std::vector<uint8_t>& ifr) {
  size_t at = 0;
  int depth = 0;
  while (at < ifr.size()) {
    if (ifr.size() - at < 2) return ::testing::AssertionFailure() << "partial header at " << at;
    size_t len = ifr[at + 1] & 0x7F;
    if (len < 2 || len > ifr.size() - at) return ::testing::AssertionFailure() << "bad length " << len << " at " << at;
    if (ifr[at] == 0x29) {
      if (len != 2) return ::testing::AssertionFailure() << "END of length " << len << " at " << at;
      if (--depth < 0) return ::testing::AssertionFailure() << "END without scope at " << at;
    }
    if (ifr[at + 1] & 0x80) ++depth;
    at += len;
    if (depth == 0 && at < ifr.size()) return ::testing::AssertionFailure() << "records after the form set at " << at;
  }
  if (depth) return ::testing::AssertionFailure() << depth << " scopes left open";
  return ::testing::AssertionSuccess();
}

// Compiles one VFR text (named t.vfr) with optional UNI text.
inline bool CompileText(VfrCompiler* c, const std::string& vfr, const std::string& uni = std::string()) {
  std::vector<SourceText> unis;
  if (!uni.empty()) unis.push_back(SourceText{"t.uni", uni});
  return c->Compile({SourceText{"t.vfr", vfr}}, unis);
}

}  // namespace vfrc::test
