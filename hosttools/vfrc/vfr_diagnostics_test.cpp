// Diagnostics: each bad input gets "file:line: message" naming the fault,
// and no output; malformed and hostile inputs never crash the compiler.
#include <gtest/gtest.h>

#include <random>

#include "hosttools/vfrc/vfr_test_util.h"

namespace vfrc::test {
namespace {

// Feeds faulty sources to the compiler and checks what it reports. Cases builds a table whose rows
// each become one test: Extra and Body are wrapped into a whole source, compiled, and the error is
// compared with the row's line and message. Separate tests cover missing closing words, faults in
// the string source, and truncated or randomly altered text. For the last group the outcome may be
// an error or a form set, but the scopes of any IFR produced must balance.
struct BadCase {
  // Becomes part of the GoogleTest test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* Name;
  // Extra stands outside the form and suits declarations such as varstore or typedef; Body stands
  // inside it. Either may be empty.
  std::string Extra, Body;
  int Line;  // of the fault: 7 is the extra line, 9 the first body line
  // Any part of the expected text will do, since it is searched for and not compared whole.
  std::string Message;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// BadCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.Name; }

// The part that questions share, with a comma at both ends so that it fits between varid and the
// next field. A question lacking a prompt is a fault itself, which would hide the one a row is
// after. Rows without varid drop the first comma with substr(1); the goto row cuts the last two
// characters because a semicolon follows.
const std::string kQ = ", prompt = 4, help = 5, ";
// A std::string, so that literals can be joined to it with + on either side.
const std::string kG = kGuidText;

// Compile stops at the first fault, so everything ahead of the intended one in a row has to be
// valid. Many rows sit just past a limit: 256 for an unsigned byte, -129 for a signed one, index 4
// in a list of 4, label 0x10000, or maxsize 9, whose 18 bytes exceed a field of 16. When changing
// a limit in the compiler, move the number in the row and in its message together.
std::vector<BadCase> Cases() {
  return {
      {"UnknownName", "", "suppressif bogus; subtitle text = 4; endif;", 9, "unknown name 'bogus' in an expression"},
      {"UnknownFunction", "", "suppressif frob(1); subtitle text = 4; endif;", 9, "unknown function frob"},
      {"UnknownStore", "", "checkbox varid = Nope.X" + kQ + "endcheckbox;", 9, "unknown variable store Nope"},
      {"UnknownField", "", "checkbox varid = S.Missing" + kQ + "endcheckbox;", 9, "DATA has no field Missing"},
      {"SizeMismatch", "", "numeric varid = S.U8" + kQ + "flags = NUMERIC_SIZE_2, endnumeric;", 9,
       "NUMERIC_SIZE_2 does not match the 1-byte field at varid"},
      {"NumericOnArray", "", "numeric varid = S.List" + kQ + "endnumeric;", 9, "numeric needs a UINT8, UINT16, UINT32 or UINT64 field"},
      {"MaximumOutOfRange", "", "numeric varid = S.U8" + kQ + "\nmaximum = 256, endnumeric;", 10,
       "maximum 256 does not fit a 1-byte unsigned value"},
      {"SignedOutOfRange", "", "numeric varid = S.U8" + kQ + "flags = DISPLAY_INT_DEC, minimum = -129, endnumeric;", 9,
       "minimum -129 does not fit a 1-byte signed value"},
      {"MinimumAboveMaximum", "", "numeric varid = S.U8" + kQ + "minimum = 9, maximum = 3, endnumeric;", 9,
       "minimum 9 is larger than maximum 3"},
      {"OptionValueOutOfRange", "", "oneof varid = S.U8" + kQ + "\noption text = 6, value = 300, flags = 0; endoneof;", 10,
       "option value 300 does not fit a 1-byte unsigned value"},
      {"DefaultOutsideRange", "", "numeric varid = S.U8" + kQ + "maximum = 10,\ndefault = 11, endnumeric;", 10,
       "default 11 is outside minimum..maximum (0..10)"},
      {"DuplicateQuestionId", "",
       "checkbox questionid = 5" + kQ + "endcheckbox;\ncheckbox questionid = 5" + kQ + "endcheckbox;", 10,
       "question id 0x5 is taken by the question at line 9"},
      {"DuplicateQuestionName", "", "checkbox name = A" + kQ + "endcheckbox;\ncheckbox name = A" + kQ + "endcheckbox;", 10,
       "question name A is taken"},
      {"MissingEndif", "", "suppressif TRUE;\n subtitle text = 4;", 9, "suppressif has no endif"},
      {"MissingEndifInQuestion", "", "oneof varid = S.U8" + kQ + "\nsuppressif TRUE; option text = 6, value = 1, flags = 0;\nendoneof;", 10,
       "suppressif has no endif"},
      {"MissingEndOneOf", "", "oneof varid = S.U8" + kQ + "option text = 6, value = 1, flags = 0;", 9, "oneof has no endoneof"},
      {"MissingEndifOfInconsistentIf", "", "numeric varid = S.U8" + kQ + "inconsistentif prompt = 6, TRUE endnumeric;", 9,
       "inconsistentif has no endif"},
      {"EndifAlone", "", "endif;", 9, "endif without suppressif"},
      {"UnknownString", "", "subtitle text = STRING_TOKEN(STR_NOPE);", 9, "unknown string STR_NOPE"},
      {"UnknownFlag", "", "checkbox varid = S.Flag" + kQ + "flags = BOGUS, endcheckbox;", 9, "unknown flag BOGUS for checkbox"},
      {"FlagOfAnotherKind", "", "checkbox varid = S.Flag" + kQ + "flags = MULTI_LINE, endcheckbox;", 9, "unknown flag MULTI_LINE for checkbox"},
      {"ConflictingSizes", "", "numeric" + kQ.substr(1) + "flags = NUMERIC_SIZE_1 | NUMERIC_SIZE_2, endnumeric;", 9,
       "flag NUMERIC_SIZE_2 conflicts"},
      {"DuplicateFormId", "", "endform;\nform formid = 1, title = 3;", 10, "form id 0x1 is taken by the form at line 8"},
      {"GotoMissingForm", "", "goto 9" + kQ.substr(0, kQ.size() - 2) + ";", 9, "goto names form 0x9, which this formset does not have"},
      {"UnknownQuestion", "", "suppressif questionref(Nope); subtitle text = 4; endif;", 9, "unknown question Nope"},
      {"NoQuestionAtStore", "", "suppressif ideqval S.U32 == 1; subtitle text = 4; endif;", 9, "no question is stored at S.U32"},
      {"UnknownRule", "", "suppressif ruleref(Nope); subtitle text = 4; endif;", 9, "unknown rule Nope"},
      {"DuplicateRule", "", "rule A, TRUE endrule;\nrule A, FALSE endrule;", 10, "rule A is declared twice"},
      {"IndexPastEnd", "", "checkbox varid = S.List[4]" + kQ + "endcheckbox;", 9, "index 4 is past the end of S.List[4]"},
      {"IndexNotArray", "", "checkbox varid = S.U8[0]" + kQ + "endcheckbox;", 9, "S.U8 is not an array"},
      {"CheckboxWideField", "", "checkbox varid = S.U16" + kQ + "endcheckbox;", 9, "checkbox needs a 1-byte field"},
      {"RecordTooLong", "", "suppressif ideqvallist S.U8 == " + [] {
         std::string s;
         // Header, question id and list length take 2 bytes each and every value 2 more: 6 + 61 *
         // 2 = 128, one past the limit, while 60 values would give 126. The numeric after the list
         // stores a question at S.U8, so that the length is the fault and not a missing question.
         for (int i = 0; i < 61; ++i) s += "1 ";
         return s;
       }() + "; subtitle text = 4; endif;\nnumeric varid = S.U8" + kQ + "endnumeric;",
       9, "ideqvallist record would be 128 bytes; IFR records hold at most 127"},
      {"UnknownDefaultStore", "", "checkbox varid = S.Flag" + kQ + "default = 1, defaultstore = Nope, endcheckbox;", 9,
       "unknown default store Nope"},
      {"UnknownVarStoreType", "varstore FOO, guid = " + kG + ";", "", 7, "unknown type FOO (declare the structure or give size = N)"},
      {"VarStoreIdTaken", "varstore DATA, varid = 1, name = T, guid = " + kG + ";", "", 7, "varstore id 0x1 is taken"},
      {"VarStoreNameTaken", "varstore DATA, varid = 2, name = S, guid = " + kG + ";", "", 7, "variable store S is declared twice"},
      {"VarStoreIdZero", "varstore DATA, varid = 0, name = T, guid = " + kG + ";", "", 7, "varstore id 0 is reserved (no store)"},
      {"NameValueIdTaken", "namevaluevarstore Nv, varid = 1, name = 20, guid = " + kG + ";", "", 7, "varstore id 0x1 is taken"},
      {"NameValueNameTaken", "namevaluevarstore S, name = 20, guid = " + kG + ";", "", 7, "variable store S is declared twice"},
      {"NameValueIdZero", "namevaluevarstore Nv, varid = 0, name = 20, guid = " + kG + ";", "", 7,
       "varstore id 0 is reserved (no store)"},
      {"EfiVarStoreNoAttribute", "efivarstore DATA, name = E, guid = " + kG + ";", "", 7, "efivarstore E needs attribute = ..."},
      {"NameValueIndexPastNames", "namevaluevarstore Nv, name = 20, guid = " + kG + ";",
       "numeric varid = Nv[1]" + kQ + "endnumeric;", 9, "Nv has 1 names; [1] is past them"},
      {"DefaultStoreIdTaken", "defaultstore A, prompt = 6, attribute = 3; defaultstore B, prompt = 6, attribute = 3;", "", 7,
       "default store id 0x3 is taken by A"},
      {"UnterminatedComment", "", "/* never closed", 9, "comment /* is never closed"},
      {"BadCharacter", "", "subtitle text = 4 @;", 9, "unexpected character '@'"},
      {"UnknownDirective", "", "#ifdef X", 9, "unknown directive #ifdef"},
      {"MissingInclude", "", "#include \"nowhere.h\"", 9, "cannot find #include \"nowhere.h\""},
      {"NumberOverflow", "", "label 99999999999999999999;", 9, "number does not fit in 64 bits"},
      {"LabelOutOfRange", "", "label 0x10000;", 9, "label number 0x10000 is out of range (at most 0xFFFF)"},
      {"MacroLoop", "", "#define LOOP LOOP\nlabel LOOP;", 10, "#define LOOP expands too deeply"},
      {"InconsistentIfOutsideQuestion", "", "inconsistentif prompt = 6, TRUE endif;", 9, "inconsistentif belongs inside a question"},
      {"DeepExpression", "", "suppressif " + std::string(300, '(') + "1" + std::string(300, ')') + "; subtitle text = 4; endif;", 9,
       "expression nests too deeply"},
      {"DeepScopes", "", [] {
         std::string s;
         // 250 openings without an endif pass kMaxScopeDepth, which is 200. They share one line,
         // so the expected line stays 9 whichever of them hits the limit.
         for (int i = 0; i < 250; ++i) s += "suppressif TRUE; ";
         return s;
       }(), 9, "scopes nest deeper than 200"},
      {"MacroBlowUp", "", [] {
         // M0 stands for 8 tokens and each later macro for four times the one before. M8 comes to
         // 8 * 4^8 = 524288 tokens and M9 to 2097152, the first above a million.
         std::string s = "#define M0 1 1 1 1 1 1 1 1\n";
         for (int i = 1; i < 10; ++i)
           s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + " M" +
                std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
         return s;
       }(), 18, "the source expands to more than 1M tokens"},
      {"NotADate", "", "date varid = S.Day" + kQ + "default = 2024/13/1, enddate;", 9, "date 2024/13/1 is not a date"},
      {"NotATime", "", "time varid = S.Clock" + kQ + "default = 24:00:00, endtime;", 9, "time 24:0:0 is not a time"},
      {"DateOnNumberField", "", "date varid = S.U32" + kQ + "enddate;", 9, "date needs an EFI_HII_DATE field"},
      {"DatePartsApart", "", "date year varid = S.Day.Year" + kQ + "month varid = S.Day.Month, \nday varid = S.U8, enddate;", 10,
       "date parts must lie together as in EFI_HII_DATE"},
      {"StringTooLongForField", "", "string varid = S.Name" + kQ + "maxsize = 9, endstring;", 9,
       "maxsize 9 needs 18 bytes; the field at varid has 16"},
      {"OrderedListTooManyContainers", "", "orderedlist varid = S.List" + kQ + "maxcontainers = 5, endlist;", 9,
       "maxcontainers 5 exceeds the 4 elements at varid"},
      {"OrderedListDefaultTooLong", "", "orderedlist varid = S.List" + kQ + "maxcontainers = 2,\ndefault = {1, 2, 3}, endlist;", 10,
       "3 values exceed maxcontainers 2"},
      {"OptionOutsideOneOf", "", "checkbox varid = S.Flag" + kQ + "option text = 6, value = 1; endcheckbox;", 9,
       "option belongs in a oneof or orderedlist, not in checkbox"},
      {"FieldAfterOptions", "", "oneof varid = S.U8" + kQ + "option text = 6, value = 1, flags = 0;\nminimum = 2, endoneof;", 10,
       "unexpected minimum = in oneof"},
      {"QuestionWithoutPrompt", "", "checkbox varid = S.Flag, endcheckbox;", 9, "checkbox needs prompt = STRING_TOKEN(...)"},
      {"ResetButtonWithoutStore", "", "resetbutton prompt = 4, help = 5, endresetbutton;", 9, "resetbutton needs defaultstore = NAME"},
      {"TextTwoOnAction", "", "text help = 5, text = 4, text = 6, flags = INTERACTIVE;", 9,
       "text with flags or key is an action question and has no second text"},
      {"GetWithoutLayout", "varstore Blob, guid = " + kG + ", size = 4;", "suppressif get(Blob[0]); subtitle text = 4; endif;", 9,
       "get of a store without a layout needs size = N"},
      {"SizedStoreOverrun", "varstore Blob, guid = " + kG + ", size = 4;",
       "numeric varid = Blob[2]" + kQ + "flags = NUMERIC_SIZE_4, endnumeric;", 9, "the 4 bytes at offset 2 run past the 4 bytes of Blob"},
      {"QuestionIdZero", "", "checkbox questionid = 0" + kQ + "endcheckbox;", 9, "question id 0 is reserved"},
      {"EndScopeWithoutOpcode", "", "endscope;", 9, "end of opcode scope while form opened at line 8 is still open"},
      {"OpcodeScopeLeftOpenInQuestion", "", "checkbox varid = S.Flag" + kQ + "opcode 0x42 scope; endcheckbox;", 9,
       "end of checkbox while opcode scope opened at line 9 is still open"},
      {"UnknownTypeInStruct", "typedef struct { FLOAT F; } BAD;", "", 7, "unknown type FLOAT"},
      {"ExpectedToken", "", "subtitle text 4;", 9, "expected text = STRING_TOKEN(...) after subtitle"},
  };
}

// The rows run as suite BadInput/Diagnostics, so the plain TEST(Diagnostics, ...) cases further
// down form a suite of their own and do not clash with this fixture.
class Diagnostics : public ::testing::TestWithParam<BadCase> {};

TEST_P(Diagnostics, NameFileLineAndFault) {
  const BadCase& c = GetParam();
  VfrCompiler compiler;
  // An assertion that ends the test, because after a successful compile there is no error text to
  // compare.
  ASSERT_FALSE(CompileText(&compiler, Wrap(c.Extra, c.Body)));
  const std::string prefix = "t.vfr:" + std::to_string(c.Line) + ": ";
  // substr cuts to what is there, so an error shorter than the prefix shows up as a mismatch and
  // does not throw.
  EXPECT_EQ(compiler.Error().substr(0, prefix.size()), prefix) << compiler.Error();
  EXPECT_NE(compiler.Error().find(c.Message), std::string::npos) << compiler.Error();
  // A fault late in the source must not leave behind form sets that were finished before it.
  EXPECT_TRUE(compiler.FormSets().empty());
}

// The lambda names each instance after its row in place of an index, which lets a single row be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(BadInput, Diagnostics, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.Name); });

// Written out without Wrap, since the closing words themselves are what is left out. The messages
// are compared whole, and the same compiler runs twice, so the second check also needs Compile to
// drop the first error.
TEST(Diagnostics, MissingEndFormSetAndEndForm) {
  VfrCompiler c;
  std::string noEnd = std::string("formset guid = ") + kGuidText + ", title = 1,\n form formid = 1, title = 2;\n endform;\n";
  EXPECT_FALSE(CompileText(&c, noEnd));
  EXPECT_EQ(c.Error(), "t.vfr:1: formset has no endformset");
  std::string noEndForm = std::string("formset guid = ") + kGuidText + ", title = 1,\n form formid = 1, title = 2;\nendformset;\n";
  EXPECT_FALSE(CompileText(&c, noEndForm));
  EXPECT_EQ(c.Error(), "t.vfr:2: form 0x1 has no endform");
}

TEST(Diagnostics, UniErrorsComeFromTheStringCompiler) {
  VfrCompiler c;
  // Only en-US is declared, so the string in xx-XX is the fault. Compile handles UNI sources first
  // and returns before any VFR is read, hence the t.uni prefix.
  EXPECT_FALSE(CompileText(&c, Wrap("", ""), "#langdef en-US \"English\"\n#string STR_A #language xx-XX \"a\"\n"));
  EXPECT_NE(c.Error().find("t.uni:"), std::string::npos) << c.Error();
}

// Every prefix of a valid source and random byte flips of it fail cleanly or
// compile, and whatever compiles is a balanced stream.
TEST(Diagnostics, TruncatedAndMutatedSourcesNeverCrash) {
  // The seed mixes a conditional option, a default computed for a second store, a date given in
  // parts and a rule with a map, so that cuts and changed characters land inside many kinds of
  // nesting.
  std::string src = Wrap("defaultstore Mfg, prompt = 6, attribute = 1;",
                         "oneof varid = S.U8, prompt = 4, help = 5, option text = 6, value = 1, flags = DEFAULT;\n"
                         " suppressif ideqval S.U8 == 1 AND NOT questionref(0) > 2; option text = 7, value = 2, flags = 0; endif;\n"
                         " default value = cond(TRUE ? 1 : 2), defaultstore = Mfg,\nendoneof;\n"
                         "date year varid = Date.Year, prompt = 4, help = 5, default = 2020, month varid = Date.Month,\n"
                         " day varid = Date.Day, enddate;\nrule R, map(1 : 1, 2;) endrule;");
  VfrCompiler c;
  // If the seed itself failed, the altered copies would show little, and FormSets()[0] below would
  // not exist.
  ASSERT_TRUE(CompileText(&c, src)) << c.Error();
  ASSERT_TRUE(ScopesBalanced(c.FormSets()[0].Ifr));
  // Tries the lengths 0, 3, 6 and so on, beginning with the empty source; the complete text was
  // compiled above.
  for (size_t n = 0; n < src.size(); n += 3) {
    VfrCompiler t;
    if (CompileText(&t, src.substr(0, n))) {
      for (const FormSetOutput& f : t.FormSets()) EXPECT_TRUE(ScopesBalanced(f.Ifr)) << n;
    } else {
      // Even a source that breaks off must be reported with a position. An internal error whose
      // text holds no t.vfr: fails here.
      EXPECT_NE(t.Error().find("t.vfr:"), std::string::npos) << t.Error();
    }
  }
  // A fixed seed makes mt19937 yield the same numbers on each run, so a failing mutation can be
  // reproduced.
  std::mt19937 rng(1234);
  // Mostly characters with a meaning in the syntax, such as brackets, quotes, comment starts and
  // #, which upset the structure more often than random letters would.
  const char kChars[] = "(){};,=|.[]-+<>!~0x1Z_ \n\"/*#";
  for (int i = 0; i < 300; ++i) {
    // Each round starts from the intact seed, so damage does not build up over the 300 rounds.
    std::string m = src;
    // The - 1 keeps the terminating NUL out of the draw. Since C++17 the right side of an
    // assignment is evaluated first, so the character is drawn before the position; swapping the
    // draws would change every mutation. One position may be hit twice, so up to three characters
    // differ.
    for (int k = 0; k < 3; ++k) m[rng() % m.size()] = kChars[rng() % (sizeof kChars - 1)];
    VfrCompiler t;
    // Some mutations still compile, for example a space replaced by a newline, and then the scopes
    // must balance as they do for the seed.
    if (CompileText(&t, m)) {
      for (const FormSetOutput& f : t.FormSets()) EXPECT_TRUE(ScopesBalanced(f.Ifr));
    } else {
      // Looser than the check on prefixes: some error text is required, but no position.
      EXPECT_FALSE(t.Error().empty());
    }
  }
}

}  // namespace
}  // namespace vfrc::test
