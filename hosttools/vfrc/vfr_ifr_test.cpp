// IFR the compiler writes for statements, questions of every kind with
// their flags and sizes, defaults, conditions, stores, goto forms, GUID
// records, refresh, rules, locked / modal and the escapes. Expected bytes
// are written by hand from the UEFI layout of each record.
#include <gtest/gtest.h>

#include "hosttools/vfrc/vfr_test_util.h"

namespace vfrc::test {
namespace {

// Checks the byte stream of whole form sets against hex worked out by hand. Each row gives source
// for two places, the form set level and the inside of form 1, with the records expected from
// each; Wrap and Wrapped put matching frames around source and bytes, so a row lists only what it
// adds. Each row gets a fresh compiler, so ids start over every time. Three further tests cover
// the form set header, the allocation of ids, and #include with #define.
struct IfrCase {
  const char* Name;
  // The frame already has the store of S under id 1, so a store declared in Extra without varid
  // gets id 2, as the 02 00 in EfiVarStore shows.
  std::string Extra, Body;  // form set level, inside form 1
  std::string ExtraHex, BodyHex;
  // OpcodeEscapes needs this: opcode 0x43 length = 9 {5} writes 43 09 05, a record that claims
  // nine bytes but has three, and raw adds AA BB with no record around it. A walk by record
  // lengths cannot follow such bytes.
  bool Malformed = false;  // written so on purpose: no scope check
};

void PrintTo(const IfrCase& c, std::ostream* os) { *os << c.Name; }

// The checkbox on S.Flag and the numeric on S.U8 many cases start with.
const std::string kCheckbox = "checkbox name = C, varid = S.Flag, prompt = 4, help = 5, endcheckbox;\n";
// The checkbox takes question id 1, so the next question in a row gets 2. GotoQuestionByName has
// both: its goto record carries 02 00 as its own id and ends in 01 00, the id that C resolved to.
const std::string kCheckboxHex = "06 0E 04 00 05 00 01 00 01 00 0F 00 00 00 ";
const std::string G = kGuidBytes;

// Record lengths can be added up by hand when a row changes. A numeric has 14 fixed bytes, then
// minimum, maximum and step at the width of the question: 14 + 3 * 1 = 0x11 for one byte, 0x14 for
// two, 0x1A for four and 0x26 for eight. The top bit of the length byte is set when something
// nests inside, so a four-byte numeric with a default starts 07 9A and needs a closing 29 02.
// Values are stored low byte first, with -5 as FB FF FF FF.
std::vector<IfrCase> Cases() {
  // Offsets come from byte-packed fields. In NestedStructField, O.Inner[1].Flag lies after 1 byte
  // for A, 43 for Inner[0] and 15 up to Flag, 59 in all, written 3B 00. A name/value store has no
  // offsets, so Nv[1] writes 15 00, the token 21 of its second name. A date part left without a
  // default still gets a byte: year 2030 and month 6 with no day end in 01. Rules are numbered
  // from 0 in source order, and ruleref(Later) resolves to 1 before Later is declared.
  return {
      // Statements.
      {"Subtitle", "", "subtitle text = STRING_TOKEN(4);", "", "02 07 04 00 00 00 00"},
      {"SubtitleHorizontal", "", "subtitle text = 4, help = 5, flags = HORIZONTAL;", "", "02 07 04 00 05 00 01"},
      {"Text", "", "text help = 5, text = 4, text = 6;", "", "03 08 04 00 05 00 06 00"},
      {"TextWithFlagsIsAction", "", "text help = 5, text = 4, flags = INTERACTIVE, key = 0x20;", "",
       "0C 0D 04 00 05 00 20 00 00 00 00 00 04"},
      {"ResetButton", "", "resetbutton defaultstore = MANUFACTURING, prompt = 4, help = 5, endresetbutton;", "",
       "0D 08 04 00 05 00 01 00"},
      {"Label", "", "label 0x1234;", "", "5F 15" + std::string(kExtGuidBytes) + "00 34 12"},
      {"LockedModal", "", "locked; modal;", "", "0B 02 61 02"},
      {"ImageAnimation", "", "image = 7; animation = ANIMATION_TOKEN(2);", "", "04 04 07 00 1F 04 02 00"},
      // Checkbox.
      {"CheckboxFlags", "", "checkbox varid = S.Flag, prompt = 4, help = 5, flags = CHECKBOX_DEFAULT | RESET_REQUIRED, endcheckbox;",
       "", "06 0E 04 00 05 00 01 00 01 00 0F 00 10 01"},
      {"CheckboxMfgFlagReadOnly", "", "checkbox varid = S.Flag, prompt = 4, help = 5, flags = CHECKBOX_DEFAULT_MFG | READ_ONLY | RECONNECT_REQUIRED, endcheckbox;",
       "", "06 0E 04 00 05 00 01 00 01 00 0F 00 41 02"},
      {"CheckboxDefaults", "",
       "checkbox varid = S.Flag, prompt = 4, help = 5, default = TRUE, default = FALSE, defaultstore = MANUFACTURING, endcheckbox;",
       "", "06 8E 04 00 05 00 01 00 01 00 0F 00 00 00  5B 06 00 00 04 01  5B 06 01 00 04 00  29 02"},
      // Numeric, each size.
      {"NumericSize1FromField", "", "numeric varid = S.U8, prompt = 4, help = 5, minimum = 1, maximum = 200, step = 2, endnumeric;",
       "", "07 11 04 00 05 00 01 00 01 00 00 00 00 10 01 C8 02"},
      {"NumericSize2Hex", "",
       "numeric varid = S.U16, prompt = 4, help = 5, flags = DISPLAY_UINT_HEX | NUMERIC_SIZE_2, minimum = 0x10, maximum = 0x1000, endnumeric;",
       "", "07 14 04 00 05 00 01 00 01 00 01 00 00 21 10 00 00 10 00 00"},
      {"NumericSize4SignedDefault", "",
       "numeric varid = S.U32, prompt = 4, help = 5, flags = DISPLAY_INT_DEC, minimum = -5, maximum = 5, default = -2, endnumeric;",
       "", "07 9A 04 00 05 00 01 00 01 00 03 00 00 02 FB FF FF FF 05 00 00 00 00 00 00 00  5B 09 00 00 02 FE FF FF FF  29 02"},
      {"NumericSize8QuestionId", "",
       "numeric questionid = 0x50, varid = S.U64, prompt = 4, help = 5, flags = READ_ONLY, minimum = 0, maximum = 0xFFFFFFFFFF, step = 0x100, endnumeric;",
       "", "07 26 04 00 05 00 50 00 01 00 07 00 01 13  00 00 00 00 00 00 00 00  FF FF FF FF FF 00 00 00  00 01 00 00 00 00 00 00"},
      {"NumericNoStorage", "", "numeric prompt = 4, help = 5, flags = NUMERIC_SIZE_2 | INTERACTIVE, minimum = 0, maximum = 9, endnumeric;",
       "", "07 14 04 00 05 00 01 00 00 00 00 00 04 11 00 00 09 00 00 00"},
      {"NumericDefaultRange", "", "numeric varid = S.U8, prompt = 4, help = 5, endnumeric;", "",
       "07 11 04 00 05 00 01 00 01 00 00 00 00 10 00 FF 00"},
      // One-of and ordered list.
      {"OneOfOptions", "",
       "oneof varid = S.U16, prompt = 4, help = 5,\n option text = 6, value = 0x102, flags = DEFAULT;\n"
       " option text = 7, value = 3, flags = MANUFACTURING | DEFAULT;\nendoneof;",
       "", "05 94 04 00 05 00 01 00 01 00 01 00 00 11 00 00 00 00 00 00  09 08 06 00 10 01 02 01  09 08 07 00 30 01 03 00  29 02"},
      {"OrderedList", "",
       "orderedlist varid = S.List, prompt = 4, help = 5, maxcontainers = 3, flags = UNIQUE,\n"
       " option text = 6, value = 1, flags = 0;\n option text = 7, value = 2, flags = 0;\n default = {2, 1},\nendlist;",
       "", "23 8F 04 00 05 00 01 00 01 00 10 00 00 03 01  09 07 06 00 00 00 01  09 07 07 00 00 00 02  5B 07 00 00 0B 02 01  29 02"},
      {"OrderedListContainersFromArray", "",
       "orderedlist varid = S.List, prompt = 4, help = 5, flags = NOEMPTY, option text = 6, value = 9, flags = 0; endlist;", "",
       "23 8F 04 00 05 00 01 00 01 00 10 00 00 04 02  09 07 06 00 00 00 09  29 02"},
      // String and password.
      {"String", "",
       "string varid = S.Name, prompt = 4, help = 5, flags = MULTI_LINE, minsize = 1, maxsize = 8, default = STRING_TOKEN(6), endstring;",
       "", "1C 90 04 00 05 00 01 00 01 00 14 00 00 01 08 01  5B 07 00 00 07 06 00  29 02"},
      {"Password", "", "password varid = S.Name, prompt = 4, help = 5, minsize = 2, maxsize = 8, endpassword;", "",
       "08 11 04 00 05 00 01 00 01 00 14 00 00 02 00 08 00"},
      // Date and time, in a store and on the clock.
      {"DateField", "", "date varid = S.Day, prompt = 4, help = 5, flags = DAY_SUPPRESS, default = 2024/2/29, enddate;", "",
       "1A 8E 04 00 05 00 01 00 01 00 24 00 00 04  5B 09 00 00 06 E8 07 02 1D  29 02"},
      {"DateClock", "",
       "date year varid = Date.Year, prompt = 4, help = 5, minimum = 2000, maximum = 2099,\n"
       " month varid = Date.Month, prompt = 4, help = 5, day varid = Date.Day, prompt = 4, help = 5,\nenddate;",
       "", "1A 0E 04 00 05 00 01 00 00 00 00 00 00 10"},
      {"DatePartsInStore", "",
       "date year varid = S.Day.Year, prompt = 4, help = 5, default = 2030,\n"
       " month varid = S.Day.Month, default = 6, day varid = S.Day.Day,\nenddate;",
       "", "1A 8E 04 00 05 00 01 00 01 00 24 00 00 00  5B 09 00 00 06 EE 07 06 01  29 02"},
      {"TimeClockWakeup", "",
       "time hour varid = Time.Hour, prompt = 4, help = 5, default = 12, minute varid = Time.Minute, default = 30,\n"
       " second varid = Time.Second, flags = STORAGE_WAKEUP | SECOND_SUPPRESS,\nendtime;",
       "", "1B 8E 04 00 05 00 01 00 00 00 00 00 00 24  5B 08 00 00 05 0C 1E 00  29 02"},
      {"TimeField", "", "time varid = S.Clock, prompt = 4, help = 5, default = 23:59:01, endtime;", "",
       "1B 8E 04 00 05 00 01 00 01 00 28 00 00 00  5B 08 00 00 05 17 3B 01  29 02"},
      // Action.
      {"ActionConfig", "", "action questionid = 9, prompt = 4, help = 5, flags = INTERACTIVE, config = 6, endaction;", "",
       "0C 0F 04 00 05 00 09 00 00 00 00 00 04 06 00"},
      {"ActionNoConfig", "", "action prompt = 4, help = 5, flags = REST_STYLE | OPTIONS_ONLY, endaction;", "",
       "0C 0D 04 00 05 00 01 00 00 00 00 00 A0"},
      // Goto forms.
      {"GotoForm", "", "goto 1, prompt = 4, help = 5;", "", "0F 0F 04 00 05 00 01 00 00 00 00 00 00 01 00"},
      {"GotoQuestion", "", "goto formid = 1, question = 0x33, prompt = 4, help = 5;", "",
       "0F 11 04 00 05 00 01 00 00 00 00 00 00 01 00 33 00"},
      {"GotoFormSet", "", "goto formsetguid = " + std::string(kGuidText) + ", formid = 2, question = 3, prompt = 4, help = 5;", "",
       "0F 21 04 00 05 00 01 00 00 00 00 00 00 02 00 03 00" + G},
      {"GotoDevicePath", "",
       "goto devicepath = 8, formsetguid = " + std::string(kGuidText) + ", formid = 2, question = 3, prompt = 4, help = 5;", "",
       "0F 23 04 00 05 00 01 00 00 00 00 00 00 02 00 03 00" + G + "08 00"},
      {"GotoRef5", "", "goto prompt = 4, help = 5, flags = INTERACTIVE;", "", "0F 0D 04 00 05 00 01 00 00 00 00 00 04"},
      {"GotoWithBody", "", "goto 1, prompt = 4, help = 5, refresh interval = 3 endgoto;", "",
       "0F 8F 04 00 05 00 01 00 00 00 00 00 00 01 00  1D 03 03  29 02"},
      {"GotoQuestionByName", "", kCheckbox + "goto formid = 1, question = C, prompt = 4, help = 5;", "",
       kCheckboxHex + "0F 11 04 00 05 00 02 00 00 00 00 00 00 01 00 01 00"},
      // Conditions.
      {"SuppressIf", "", "suppressif TRUE; subtitle text = 4; endif;", "", "0A 82 46 02  02 07 04 00 00 00 00  29 02"},
      {"GrayOutIfIdEqVal", "", kCheckbox + "grayoutif ideqval S.Flag == 1; text help = 5, text = 4; endif;", "",
       kCheckboxHex + "19 82 12 06 01 00 01 00  03 08 04 00 05 00 00 00  29 02"},
      {"DisableIfAroundOption", "",
       "oneof varid = S.U8, prompt = 4, help = 5, option text = 6, value = 1, flags = 0;\n"
       " disableif FALSE; option text = 7, value = 2, flags = 0; endif;\nendoneof;",
       "", "05 91 04 00 05 00 01 00 01 00 00 00 00 10 00 00 00  09 07 06 00 00 00 01  1E 82 47 02 09 07 07 00 00 00 02 29 02  29 02"},
      {"NestedConditions", "", "suppressif FALSE; grayoutif TRUE; subtitle text = 4; endif; endif;", "",
       "0A 82 47 02  19 82 46 02  02 07 04 00 00 00 00  29 02  29 02"},
      {"ValidationIfs", "",
       "numeric varid = S.U8, prompt = 4, help = 5, minimum = 0, maximum = 10,\n"
       " inconsistentif prompt = 6, pushthis > 5 endif;\n nosubmitif prompt = 7, pushthis == 0 endif;\n"
       " warningif prompt = 8, timeout = 3, pushthis == 9 endif;\nendnumeric;",
       "", "07 91 04 00 05 00 01 00 01 00 00 00 00 10 00 0A 00  11 84 06 00 58 02 42 03 05 31 02 29 02"
           "  10 84 07 00 58 02 42 03 00 2F 02 29 02  63 85 08 00 03 58 02 42 03 09 2F 02 29 02  29 02"},
      // Value, read, write, refresh, refreshguid, store device, locked.
      {"QuestionScopeItems", "",
       "numeric varid = S.U8, prompt = 4, help = 5, maximum = 10,\n value = 3; read get(S.U8); write set(S.U8, pushthis);\n"
       " refresh interval = 5 refreshguid = " + std::string(kGuidText) + ", varstoredevice = 9, locked;\nendnumeric;",
       "", "07 91 04 00 05 00 01 00 01 00 00 00 00 10 00 0A 00  5A 82 42 03 03 29 02  2D 82 2B 07 01 00 00 00 00 29 02"
           "  2E 82 58 02 2C 07 01 00 00 00 00 29 02  1D 03 05  62 12" + G + " 27 04 09 00  0B 02  29 02"},
      // Defaults with expressions.
      {"DefaultValueExpression", "",
       "numeric varid = S.U8, prompt = 4, help = 5, maximum = 100, default value = 2 * 3, defaultstore = MANUFACTURING, endnumeric;",
       "", "07 91 04 00 05 00 01 00 01 00 00 00 00 10 00 64 00  5B 85 01 00 08  5A 82 42 03 02 42 03 03 3C 02 29 02  29 02  29 02"},
      {"DefaultExpressionForwardQuestion", "",
       "checkbox varid = S.Flag, prompt = 4, help = 5, default = ideqval S.U8 == 1, endcheckbox;\n"
       "numeric varid = S.U8, prompt = 4, help = 5, endnumeric;",
       "", "06 8E 04 00 05 00 01 00 01 00 0F 00 00 00  5B 85 00 00 08  5A 82 12 06 02 00 01 00 29 02  29 02  29 02"
           "  07 11 04 00 05 00 02 00 01 00 00 00 00 10 00 FF 00"},
      {"CustomDefaultStore", "defaultstore Safe, prompt = STRING_TOKEN(6), attribute = 0x0002;",
       "checkbox varid = S.Flag, prompt = 4, help = 5, default = 1, defaultstore = Safe, endcheckbox;",
       "5C 06 06 00 02 00", "06 8E 04 00 05 00 01 00 01 00 0F 00 00 00  5B 06 02 00 04 01  29 02"},
      // Rules.
      {"Rules", "", "rule A, TRUE endrule;\nrule B, ruleref(A) AND FALSE endrule;", "",
       "18 83 00 46 02 29 02  18 83 01 3F 03 00 47 02 15 02 29 02"},
      {"RuleForwardReference", "", "rule First, TRUE endrule;\nsuppressif ruleref(Later); subtitle text = 4; endif;\nrule Later, FALSE endrule;",
       "", "18 83 00 46 02 29 02  0A 82 3F 03 01 02 07 04 00 00 00 00 29 02  18 83 01 47 02 29 02"},
      // GUID records and escapes.
      {"GuidOpData", "", "guidop guid = " + std::string(kGuidText) + ", data = {1, 2, 3};", "", "5F 15" + G + "01 02 03"},
      {"GuidOpScope", "", "guidop guid = " + std::string(kGuidText) + ", scope subtitle text = 4; endguidop;", "",
       "5F 92" + G + "02 07 04 00 00 00 00 29 02"},
      {"OpcodeEscapes", "", "opcode 0x99 {1, 2};\nopcode 0x42 scope; opcode 0x43 length = 9 {5}; endscope;\nraw {0xAA, 0xBB};", "",
       "99 04 01 02  42 82 43 09 05 29 02  AA BB", true},
      // Stores of the other kinds.
      {"EfiVarStore",
       "efivarstore DATA, attribute = NON_VOLATILE | BOOTSERVICE_ACCESS | RUNTIME_ACCESS, name = Ev, guid = " + std::string(kGuidText) + ";",
       "checkbox varid = Ev.Flag, prompt = 4, help = 5, endcheckbox;",
       "26 1D 02 00" + G + "07 00 00 00 2B 00 45 76 00", "06 0E 04 00 05 00 01 00 02 00 0F 00 00 00"},
      {"EfiVarStoreOfBaseType", "efivarstore UINT16, varid = 4, attribute = 0x7, name = Bt, guid = " + std::string(kGuidText) + ";",
       "numeric varid = Bt, prompt = 4, help = 5, minimum = 1, maximum = 10, default = 3, endnumeric;",
       "26 1D 04 00" + G + "07 00 00 00 02 00 42 74 00",
       "07 94 04 00 05 00 01 00 04 00 00 00 00 11 01 00 0A 00 00 00  5B 07 00 00 01 03 00  29 02"},
      {"NameValueStore",
       "namevaluevarstore Nv, varid = 5, name = STRING_TOKEN(20), name = STRING_TOKEN(21), guid = " + std::string(kGuidText) + ";",
       "numeric varid = Nv[1], prompt = 4, help = 5, flags = NUMERIC_SIZE_2, minimum = 0, maximum = 3, endnumeric;",
       "25 14 05 00" + G, "07 14 04 00 05 00 01 00 05 00 15 00 00 11 00 00 03 00 00 00"},
      {"SizedVarStore", "varstore Blob, varid = 7, guid = " + std::string(kGuidText) + ", size = 4;",
       "checkbox varid = Blob[3], prompt = 4, help = 5, endcheckbox;",
       "24 1B" + G + "07 00 04 00 42 6C 6F 62 00", "06 0E 04 00 05 00 01 00 07 00 03 00 00 00"},
      {"FormSetLevelDisableIf", "disableif TRUE; varstore DATA, varid = 2, name = T, guid = " + std::string(kGuidText) + "; endif;",
       "", "1E 82 46 02 24 18" + G + "02 00 2B 00 54 00 29 02", ""},
      {"NestedStructField", "typedef struct { UINT8 A; DATA Inner[2]; } OUTER; varstore OUTER, name = O, guid = " + std::string(kGuidText) + ";",
       "checkbox varid = O.Inner[1].Flag, prompt = 4, help = 5, endcheckbox;",
       "24 18" + G + "02 00 57 00 4F 00", "06 0E 04 00 05 00 01 00 02 00 3B 00 00 00"},
  };
}

class IfrTable : public ::testing::TestWithParam<IfrCase> {};

// A row passes only if the entire stream of the form set matches, frame included, so a stray
// record before or after the tested ones fails just as a wrong byte within them does.
TEST_P(IfrTable, WritesTheRecordsByHand) {
  const IfrCase& c = GetParam();
  VfrCompiler compiler;
  ASSERT_TRUE(CompileText(&compiler, Wrap(c.Extra, c.Body))) << compiler.Error();
  // Only index 0 is compared below, so a second form set would go unnoticed without this count.
  ASSERT_EQ(compiler.FormSets().size(), 1u);
  const std::vector<uint8_t>& ifr = compiler.FormSets()[0].Ifr;
  EXPECT_EQ(HexText(ifr), HexText(Wrapped(c.ExtraHex, c.BodyHex)));
  // Balance is checked apart from the bytes, because expected hex that lacks a 29 02 would agree
  // with output that lacks it too.
  if (!c.Malformed) {
    EXPECT_TRUE(ScopesBalanced(ifr));
  }
}

// A single row runs with the filter Records/IfrTable.WritesTheRecordsByHand/GotoForm, because the
// lambda puts the row's name where GoogleTest would otherwise append an index.
INSTANTIATE_TEST_SUITE_P(Records, IfrTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<IfrCase>& i) { return std::string(i.param.Name); });

// Writes the whole form set out instead of using Wrap, since the header itself is under test: two
// class GUIDs, class and subclass, and a formmap in the place of a form.
TEST(FormSet, ClassGuidsClassSubclassAndFormMap) {
  std::string src = std::string("formset guid = ") + kGuidText + ", title = 1, help = 2,\n classguid = " + kGuidText +
                    " | \"93039971-8545-4B04-B45E-32EB8326040E\", class = 3, subclass = 0x104,\n"
                    " formmap formid = 2, maptitle = 6; mapguid = " + kGuidText + ";\n  subtitle text = 4;\n endform;\nendformset;\n";
  VfrCompiler c;
  ASSERT_TRUE(CompileText(&c, src)) << c.Error();
  // The header length is 2 + 16 for the GUID + 4 for title and help + 1 for the count byte + 2 *
  // 16 for the class GUIDs = 55, or 0x37, and the scope bit makes it B7. Class and subclass follow
  // as GUID records of 21 bytes, with 03 or 04 ahead of the value, so 0x104 appears as 04 04 01.
  // The form map has 2 + 2 + 2 + 16 = 22 bytes, 96 with its scope bit; the last two 29 02 close
  // the map and the form set.
  std::string expect = std::string("0E B7") + kGuidBytes + "01 00 02 00 02" + kGuidBytes + kSetupClassBytes +
                       "5F 15" + kExtGuidBytes + "03 03 00  5F 15" + kExtGuidBytes + "04 04 01" +
                       "5D 96 02 00 06 00" + kGuidBytes + " 02 07 04 00 00 00 00  29 02  29 02";
  EXPECT_EQ(HexText(c.FormSets()[0].Ifr), HexText(Hex(expect)));
}

// Automatic ids fill in around the fixed ones: the first checkbox gets 1, the second asks for 2,
// and the third has to get 3, where a plain counter of unnumbered questions would hand out 2
// again.
TEST(FormSet, QuestionIdsSkipTheGivenOnesAndStoreIdsTheTakenOnes) {
  std::string body =
      "checkbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;\n"
      "checkbox questionid = 2, prompt = 4, help = 5, endcheckbox;\n"
      "checkbox prompt = 4, help = 5, endcheckbox;\n";
  VfrCompiler c;
  // T gives no varid and the frame's store holds 1, so T must get 2.
  ASSERT_TRUE(CompileText(&c, Wrap("varstore DATA, name = T, guid = " + std::string(kGuidText) + ";", body))) << c.Error();
  // 2 header bytes, 16 of GUID, 2 of id, 2 of size and the name T with its closing zero make 24,
  // or 0x18. The size 2B 00 is the 43 bytes of DATA.
  std::string expect = std::string("24 18") + kGuidBytes + "02 00 2B 00 54 00";
  // Without varid a question has no storage: its store id and its offset are both written as zero,
  // as in the last two records.
  std::string bodyHex =
      "06 0E 04 00 05 00 01 00 01 00 0F 00 00 00  06 0E 04 00 05 00 02 00 00 00 00 00 00 00"
      "  06 0E 04 00 05 00 03 00 00 00 00 00 00 00";
  EXPECT_EQ(HexText(c.FormSets()[0].Ifr), HexText(Wrapped(expect, bodyHex)));
}

// Takes one source through the lexer and on to bytes: the type and the form number come from an
// included header, the GUID from a #define in the main text, and comments stand in between.
TEST(FormSet, DefinesAndIncludesFeedTheSource) {
  std::map<std::string, std::string> files = {
      {"inc/data.h", "#pragma pack(1)\n#define MY_FORM 7\ntypedef struct { UINT16 W; } SMALL;\n"}};
  VfrCompiler c;
  // Returning false tells the lexer to try its next candidate path. t.vfr has no directory, so
  // data.h is asked for first and refused, and inc/data.h then matches.
  c.SetFileReader([&](const std::string& path, std::string* text) {
    auto it = files.find(path);
    if (it == files.end()) return false;
    *text = it->second;
    return true;
  });
  c.AddIncludeDir("inc");
  std::string src = std::string("#include \"data.h\"\n#define FS_GUID ") + kGuidText +
                    "\n/* a block\n comment */ formset guid = FS_GUID, title = 1,\n"
                    " varstore SMALL, varid = 3, name = Sm, guid = FS_GUID;\n form formid = MY_FORM, title = 3;\n"
                    "  numeric varid = Sm.W, prompt = 4, help = 5, maximum = 0x200, endnumeric; // trailing\n endform;\nendformset;\n";
  ASSERT_TRUE(c.Compile({SourceText{"t.vfr", src}}, {})) << c.Error();
  // The source names no class GUID, yet one is expected, so the count byte is 01 and the length 23
  // + 16 = 39, or A7 with the scope bit. The two-letter name Sm makes the store record 0x19 bytes,
  // one more than a one-letter name would. SMALL.W is a UINT16, which sets two-byte bounds, so the
  // maximum 0x200 is stored as 00 02 between a zero minimum and a zero step.
  std::string expect = std::string("0E A7") + kGuidBytes + "01 00 00 00 01" + kSetupClassBytes + "24 19" + kGuidBytes +
                       "03 00 02 00 53 6D 00  01 86 07 00 03 00  07 14 04 00 05 00 01 00 03 00 00 00 00 11 00 00 00 02 00 00"
                       "  29 02 29 02";
  EXPECT_EQ(HexText(c.FormSets()[0].Ifr), HexText(Hex(expect)));
}

}  // namespace
}  // namespace vfrc::test
