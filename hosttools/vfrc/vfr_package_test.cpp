// Packages: the forms package header, the package list with the string
// packages of the UNI sources (read back with the platform's parser),
// string ids resolved as the UNI compiler assigns them, several form sets,
// the id header, the command line and the velk_add_forms output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "emu/hii/package_list.h"
#include "hosttools/vfrc/vfr_test_util.h"
#include "hosttools/vfrc/vfrc_cli.h"

namespace vfrc::test {
namespace {

// Compiles small VFR sources together with UNI text and checks the results at three levels. The
// first tests compare the IFR and package bytes with hand-written values and then read the package
// list back through the emulator's own parser. The command line tests run the tool on files in a
// temporary directory and compare what it writes with an in-process compile of the same text. The
// last ones compile the README example and inspect a list and headers made during the build.
const char kUni[] =
    "#langdef en-US \"English\"\n#langdef de-DE \"Deutsch\"\n"
    "#string STR_TITLE #language en-US \"Setup\" #language de-DE \"Einstellungen\"\n"
    "#string STR_FIXED #id 0x30 #language en-US \"Fixed\"\n"
    "#string STR_HELP #language en-US \"Help\"\n";

// Builds one form set whose title string is the caller's choice. The form title is a string with a
// fixed id and the other strings have assigned ones, so both kinds of id pass through the
// compiler.
std::string Source(const char* title) {
  return std::string("formset guid = ") + kGuidText + ", title = STRING_TOKEN(" + title +
         "), help = STRING_TOKEN(STR_HELP),\n"
         " form formid = 1, title = STRING_TOKEN(STR_FIXED);\n"
         "  checkbox name = Fast, prompt = STRING_TOKEN(STR_TITLE), help = STRING_TOKEN(STR_HELP), endcheckbox;\n"
         " endform;\nendformset;\n";
}

TEST(Packages, StringTokensTakeTheIdsTheUniCompilerAssigns) {
  VfrCompiler c;
  ASSERT_TRUE(CompileText(&c, Source("STR_TITLE"), kUni)) << c.Error();
  // STR_TITLE 1, STR_FIXED 0x30, STR_HELP 2 (the lowest free after 1).
  std::string expect = std::string("0E A7") + kGuidBytes + "01 00 02 00 01" + kSetupClassBytes +
                       "01 86 01 00 30 00  06 0E 01 00 02 00 01 00 00 00 00 00 00 00  29 02 29 02";
  // The form set opcode is 2 header + 16 GUID + 2 title + 2 help + 1 count + 16 class GUID = 39
  // bytes, 0x27, and the scope bit 0x80 makes it 0xA7. The form is 6 bytes with scope, hence 0x86.
  // The checkbox has no scope and takes 14 (0x0E) bytes; the two 29 02 pairs close the form and
  // the form set.
  EXPECT_EQ(HexText(c.FormSets()[0].Ifr), HexText(Hex(expect)));
  for (const unic::StringIdAssignment& a : c.Strings().Ids()) {
    if (a.Name == "STR_HELP") {
      EXPECT_EQ(a.Id, 2);
    }
    if (a.Name == "STR_FIXED") {
      EXPECT_EQ(a.Id, 0x30);
    }
  }
}

TEST(Packages, FormsPackageHeaderCountsItself) {
  VfrCompiler c;
  ASSERT_TRUE(CompileText(&c, Source("STR_TITLE"), kUni)) << c.Error();
  std::vector<uint8_t> p = c.FormsPackage(0);
  size_t n = c.FormSets()[0].Ifr.size();
  ASSERT_EQ(p.size(), n + 4);
  // The length is 24 bits, low byte first, and includes the 4 header bytes themselves.
  EXPECT_EQ(p[0] | (p[1] << 8) | (p[2] << 16), (int)(n + 4));
  EXPECT_EQ(p[3], 0x02);
  EXPECT_TRUE(std::equal(p.begin() + 4, p.end(), c.FormSets()[0].Ifr.begin()));
  // An index past the last form set gives an empty package.
  EXPECT_TRUE(c.FormsPackage(1).empty());
}

TEST(Packages, ListHoldsFormsThenStringsThenEnd) {
  VfrCompiler c;
  std::string two = Source("STR_TITLE") + Source("STR_HELP");
  // Searching from the end hits the GUID of the second form set, so the two sets differ. Both
  // texts are 10 characters long.
  two.replace(two.rfind("0x01020304"), 10, "0x0A0B0C0D");
  ASSERT_TRUE(CompileText(&c, two, kUni)) << c.Error();
  ASSERT_EQ(c.FormSets().size(), 2u);
  EFI_GUID listGuid = {0xAABBCCDD, 0x1122, 0x3344, {1, 2, 3, 4, 5, 6, 7, 8}};
  std::vector<uint8_t> list = c.PackageList(listGuid);
  ASSERT_GE(list.size(), 24u);
  EXPECT_EQ(std::memcmp(list.data(), &listGuid, 16), 0);
  uint32_t length = list[16] | (list[17] << 8) | (list[18] << 16) | ((uint32_t)list[19] << 24);
  EXPECT_EQ(length, list.size());
  // Walk the packages by hand.
  std::vector<uint8_t> types;
  // Packages start after the 16-byte list GUID and the 4-byte total length.
  size_t at = 20;
  while (at + 4 <= list.size()) {
    uint32_t len = list[at] | (list[at + 1] << 8) | (list[at + 2] << 16);
    // A length under 4 could not cover the header, and a zero would keep this loop from advancing.
    ASSERT_GE(len, 4u);
    ASSERT_LE(at + len, list.size());
    types.push_back(list[at + 3]);
    at += len;
  }
  EXPECT_EQ(at, list.size());
  // Two form sets, then one string package for each of the two languages in kUni, then the end
  // package.
  EXPECT_EQ(types, (std::vector<uint8_t>{0x02, 0x02, 0x04, 0x04, 0xDF}));
  // The platform's parser takes it, and the forms packages are the compiler's.
  emu::hii::PackageList parsed;
  ASSERT_EQ(emu::hii::PackageList::Parse(list.data(), list.size(), &parsed), EFI_SUCCESS);
  // The parser does not count the end package, so five on disk become four here.
  ASSERT_EQ(parsed.Packages.size(), 4u);
  EXPECT_EQ(parsed.Packages[0].Bytes, c.FormsPackage(0));
  EXPECT_EQ(parsed.Packages[1].Bytes, c.FormsPackage(1));
  ASSERT_TRUE(parsed.Packages[2].Strings);
  std::u16string text;
  ASSERT_EQ(parsed.Packages[2].Strings->Get(0x30, &text, nullptr), EFI_SUCCESS);
  EXPECT_EQ(text, u"Fixed");
  // The second form set's title is STR_HELP (2).
  EXPECT_EQ(c.FormSets()[1].Ifr[18], 2);
}

TEST(Packages, ListWithoutUniHasOnlyFormsAndEnd) {
  VfrCompiler c;
  // Plain numbers serve as string ids, so this source compiles without UNI text.
  ASSERT_TRUE(CompileText(&c, Wrap("", "subtitle text = 4;"))) << c.Error();
  std::vector<uint8_t> list = c.PackageList(EFI_GUID{});
  size_t forms = c.FormsPackage(0).size();
  // 20 bytes of list header, the forms package, and an end package that is only its 4-byte header.
  ASSERT_EQ(list.size(), 20 + forms + 4);
  EXPECT_EQ(HexText(std::vector<uint8_t>(list.end() - 4, list.end())), "04 00 00 DF ");
}

TEST(Packages, IdHeaderNamesQuestionsStoresAndDefaultStores) {
  VfrCompiler c;
  ASSERT_TRUE(CompileText(&c, Wrap("defaultstore Mfg, prompt = 6, attribute = 1;",
                                   "checkbox name = Fast, varid = S.Flag, prompt = 4, help = 5, endcheckbox;\n"
                                   "numeric questionid = 0x20, name = Count, varid = S.U8, prompt = 4, help = 5, endnumeric;")))
      << c.Error();
  std::string h = c.IdHeader("Ids of t.vfr.");
  EXPECT_NE(h.find("#pragma once"), std::string::npos);
  // Count asks for 0x20 itself, which leaves 1 as the lowest free id for Fast.
  EXPECT_NE(h.find("constexpr EFI_QUESTION_ID QUESTION_ID_Fast = 0x0001;"), std::string::npos) << h;
  EXPECT_NE(h.find("constexpr EFI_QUESTION_ID QUESTION_ID_Count = 0x0020;"), std::string::npos) << h;
  EXPECT_NE(h.find("constexpr EFI_VARSTORE_ID VARSTORE_ID_S = 0x0001;"), std::string::npos) << h;
  EXPECT_NE(h.find("constexpr EFI_DEFAULT_ID DEFAULTSTORE_ID_Mfg = 0x0001;"), std::string::npos) << h;
}

// Gives each test its own temporary directory. Every path made through Put or Out is noted in
// Files, because the directory can only be removed once it is empty.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a literal pointer.
    char tmpl[] = "/tmp/velk_vfrc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
  }
  void TearDown() override {
    // Paths whose file was not written are in the list too; unlink just fails on those.
    for (const std::string& f : Files) unlink(f.c_str());
    rmdir(Dir.c_str());
  }
  std::string Put(const std::string& name, const std::string& text) {
    std::string path = Dir + "/" + name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    Files.push_back(path);
    return path;
  }
  // Only reserves a name for cleanup; creating the file is left to the tool.
  std::string Out(const std::string& name) {
    Files.push_back(Dir + "/" + name);
    return Dir + "/" + name;
  }
  // A file that cannot be opened reads as an empty vector, so a missing output shows up as a
  // mismatch.
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::string Dir;
  std::vector<std::string> Files;
};

TEST_F(Cli, WritesEveryOutput) {
  std::string vfr = Put("a.vfr", Source("STR_TITLE")), uni = Put("a.uni", kUni);
  std::string list = Out("a.hii"), forms = Out("a.forms"), ifr = Out("a.ifr"), hdr = Out("a.h"), shdr = Out("s.h");
  std::string err;
  ASSERT_EQ(RunVfrc({vfr, uni, "--package-list", list, "--guid", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "--forms", forms,
                     "--ifr", ifr, "--header", hdr, "--strings-header", shdr},
                    &err),
            0)
      << err;
  // The same text compiled in process is the reference for the files the tool wrote.
  VfrCompiler c;
  ASSERT_TRUE(CompileText(&c, Source("STR_TITLE"), kUni));
  EXPECT_EQ(Read(ifr), c.FormSets()[0].Ifr);
  EXPECT_EQ(Read(forms), c.FormsPackage(0));
  EFI_GUID g;
  ASSERT_TRUE(unic::ParseGuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", &g));
  EXPECT_EQ(Read(list), c.PackageList(g));
  std::vector<uint8_t> h = Read(hdr), s = Read(shdr);
  EXPECT_NE(std::string(h.begin(), h.end()).find("QUESTION_ID_Fast = 0x0001"), std::string::npos);
  EXPECT_NE(std::string(s.begin(), s.end()).find("STR_FIXED = 0x0030"), std::string::npos);
}

TEST_F(Cli, ReportsBadUsageAndBadInput) {
  std::string err;
  EXPECT_EQ(RunVfrc({}, &err), 2);
  EXPECT_EQ(RunVfrc({"--bogus", "x.vfr"}, &err), 2);
  // Usage errors return 2 and input errors 1. No x.vfr is created here, so a 2 shows that the
  // options are judged before the source is opened.
  EXPECT_EQ(RunVfrc({"x.vfr", "--package-list", Out("x.hii")}, &err), 2);  // no --guid
  EXPECT_EQ(RunVfrc({"x.vfr", "--package-list", Out("y.hii"), "--guid", "nope"}, &err), 2);
  err.clear();
  EXPECT_EQ(RunVfrc({Dir + "/missing.vfr"}, &err), 1);
  EXPECT_NE(err.find("cannot read"), std::string::npos);
  std::string bad = Put("bad.vfr", "formset guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, title = 1,\n form formid = 0, title = 2;\n");
  err.clear();
  EXPECT_EQ(RunVfrc({bad, "--ifr", Out("bad.ifr")}, &err), 1);
  EXPECT_NE(err.find("bad.vfr:2: form id 0 is reserved"), std::string::npos) << err;
  std::string good = Put("good.vfr", Source("STR_TITLE"));
  err.clear();
  // Form sets are numbered from 0, so 1 is already out of range with a single one.
  EXPECT_EQ(RunVfrc({good, Put("g.uni", kUni), "--ifr", Out("g.ifr"), "--formset", "1"}, &err), 1);
  EXPECT_NE(err.find("--formset 1 but the sources have 1 formsets"), std::string::npos) << err;
}

// The example of README.md compiles, with strings of its own names.
TEST(Readme, ExampleCompiles) {
  std::string readme;
  ASSERT_TRUE(ReadTextFile(std::string(VELK_SOURCE_DIR) + "/hosttools/vfrc/README.md", &readme));
  // The 7 skips the opening fence and its line break; without that the search for the closing
  // fence would find the opening one again.
  size_t from = readme.find("```vfr\n"), to = readme.find("```", from + 7);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string vfr = readme.substr(from + 7, to - from - 7);
  std::string uni = "#langdef en-US \"English\"\n";
  // 13 is the length of the searched text, so the name runs from there to the next closing
  // parenthesis.
  for (size_t at = vfr.find("STRING_TOKEN("); at != std::string::npos; at = vfr.find("STRING_TOKEN(", at + 1)) {
    std::string name = vfr.substr(at + 13, vfr.find(')', at) - at - 13);
    // The spaces around the name keep STR_A from matching inside STR_AB, and a name used twice is
    // defined once.
    if (uni.find(" " + name + " ") == std::string::npos) uni += "#string " + name + " #language en-US \"" + name + "\"\n";
  }
  VfrCompiler c;
  ASSERT_TRUE(CompileText(&c, vfr, uni)) << c.Error();
  ASSERT_EQ(c.FormSets().size(), 1u);
  EXPECT_TRUE(ScopesBalanced(c.FormSets()[0].Ifr));
  emu::hii::PackageList parsed;
  std::vector<uint8_t> list = c.PackageList(EFI_GUID{});
  EXPECT_EQ(emu::hii::PackageList::Parse(list.data(), list.size(), &parsed), EFI_SUCCESS);
}

#ifdef VELK_VFRC_CHECK_HII
#include "velk_vfrc_tests_forms.h"
#include "velk_vfrc_tests_forms_strings.h"
// These two checks fail the build, not the test run, when a generated header has the wrong id.
static_assert(QUESTION_ID_CheckBox == 0x42, "the id header names the question");
static_assert(STR_CHECK_HELP == 2, "the strings header names the strings");

// velk_add_forms compiled a VFR and a UNI source at build time.
TEST(CMakeFunction, BuiltThePackageListAndHeaders) {
  std::ifstream f(VELK_VFRC_CHECK_HII, std::ios::binary);
  // The extra parentheses stop this line from being read as a function declaration.
  std::vector<uint8_t> list((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  emu::hii::PackageList parsed;
  ASSERT_EQ(emu::hii::PackageList::Parse(list.data(), list.size(), &parsed), EFI_SUCCESS);
  ASSERT_EQ(parsed.Packages.size(), 2u);
  EXPECT_EQ(parsed.Packages[0].Type(), EFI_HII_PACKAGE_FORMS);
  EXPECT_EQ(parsed.Packages[1].Type(), EFI_HII_PACKAGE_STRINGS);
  // Byte 4 is the first one after the package header.
  EXPECT_EQ(parsed.Packages[0].Bytes[4], 0x0E);  // FORM_SET first
}
#endif

}  // namespace
}  // namespace vfrc::test
