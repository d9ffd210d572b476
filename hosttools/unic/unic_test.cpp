// Tests of velk-unic: parsing, id assignment with fixed ids and gaps,
// language fall-back, escapes, UTF-16 input, errors, and the program's
// output files. What it writes is read back with the platform's parser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "emu/hii/string_package.h"
#include "hosttools/unic/string_package_builder.h"
#include "hosttools/unic/uni_source.h"

namespace unic {
namespace {

// Tests the UNI compiler at three levels: parser and builder called directly, the program run as a
// child process, and the output of the build helper. Most cases feed a small source through
// ParseUni and StringPackageBuilder, then read the packages back with the emulator's own parser,
// so the encoding is checked by an independent reader. Error cases compare the start of the
// message. The small helpers here convert sources to bytes, parse packages and read files.
std::vector<uint8_t> Utf8(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Puts the little-endian mark FF FE in front, without which DecodeSource would take the bytes for
// UTF-8.
std::vector<uint8_t> Utf16Le(const std::u16string& s) {
  std::vector<uint8_t> b = {0xFF, 0xFE};
  for (char16_t c : s) {
    b.push_back((uint8_t)c);
    b.push_back((uint8_t)(c >> 8));
  }
  return b;
}

// Fixed ids 1, 3, 4, 6 and 22 leave 2, 5 and 7 to the three automatic strings. The literal is
// split after \xA7 because the "a" that follows is a hex digit and would be read as part of the
// escape.
const char kSource[] =
    "// Strings of a test form\n"
    "#langdef en-US \"English\"\n"
    "#langdef fr-FR \"Fran\xC3\xA7" "ais\"\n"
    "#string STR_TITLE #id 1 #language en-US \"Setup\" #language fr-FR \"Configuration\"\n"
    "#string STR_AUTO_A       #language en-US \"auto a\"   // takes id 2, the lowest free\n"
    "#string STR_THREE #id 3  #language en-US \"three\"\n"
    "#string STR_FOUR #id 0x4 #language en-US \"four\"   #language fr-FR \"quatre\"\n"
    "#string STR_SIX #id 6    #language en-US \"six\"\n"
    "#string STR_FAR #id 22   #language en-US \"far \" \"away\"\n"
    "#string STR_AUTO_B       #language fr-FR \"seulement\"\n"
    "#string STR_EMPTY\n";

struct Parsed {
  std::vector<emu::hii::StringPackage> Packages;
};

Parsed ParsePackages(const std::vector<std::vector<uint8_t>>& packages) {
  Parsed p;
  for (const auto& bytes : packages) {
    emu::hii::StringPackage sp;
    // EXPECT rather than ASSERT, as the function returns a value; a package that fails to parse is
    // still added, which keeps the indexes in step with the languages.
    EXPECT_EQ(emu::hii::StringPackage::Parse(bytes.data(), bytes.size(), &sp), EFI_SUCCESS);
    p.Packages.push_back(sp);
  }
  return p;
}

// An id without a string and a string with an empty text can both give u"" here; pass status to
// tell them apart.
std::u16string Text(const emu::hii::StringPackage& p, EFI_STRING_ID id, EFI_STATUS* status = nullptr) {
  std::u16string t;
  EFI_STATUS s = p.Get(id, &t, nullptr);
  if (status) *status = s;
  return t;
}

// The main round trip, from one source with both kinds of ids and uneven translations to packages
// that are read back.
TEST(Unic, FixedIdsGapsAndLanguageFallBack) {
  UniDocument doc;
  std::string error;
  ASSERT_TRUE(ParseUni(Utf8(kSource), "form.uni", &doc, &error)) << error;
  StringPackageBuilder b;
  ASSERT_TRUE(b.Build(doc, &error)) << error;
  std::vector<std::pair<std::string, int>> ids;
  for (const auto& a : b.Ids()) ids.push_back({a.Name, a.Id});
  // The order is that of the source, not of the ids: STR_FAR with 22 stands before STR_AUTO_B with
  // 5.
  EXPECT_EQ(ids, (std::vector<std::pair<std::string, int>>{{"STR_TITLE", 1},
                                                           {"STR_AUTO_A", 2},
                                                           {"STR_THREE", 3},
                                                           {"STR_FOUR", 4},
                                                           {"STR_SIX", 6},
                                                           {"STR_FAR", 22},
                                                           {"STR_AUTO_B", 5},
                                                           {"STR_EMPTY", 7}}));
  Parsed p = ParsePackages(b.Packages());
  ASSERT_EQ(p.Packages.size(), 2u);
  const auto& en = p.Packages[0];
  const auto& fr = p.Packages[1];
  EXPECT_EQ(en.Language(), "en-US");
  EXPECT_EQ(fr.Language(), "fr-FR");
  EXPECT_EQ(Text(en, 1), u"Setup");
  EXPECT_EQ(Text(fr, 1), u"Configuration");
  EXPECT_EQ(Text(fr, 3), u"three") << "missing French takes the base language";
  EXPECT_EQ(Text(fr, 4), u"quatre");
  EXPECT_EQ(Text(en, 5), u"seulement") << "missing English takes the first language that has it";
  EXPECT_EQ(Text(en, 7), u"") << "no text anywhere: empty";
  EXPECT_EQ(Text(en, 22), u"far away");
  EFI_STATUS s;
  // Ids 8 to 21 lie between the last automatic id and the fixed 22, so a lookup must report them
  // as absent instead of returning an empty text.
  for (EFI_STRING_ID gap = 8; gap < 22; ++gap) {
    Text(en, gap, &s);
    EXPECT_EQ(s, EFI_NOT_FOUND) << "gap id " << gap;
  }
  // The printable language name follows the highest id.
  EXPECT_EQ(en.LanguageName(), 23);
  EXPECT_EQ(Text(en, 23), u"English");
  EXPECT_EQ(Text(fr, 23), u"Fran\u00E7ais");
  // Counts ids up to the highest, gaps included: eight strings and the language name make only
  // nine texts.
  EXPECT_EQ(en.Count(), 23u);
  // The gap 8..21 is one skip block: the package is small.
  EXPECT_LT(b.Packages()[0].size(), 220u);

  std::string h = b.Header("String ids of form.uni.");
  // The fixed id 22 appears in the header as four hex digits, 0x0016.
  EXPECT_NE(h.find("constexpr EFI_STRING_ID STR_FAR = 0x0016;\n"), std::string::npos) << h;
  EXPECT_NE(h.find("constexpr EFI_STRING_ID STR_TITLE = 0x0001;\n"), std::string::npos) << h;
  EXPECT_NE(h.find("#include \"uefi/hii/hii_types.h\""), std::string::npos);
}

// The name string comes second in the source but has id 1, so the test would notice a LanguageName
// taken from source order or from the highest id.
TEST(Unic, LanguageNameStringIsUsedWhenDefined) {
  UniDocument doc;
  std::string error;
  ASSERT_TRUE(ParseUni(Utf8("#langdef en-US \"English\"\n#langdef de-DE \"Deutsch\"\n"
                            "#string STR_A #id 2 #language en-US \"a\"\n"
                            "#string STR_LANGUAGE_NAME #id 1 #language en-US \"English\" #language de-DE \"Deutsch\"\n"),
                       "n.uni", &doc, &error))
      << error;
  StringPackageBuilder b;
  ASSERT_TRUE(b.Build(doc, &error)) << error;
  Parsed p = ParsePackages(b.Packages());
  ASSERT_EQ(p.Packages.size(), 2u);
  EXPECT_EQ(p.Packages[1].LanguageName(), 1);
  EXPECT_EQ(Text(p.Packages[1], 1), u"Deutsch");
  // Ids 1 and 2 are the two strings of the source; an added name would make it 3.
  EXPECT_EQ(p.Packages[1].Count(), 2u) << "no extra name string";
}

TEST(Unic, Escapes) {
  UniDocument doc;
  std::string error;
  ASSERT_TRUE(ParseUni(Utf8("#langdef en-US \"English\"\n"
                            "#string S #language en-US \"a\\nb\\rc\\td\\\\e\\\"f\\'g\\wideW\\narrowN\\nbrX\"\n"),
                       "e.uni", &doc, &error))
      << error;
  ASSERT_EQ(doc.Strings.size(), 1u);
  EXPECT_EQ(doc.Strings[0].Texts[0].Text, u"a\nb\rc\td\\e\"f'g\uFFF1W\uFFF0N\uFFF2X");
}

TEST(Unic, Utf16InputMatchesUtf8) {
  std::string utf8 = kSource;
  UniDocument a, b;
  std::string error;
  ASSERT_TRUE(ParseUni(Utf8(utf8), "a.uni", &a, &error)) << error;
  std::u16string wide;
  // The UTF-16 variant is made from the decoded UTF-8 text, so both parses start from the same
  // characters.
  ASSERT_TRUE(DecodeSource(Utf8(utf8), &wide, &error));
  ASSERT_TRUE(ParseUni(Utf16Le(wide), "b.uni", &b, &error)) << error;
  StringPackageBuilder ba, bb;
  ASSERT_TRUE(ba.Build(a, &error));
  ASSERT_TRUE(bb.Build(b, &error));
  // Compares whole packages, which covers ids, texts and names together. The file names differ but
  // only reach the error positions, not the packages.
  EXPECT_EQ(ba.Packages(), bb.Packages());
  EXPECT_EQ(a.Languages[1].Name, u"Fran\u00E7ais");
}

// Both files declare en-US with the same name, which must count as one language.
TEST(Unic, SeveralFilesShareLanguagesAndIds) {
  UniDocument doc;
  std::string error;
  ASSERT_TRUE(ParseUni(Utf8("#langdef en-US \"English\"\n#string A #language en-US \"a\"\n"), "1.uni", &doc, &error));
  ASSERT_TRUE(ParseUni(Utf8("#langdef en-US \"English\"\n#string B #language en-US \"b\"\n"), "2.uni", &doc, &error))
      << error;
  StringPackageBuilder b;
  ASSERT_TRUE(b.Build(doc, &error)) << error;
  ASSERT_EQ(b.Ids().size(), 2u);
  // Automatic ids continue over the files: A takes 1, B takes 2.
  EXPECT_EQ(b.Ids()[1].Id, 2);
  // The document still holds A from the first file, and the message must name both places.
  EXPECT_FALSE(ParseUni(Utf8("#string A #language en-US \"again\"\n"), "3.uni", &doc, &error));
  EXPECT_NE(error.find("3.uni:1: string A defined again (first at 1.uni:2)"), std::string::npos) << error;
  EXPECT_EQ(doc.Strings.size(), 2u) << "a refused file adds nothing";
}

TEST(Unic, ErrorsNameTheFileAndLine) {
  struct Case {
    std::vector<uint8_t> Source;
    const char* Error;
  } cases[] = {
      {Utf8("#langdef en-US \"E\"\n#string A #language en-US \"open\n"), "x.uni:2: unterminated string"},
      {Utf8("#langdef en-US \"E\"\n\n#string A #language en-US \"a\\q\"\n"), "x.uni:3: unknown escape \\q"},
      {Utf8("#include \"other.uni\"\n"), "x.uni:1: unknown directive #include"},
      {Utf8("STR_A\n"), "x.uni:1: expected a directive"},
      {Utf8("#langdef en-US \"E\"\n#string A #id 70000\n"), "x.uni:2: #id 70000 is not a string id"},
      {Utf8("#langdef en-US \"E\"\n#string A #id 0\n"), "x.uni:2: #id 0 is not a string id"},
      {Utf8("#langdef en-US \"E\"\n#string 9A\n"), "x.uni:2: string name 9A is not an identifier"},
      {Utf8("#langdef en-US \"E\"\n#string A #language en-US \"a\" #language en-US \"b\"\n"),
       "x.uni:2: string A has two en-US texts"},
      {Utf8("#langdef en-US \"E\"\n#langdef en-US \"F\"\n"), "x.uni:2: language en-US defined again"},
      {Utf8("#langdef en-US \"\xF0\x9F\x98\x80\"\n"), "x.uni: line 1: character beyond U+FFFF"},
      {Utf8("#langdef en-US \"\xC3\"\n"), "x.uni: line 1: invalid UTF-8"},
      {Utf8("#langdef en-US \"\xC0\xAF\"\n"), "x.uni: line 1: invalid UTF-8"},
      {std::vector<uint8_t>{0xFF, 0xFE, '#', 0, 'x'}, "x.uni: UTF-16 source of odd length"},
  };
  for (const Case& c : cases) {
    // A fresh document for each case, so that no definition carries over and causes a different
    // error.
    UniDocument doc;
    std::string error;
    EXPECT_FALSE(ParseUni(c.Source, "x.uni", &doc, &error)) << c.Error;
    // Position 0 means that the message begins with the expected text; what follows is left open.
    EXPECT_EQ(error.find(c.Error), 0u) << "got: " << error << "\nwanted: " << c.Error;
  }
}

// These sources are valid UNI text, so parsing must succeed and the fault may only show up in
// Build, which sees the document as a whole.
TEST(Unic, BuildErrors) {
  struct Case {
    const char* Source;
    const char* Error;
  } cases[] = {
      {"#langdef en-US \"E\"\n#string A #id 3\n#string B #id 3\n", "x.uni:3: id 3 of B is taken by A (x.uni:2)"},
      {"#langdef en-US \"E\"\n#string A #language de-DE \"x\"\n", "x.uni:2: language de-DE of A has no #langdef"},
      {"#string A\n", "no #langdef"},
  };
  for (const Case& c : cases) {
    UniDocument doc;
    std::string error;
    ASSERT_TRUE(ParseUni(Utf8(c.Source), "x.uni", &doc, &error)) << error;
    StringPackageBuilder b;
    EXPECT_FALSE(b.Build(doc, &error));
    // On a mismatch the actual message is printed, which identifies the failing case.
    EXPECT_EQ(error.find(c.Error), 0u) << "got: " << error;
  }
}

TEST(Unic, GuidText) {
  EFI_GUID g;
  ASSERT_TRUE(ParseGuid("0FD96974-23AA-4CDC-B9CB-98D17750322A", &g));
  EXPECT_EQ(g.Data1, 0x0FD96974u);
  EXPECT_EQ(g.Data2, 0x23AA);
  EXPECT_EQ(g.Data3, 0x4CDC);
  // The last two groups are stored byte by byte in text order, so the first byte is B9 and the
  // last is 2A.
  EXPECT_EQ(g.Data4[0], 0xB9);
  EXPECT_EQ(g.Data4[7], 0x2A);
  // The refused forms are one digit short, a wrong separator and a letter that is not a hex digit.
  EXPECT_FALSE(ParseGuid("0FD96974-23AA-4CDC-B9CB-98D17750322", &g));
  EXPECT_FALSE(ParseGuid("0FD96974+23AA-4CDC-B9CB-98D17750322A", &g));
  EXPECT_FALSE(ParseGuid("0FD96974-23AA-4CDC-B9CB-98D17750322G", &g));
}

// A file that cannot be opened gives an empty vector, so callers notice a missing output through
// their size or content checks.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(Unic, ProgramWritesPackageListHeaderAndPackages) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/velk-unic-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir;
  {
    // The size leaves out the literal's terminating zero. The temporary stream closes at the end
    // of the statement, so the file is complete before the program reads it.
    std::ofstream(d + "/a.uni", std::ios::binary).write(kSource, sizeof kSource - 1);
  }
  std::string cmd = std::string(VELK_UNIC_PATH) + " --strings " + d + "/s.bin --header " + d + "/ids.h" +
                    " --package-list " + d + "/l.hii --guid 11223344-5566-7788-99AA-BBCCDDEEFF00 " + d + "/a.uni";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  UniDocument doc;
  std::string error;
  // The expected bytes come from the same source built in this process, so the comparison checks
  // the program's option handling and file writing.
  ASSERT_TRUE(ParseUni(Utf8(kSource), "a.uni", &doc, &error));
  StringPackageBuilder b;
  ASSERT_TRUE(b.Build(doc, &error));
  EXPECT_EQ(ReadAll(d + "/s.bin"), b.ConcatenatedPackages());
  std::vector<uint8_t> list = ReadAll(d + "/l.hii");
  // The smallest possible list: a 20-byte header and a 4-byte END package. The fixed indexes below
  // rely on it.
  ASSERT_GE(list.size(), 24u);
  // Data1 is 0x11223344 and is stored low byte first, so the list starts with 44 and byte 3 is 11.
  // Byte 15 is the last GUID byte, 00.
  EXPECT_EQ(list[0], 0x44);
  EXPECT_EQ(list[3], 0x11);
  EXPECT_EQ(list[15], 0x00);
  // The top byte is cast before the shift, since shifting it as an int could reach the sign bit.
  uint32_t len = list[16] | (list[17] << 8) | (list[18] << 16) | ((uint32_t)list[19] << 24);
  EXPECT_EQ(len, list.size());
  EXPECT_EQ(std::vector<uint8_t>(list.end() - 4, list.end()), (std::vector<uint8_t>{4, 0, 0, 0xDF}));
  // What remains without the list header and the END package must equal the bytes of the --strings
  // file.
  std::vector<uint8_t> body(list.begin() + 20, list.end() - 4);
  EXPECT_EQ(body, b.ConcatenatedPackages());
  std::vector<uint8_t> header = ReadAll(d + "/ids.h");
  std::string h(header.begin(), header.end());
  EXPECT_NE(h.find("constexpr EFI_STRING_ID STR_SIX = 0x0006;"), std::string::npos) << h;
  // Bad input: a non-zero exit and no crash.
  {
    // The source uses a language without any #langdef, which parses but fails in Build, so the
    // program must exit with an error before it writes t.bin.
    std::ofstream(d + "/bad.uni") << "#string A #language xx \"a\"\n";
  }
  std::string bad = std::string(VELK_UNIC_PATH) + " --strings " + d + "/t.bin " + d + "/bad.uni 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
  // A package list without --guid is refused on the command line, before a.uni is read.
  std::string noGuid = std::string(VELK_UNIC_PATH) + " --package-list " + d + "/x.hii " + d + "/a.uni 2>/dev/null";
  EXPECT_NE(std::system(noGuid.c_str()), 0);
  // rmdir only removes an empty directory, so the files go first. An unlink of a file that does
  // not exist merely fails, which is why t.bin can be listed too.
  for (const char* f : {"a.uni", "s.bin", "ids.h", "l.hii", "bad.uni", "t.bin"}) unlink((d + "/" + f).c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace unic

// Built by velk_add_strings (see CMakeLists.txt) from a source written at
// configure time.
#include "velk_unic_tests_strings.h"

namespace unic {
namespace {

TEST(Unic, CMakeHelperBuildsHeaderAndPackageList) {
  // Checked when the test is compiled, so a wrong id in the generated header stops the build
  // instead of failing at run time.
  static_assert(STR_CHECK_HELLO == 1, "auto id");
  static_assert(STR_CHECK_FAR == 22, "fixed id");
  std::vector<uint8_t> list = ReadAll(VELK_UNIC_CHECK_HII);
  ASSERT_GE(list.size(), 24u);
  EFI_GUID want;
  ASSERT_TRUE(ParseGuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", &want));
  // PackageList copies the EFI_GUID as it lies in memory, so the first 16 bytes can be compared
  // with the parsed value directly.
  EXPECT_EQ(std::memcmp(list.data(), &want, 16), 0);
  // Two string packages follow the list header.
  size_t at = 20;
  std::vector<std::string> langs;
  // Walks the packages by their own lengths. Byte 3 of a package header is the type, and the END
  // package's 0xDF ends the loop.
  while (at + 4 <= list.size() && list[at + 3] == 0x04) {
    size_t len = list[at] | (list[at + 1] << 8) | (list[at + 2] << 16);
    // Stops the test before Parse is given a length that runs past the list.
    ASSERT_LE(at + len, list.size());
    emu::hii::StringPackage p;
    ASSERT_EQ(emu::hii::StringPackage::Parse(list.data() + at, len, &p), EFI_SUCCESS);
    langs.push_back(p.Language());
    if (p.Language() == "de-DE") {
      EXPECT_EQ(Text(p, STR_CHECK_HELLO), u"Hallo");
      EXPECT_EQ(Text(p, STR_CHECK_FAR), u"far");
    }
    // A wrong length would put the next header in the wrong place, so the checks after the loop
    // also test the length fields.
    at += len;
  }
  EXPECT_EQ(langs, (std::vector<std::string>{"en-US", "de-DE"}));
  // Only the 4-byte END package may be left, with nothing between or behind the packages.
  EXPECT_EQ(at + 4, list.size());
}

}  // namespace
}  // namespace unic
