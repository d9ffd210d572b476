// Tests of the description parser: every statement read into its fields,
// and the refusal of malformed or inconsistent descriptions with the line
// that is wrong.
#include "hosttools/setupdb/description_parser.h"

#include <gtest/gtest.h>

namespace setupdb {
namespace {

const char* kHead =
    "database root-formset={0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}\n"
    "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n";

// One description uses all the keywords, and mixes decimal with hexadecimal numbers and braced
// with plain GUIDs, so a single pass covers the value forms too.
TEST(DescriptionParser, ReadsEveryStatement) {
  std::string text = std::string(kHead) +
                     "# a comment line\n"
                     "screen title=7 subtitle=8 third-line=0x16   # trailing comment\n"
                     "class 1 guid=A1A1A1A1-0000-4000-8000-000000000001 class=2 subclass=3 package-length=0x400\n"
                     "variable 0 name=Setup guid=EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 size=673 attributes=nv|bs|rt "
                     "varstore=0xF017 flags=efi|not-stored\n"
                     "page 0 class=0\n"
                     "page 1 class=1 form=0x10 title=5 parent=0 flags=0x30\n"
                     "control page=1 type=one-of var=0 question=0x1234 prompt=9 help=10 width=2 mfg=0x0102 "
                     "std=bytes:0a0b default=1:0x0304 default=2:5 opcode=40 condition=6 flags=0x8 dest=0\n"
                     "special 0 guid=B2B2B2B2-0000-4000-8000-000000000001 files=\"a b.efi|c.efi\" flags=5 kind=7\n";
  Description d;
  std::string error;
  ASSERT_TRUE(ParseDescription(text, &d, &error)) << error;
  EXPECT_EQ(d.TitleString, 7);
  EXPECT_EQ(d.SubtitleString, 8);
  // 0x16 is 22; the comment after it on the same line must not become part of the value.
  EXPECT_EQ(d.ThirdLineString, 22);
  // The head gives this GUID in braces, and the text form comes back without them.
  EXPECT_EQ(GuidToText(d.RootFormset), "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  ASSERT_EQ(d.Classes.size(), 2u);
  EXPECT_EQ(d.Classes[1].Class, 2);
  EXPECT_EQ(d.Classes[1].Subclass, 3);
  EXPECT_EQ(d.Classes[1].PackageLength, 0x400u);
  ASSERT_EQ(d.Variables.size(), 1u);
  EXPECT_EQ(d.Variables[0].Name, u"Setup");
  EXPECT_EQ(d.Variables[0].Size, 673);
  // nv|bs|rt is 1|2|4.
  EXPECT_EQ(d.Variables[0].Attributes, 7u);
  EXPECT_EQ(d.Variables[0].VarStoreId, 0xF017u);
  // efi is 0x1000 and not-stored is 0x2.
  EXPECT_EQ(d.Variables[0].Flags, 0x1002u);
  ASSERT_EQ(d.Pages.size(), 2u);
  EXPECT_EQ(d.Pages[1].FormId, 0x10);
  EXPECT_EQ(d.Pages[1].Flags, 0x30u);
  // The number is the control's position in d.Controls, filled in by the reference check after
  // parsing.
  ASSERT_EQ(d.Pages[1].Controls, std::vector<size_t>{0});
  const ControlSpec& c = d.Controls[0];
  EXPECT_EQ(c.Type, 6);
  EXPECT_EQ(c.QuestionId, 0x1234);
  // The number 0x0102 is stored low byte first, whereas the bytes: form below keeps the order
  // written.
  EXPECT_EQ(c.MfgDefault, (std::vector<uint8_t>{0x02, 0x01}));
  EXPECT_EQ(c.StdDefault, (std::vector<uint8_t>{0x0A, 0x0B}));
  ASSERT_EQ(c.ExtraDefaults.size(), 2u);
  EXPECT_EQ(c.ExtraDefaults[0].first, 1);
  EXPECT_EQ(c.ExtraDefaults[0].second, (std::vector<uint8_t>{0x04, 0x03}));
  // The value 5 is padded to the control's width of 2.
  EXPECT_EQ(c.ExtraDefaults[1].second, (std::vector<uint8_t>{5, 0}));
  EXPECT_EQ(c.Opcode, 40u);
  EXPECT_EQ(c.Condition, 6u);
  EXPECT_EQ(c.Destination, 0);
  ASSERT_EQ(d.Specials.size(), 1u);
  // The quotes keep the blank inside the value, and '|' is not split.
  EXPECT_EQ(d.Specials[0].Files, u"a b.efi|c.efi");
  EXPECT_EQ(d.Specials[0].Kind, 7u);
}

// Each text should fail for the one reason its Name gives. Since the parser reports its first
// error only, a case whose bad line comes early needn't be complete: the missing size is reported
// before the missing page 0 could be. The name that is too long has 40 characters, one over the
// limit.
TEST(DescriptionParser, RefusesWhatIsWrongNamingTheLine) {
  struct Case {
    const char* Name;
    std::string Text;
    const char* Message;  // part of the error
  } cases[] = {
      {"no root formset", "class 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\npage 0 class=0\n", "root-formset"},
      {"no root page", std::string(kHead), "page 0"},
      {"index out of order", std::string(kHead) + "page 0 class=0\npage 2 class=0\n", "line 4: page 2 out of order"},
      {"unknown statement", std::string(kHead) + "pages 0 class=0\n", "line 3: unknown statement"},
      {"unknown key", std::string(kHead) + "page 0 class=0 colour=1\n", "line 3: unknown key 'colour'"},
      {"key twice", std::string(kHead) + "page 0 class=0 class=0\n", "given twice"},
      {"number too large", std::string(kHead) + "page 0 class=0 form=0x10000\n", "form=0x10000"},
      {"not a number", std::string(kHead) + "page 0 class=zero\n", "class=zero"},
      {"bad GUID", "database root-formset=0F1E2D3C-4B5A-6978-8796\n", "not a GUID"},
      {"name too long",
       std::string(kHead) + "variable 0 name=ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ guid=" +
           "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 size=1\npage 0 class=0\n",
       "39"},
      {"missing size", std::string(kHead) + "variable 0 name=A guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n",
       "'size=' is required"},
      {"unknown flag", std::string(kHead) + "variable 0 name=A guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 size=1 flags=fast\n",
       "flags 'fast'"},
      {"page of a missing class", std::string(kHead) + "page 0 class=1\n", "class 1"},
      {"control on a missing page", std::string(kHead) + "page 0 class=0\ncontrol page=1 type=text\n", "page 1"},
      {"control of a missing variable", std::string(kHead) + "page 0 class=0\ncontrol page=0 type=text var=3\n",
       "variable 3"},
      {"destination missing", std::string(kHead) + "page 0 class=0\ncontrol page=0 type=goto dest=4\n", "page 4"},
      {"unknown control type", std::string(kHead) + "page 0 class=0\ncontrol page=0 type=slider\n", "slider"},
      {"default of the wrong width", std::string(kHead) + "page 0 class=0\ncontrol page=0 type=numeric width=1 mfg=0x100\n",
       "mfg=0x100"},
      {"bytes of the wrong width",
       std::string(kHead) + "page 0 class=0\ncontrol page=0 type=numeric width=2 std=bytes:01\n", "std=bytes:01"},
      {"unterminated quote", std::string(kHead) + "special 0 guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0 files=\"a\n",
       "unterminated"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure report, as all cases run through the same assertions.
    SCOPED_TRACE(c.Name);
    Description d;
    // A marker value that none of the texts sets; finding it unchanged afterwards shows that *out
    // wasn't replaced.
    d.TitleString = 99;
    std::string error;
    EXPECT_FALSE(ParseDescription(c.Text, &d, &error));
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    EXPECT_EQ(d.TitleString, 99) << "the output is replaced only on success";
  }
}

// Starts from lower case and expects upper case back, so the digits survive but not their case.
TEST(DescriptionParser, GuidTextRoundTrips) {
  EFI_GUID g;
  ASSERT_TRUE(ParseGuidText("fe612b72-203c-47b1-8560-a66d946eb371", &g));
  EXPECT_EQ(g.Data1, 0xFE612B72u);
  // The fourth group, 8560, fills the first two bytes of Data4 with its high byte first; the last
  // byte, 0x71, comes from the end of the text.
  EXPECT_EQ(g.Data4[0], 0x85);
  EXPECT_EQ(g.Data4[7], 0x71);
  EXPECT_EQ(GuidToText(g), "FE612B72-203C-47B1-8560-A66D946EB371");
  // In order: empty text, one digit short, a character that isn't hexadecimal, a wrong separator,
  // and an opening brace without its partner.
  for (const char* bad : {"", "FE612B72-203C-47B1-8560-A66D946EB37", "FE612B72-203C-47B1-8560-A66D946EB37G",
                          "FE612B72+203C-47B1-8560-A66D946EB371", "{FE612B72-203C-47B1-8560-A66D946EB371"}) {
    EXPECT_FALSE(ParseGuidText(bad, &g)) << bad;
  }
}

}  // namespace
}  // namespace setupdb
