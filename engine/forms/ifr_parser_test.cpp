// Tests of the IFR parser: every statement and question as a table of VFR
// sources compiled when the tests run, with the records they must give;
// conditions, checks, defaults, flags, stores, pages and root links.
#include <functional>

#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/forms/testing/ifr_test_support.h"

namespace ifrtest {
namespace {

// Body becomes the content of form 1. Check may index the controls without testing their number,
// because RecordsOfForm calls it just when the count equals that of Types.
struct OpcodeCase {
  const char* Name;
  std::string Body;
  std::vector<uint16_t> Types;  // of form 1's controls, in order
  std::function<void(const std::vector<const CONTROL_RECORD*>&)> Check;
};

void PrintTo(const OpcodeCase& c, std::ostream* os) { *os << c.Name; }

constexpr uint16_t kFlag = 15;  // offset of S.Flag

std::vector<OpcodeCase> Cases() {
  return {
      {"Subtitle", "subtitle text = STRING_TOKEN(4);", {8},
       [](auto& c) {
         EXPECT_EQ(c[0]->PromptStringId, 4);
         // A subtitle is a statement and not a question, so it has neither a question id nor
         // default bytes.
         EXPECT_EQ(c[0]->QuestionId, 0);
         EXPECT_EQ(c[0]->Width, 0);
       }},
      {"Text", "text help = 5, text = 4;", {3},
       [](auto& c) {
         EXPECT_EQ(c[0]->PromptStringId, 4);
         EXPECT_EQ(c[0]->HelpStringId, 5);
       }},
      {"CheckboxStandardDefault",
       "checkbox questionid = 0x31, varid = S.Flag, prompt = 4, help = 5, flags = CHECKBOX_DEFAULT, endcheckbox;", {10},
       [](auto& c) {
         EXPECT_EQ(c[0]->QuestionId, 0x31);
         EXPECT_EQ(c[0]->Width, 1);
         EXPECT_EQ(c[0]->WidthCopy, 1);
         EXPECT_EQ(Std(c[0]), Bytes{1});
         // One default is enough to give the record both sets of bytes. The set that the source
         // does not mention is zero, as here and, the other way round, in the next case.
         EXPECT_EQ(Mfg(c[0]), Bytes{0});
         EXPECT_EQ(c[0]->VariableIndex, static_cast<UINT32>(FindVariable(u"S")));
       }},
      {"CheckboxManufacturingDefault",
       "checkbox varid = S.Flag, prompt = 4, help = 5, flags = CHECKBOX_DEFAULT_MFG, endcheckbox;", {10},
       [](auto& c) {
         EXPECT_EQ(Std(c[0]), Bytes{0});
         EXPECT_EQ(Mfg(c[0]), Bytes{1});
       }},
      {"CheckboxWithoutDefault", "checkbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;", {10},
       [](auto& c) { EXPECT_EQ(c[0]->Width, 0) << "a question without default has no default bytes"; }},
      {"NumericDefaultOfFourBytes",
       "numeric varid = S.U32, prompt = 4, help = 5, flags = NUMERIC_SIZE_4, minimum = 0, maximum = 100, default = 7, "
       "endnumeric;",
       {11},
       [](auto& c) {
         EXPECT_EQ(c[0]->Width, 4);
         EXPECT_EQ(Std(c[0]), (Bytes{7, 0, 0, 0}));
         ASSERT_EQ(c[0]->ExtraDefaultCount, 1) << "the DEFAULT is also an additional default";
         // The additional defaults follow the 64 bytes of the fixed record and the two default
         // sets of Width 4 each, so they start at 64 + 8 = 72. The entry is a two-byte default id,
         // 0 for standard, followed by the four value bytes.
         const UINT8* extra = reinterpret_cast<const UINT8*>(c[0]) + 64 + 8;
         EXPECT_EQ(Bytes(extra, extra + 6), (Bytes{0, 0, 7, 0, 0, 0}));
       }},
      {"NumericManufacturingDefaultStores",
       "numeric varid = S.U16, prompt = 4, help = 5, flags = NUMERIC_SIZE_2, minimum = 0, maximum = 900,\n"
       " default = 300, default = 600, defaultstore = MANUFACTURING, endnumeric;",
       {11},
       [](auto& c) {
         EXPECT_EQ(c[0]->Width, 2);
         // The bytes are little-endian: 300 is 0x012C and gives 2C 01, and 600 is 0x0258 and gives
         // 58 02.
         EXPECT_EQ(Std(c[0]), (Bytes{0x2C, 0x01}));
         EXPECT_EQ(Mfg(c[0]), (Bytes{0x58, 0x02})) << "the UEFI manufacturing id 0x0001 counts as manufacturing";
         // Both DEFAULT opcodes are listed as additional defaults too, although they already fill
         // the standard and manufacturing bytes.
         EXPECT_EQ(c[0]->ExtraDefaultCount, 2);
       }},
      {"OneOfOptionDefaults",
       "oneof varid = S.U16, prompt = 4, help = 5,\n option text = 6, value = 0x102, flags = DEFAULT;\n"
       " option text = 7, value = 3, flags = MANUFACTURING;\nendoneof;",
       {6},
       [](auto& c) {
         EXPECT_EQ(c[0]->Width, 2);
         // The defaults come from the option flags here: value 0x102 is stored as 02 01.
         EXPECT_EQ(Std(c[0]), (Bytes{0x02, 0x01}));
         EXPECT_EQ(Mfg(c[0]), (Bytes{0x03, 0x00}));
         // Option flags fill the two default sets but add no additional default; that takes a
         // DEFAULT opcode.
         EXPECT_EQ(c[0]->ExtraDefaultCount, 0);
       }},
      {"OrderedListWidthIsMaxContainers",
       "orderedlist varid = S.List, prompt = 4, help = 5, maxcontainers = 3,\n option text = 6, value = 1, flags = 0;\n"
       " option text = 7, value = 2, flags = 0;\n default = {2, 1},\nendlist;",
       {15},
       [](auto& c) {
         EXPECT_EQ(c[0]->Width, 3);
         // The width is three containers of one byte each. The default names two values, so the
         // third byte is filled with zero.
         EXPECT_EQ(Std(c[0]), (Bytes{2, 1, 0}));
         EXPECT_EQ(c[0]->ExtraDefaultCount, 1);
       }},
      {"StringDefaultIsItsStringId",
       "string varid = S.Name, prompt = 4, help = 5, minsize = 1, maxsize = 8, default = STRING_TOKEN(6), endstring;",
       {19},
       [](auto& c) {
         EXPECT_EQ(c[0]->Width, 2);
         // The two bytes are the string id 6, not the text, so the width is 2 whatever maxsize
         // says.
         EXPECT_EQ(Std(c[0]), (Bytes{6, 0}));
       }},
      {"Password", "password varid = S.Name, prompt = 4, help = 5, minsize = 2, maxsize = 8, endpassword;", {13},
       [](auto& c) { EXPECT_EQ(c[0]->Width, 0); }},
      {"DateDefault", "date varid = S.Day, prompt = 4, help = 5, default = 2024/2/29, enddate;", {4},
       [](auto& c) {
         EXPECT_EQ(c[0]->Width, 4);
         // The year takes two bytes, 2024 = 0x07E8 as E8 07, then month and day take one each,
         // which gives the width of 4.
         EXPECT_EQ(Std(c[0]), (Bytes{0xE8, 0x07, 2, 29}));
         // A date kept in an ordinary store does not refresh by itself. The next case reads the
         // clock instead and expects the value 5 in the same bits.
         EXPECT_EQ(c[0]->Flags & CONTROL_FLAG_REFRESH_MASK, 0u);
       }},
      {"DateInTheClockRefreshes",
       "date year varid = Date.Year, prompt = 4, help = 5, minimum = 2000, maximum = 2099,\n"
       " month varid = Date.Month, prompt = 4, help = 5, day varid = Date.Day, prompt = 4, help = 5,\nenddate;",
       {4},
       [](auto& c) { EXPECT_EQ((c[0]->Flags & CONTROL_FLAG_REFRESH_MASK) >> 8, 5u); }},
      {"TimeDefault", "time varid = S.Clock, prompt = 4, help = 5, default = 23:59:01, endtime;", {5},
       [](auto& c) { EXPECT_EQ(Std(c[0]), (Bytes{23, 59, 1})); }},
      {"Action", "text help = 5, text = 4, flags = INTERACTIVE, key = 0x20;", {27},
       [](auto& c) {
         // The key of an interactive text becomes the question id of its action control.
         EXPECT_EQ(c[0]->QuestionId, 0x20);
         EXPECT_EQ(c[0]->Flags & CONTROL_FLAG_CALLBACK, CONTROL_FLAG_CALLBACK);
       }},
      {"ResetButtonKeepsItsDefaultId",
       "resetbutton defaultstore = MANUFACTURING, prompt = 4, help = 5, endresetbutton;", {28},
       [](auto& c) { EXPECT_EQ(c[0]->QuestionId, 1); }},
      {"GotoAnotherFormOfTheFormset", "goto 2, prompt = 4, help = 5;", {1},
       [](auto& c) {
         // The field holds a page id, not the form id of the source. The two agree here because
         // form 2 is the second form of the first formset parsed and so gets page 2.
         EXPECT_EQ(c[0]->DestinationPageId, 2);
         EXPECT_EQ(c[0]->TargetQuestionId, 0);
       }},
      {"GotoAQuestion", "goto formid = 2, question = 0x33, prompt = 4, help = 5;", {1},
       [](auto& c) {
         EXPECT_EQ(c[0]->DestinationPageId, 2);
         // Form 2 is empty in this table, so the question id is taken from the opcode without a
         // check that such a question exists.
         EXPECT_EQ(c[0]->TargetQuestionId, 0x33);
       }},
      {"GotoAFormOutsideTheFormsetStaysZero",
       "goto formsetguid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}}, formid = 9, question = 3, prompt = 4, help = 5;",
       {1}, [](auto& c) { EXPECT_EQ(c[0]->DestinationPageId, 0); }},
      {"QuestionFlags",
       "checkbox varid = S.Flag, prompt = 4, help = 5, flags = READ_ONLY | RESET_REQUIRED | INTERACTIVE, endcheckbox;",
       {10},
       [](auto& c) {
         // The mask takes the low six flag bits, so the comparison also fails when one of them is
         // set that the source did not ask for.
         EXPECT_EQ(c[0]->Flags & 0x3F, CONTROL_FLAG_PARSED | CONTROL_FLAG_READ_ONLY | CONTROL_FLAG_RESET_REQUIRED |
                                           CONTROL_FLAG_CALLBACK);
       }},
      {"SuppressIfGivesTheConditionAddress",
       "suppressif TRUE; checkbox varid = S.Flag, prompt = 4, help = 5, endcheckbox; endif;\n"
       "subtitle text = 4;",
       {10, 8},
       [](auto& c) {
         ASSERT_NE(UINT64(c[0]->Condition), 0u);
         // Condition is the address of the condition opcode inside the package, so its first byte
         // tells which opcode it is.
         EXPECT_EQ(reinterpret_cast<const UINT8*>(c[0]->Condition)[0], EFI_IFR_SUPPRESS_IF_OP);
         EXPECT_EQ(UINT64(c[1]->Condition), 0u) << "the condition ends with its END";
       }},
      {"NestedConditionsKeepTheOuterOne",
       "grayoutif FALSE; suppressif TRUE; subtitle text = 4; endif; subtitle text = 5; endif;", {8, 8},
       [](auto& c) {
         EXPECT_EQ(reinterpret_cast<const UINT8*>(c[0]->Condition)[0], EFI_IFR_GRAY_OUT_IF_OP);
         // The inner condition neither replaces the outer one nor ends it: the subtitle after the
         // inner endif still carries the address of the same GRAY_OUT_IF.
         EXPECT_EQ(UINT64(c[0]->Condition), c[1]->Condition);
       }},
      {"InconsistentIfFollowsItsQuestion",
       "suppressif FALSE;\n"
       "numeric varid = S.U8, prompt = 4, help = 5, minimum = 0, maximum = 9,\n"
       " inconsistentif prompt = 6, pushthis > 5 endif;\nendnumeric;\nendif;",
       {11, 9},
       [](auto& c) {
         // Question and check carry different conditions: the question keeps the SUPPRESS_IF
         // around it, while the type-9 record behind it points to its own INCONSISTENT_IF.
         EXPECT_EQ(reinterpret_cast<const UINT8*>(c[0]->Condition)[0], EFI_IFR_SUPPRESS_IF_OP);
         EXPECT_EQ(UINT64(c[1]->Opcode), 0u) << "a check has no opcode address";
         ASSERT_NE(UINT64(c[1]->Condition), 0u);
         EXPECT_EQ(reinterpret_cast<const UINT8*>(c[1]->Condition)[0], EFI_IFR_INCONSISTENT_IF_OP);
       }},
      {"BothChecksOnceEach",
       "numeric varid = S.U8, prompt = 4, help = 5, minimum = 0, maximum = 9,\n"
       " inconsistentif prompt = 6, pushthis > 5 endif;\n nosubmitif prompt = 7, pushthis == 0 endif;\nendnumeric;",
       {11, 9, 22},
       [](auto& c) {
         EXPECT_EQ(reinterpret_cast<const UINT8*>(c[2]->Condition)[0], EFI_IFR_NO_SUBMIT_IF_OP);
         EXPECT_GT(c[1]->SkippedScopes, 0) << "the question's scope was skipped in the form walk";
       }},
      {"LockedMakesTheRestReadOnly",
       "subtitle text = 4;\nlocked;\ncheckbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;", {8, 0, 10},
       [](auto& c) {
         EXPECT_EQ(c[0]->Flags & CONTROL_FLAG_READ_ONLY, 0u);
         // Index 2 is the checkbox, since LOCKED itself takes a type-0 record at index 1. The
         // subtitle in front of it stays writable, so the order of the statements matters.
         EXPECT_EQ(c[2]->Flags & CONTROL_FLAG_READ_ONLY, CONTROL_FLAG_READ_ONLY);
       }},
      {"RuleKeepsItsExpression", "rule A, TRUE endrule;", {29},
       [](auto& c) {
         EXPECT_EQ(c[0]->QuestionId, 0);
         ASSERT_NE(UINT64(c[0]->Condition), 0u);
         // For a rule the address is that of the first opcode of its expression, here TRUE, and
         // not that of the RULE opcode around it.
         EXPECT_EQ(reinterpret_cast<const UINT8*>(c[0]->Condition)[0], EFI_IFR_TRUE_OP);
       }},
      {"RefreshIntervalAndDevice",
       "numeric varid = S.U8, prompt = 4, help = 5, minimum = 0, maximum = 9,\n"
       " refresh interval = 3 varstoredevice = 9,\nendnumeric;",
       {11},
       [](auto& c) {
         // The interval is stored in fifths: 3 becomes 3 * 5 = 15 in the bits from bit 8 up.
         EXPECT_EQ((c[0]->Flags & CONTROL_FLAG_REFRESH_MASK) >> 8, 15u);
         EXPECT_EQ(c[0]->DevicePathStringId, 9);
       }},
      {"LongRefreshIntervalSaturates",
       "numeric varid = S.U8, prompt = 4, help = 5, minimum = 0, maximum = 9, refresh interval = 60 endnumeric;", {11},
       [](auto& c) { EXPECT_EQ((c[0]->Flags & CONTROL_FLAG_REFRESH_MASK) >> 8, 255u); }},
      {"RefreshGroupRegistersAnEvent",
       "numeric varid = S.U8, prompt = 4, help = 5, minimum = 0, maximum = 9,\n"
       " refreshguid = {0x11, 0x22, 0x33, {1, 2, 3, 4, 5, 6, 7, 8}},\nendnumeric;",
       {11},
       [](auto& c) {
         // A refresh by GUID sets a flag and adds an entry to gRefreshEvents whose Control leads
         // back to the question, as the id comparison shows.
         EXPECT_EQ(c[0]->Flags & CONTROL_FLAG_REFRESH_ID, CONTROL_FLAG_REFRESH_ID);
         ASSERT_EQ(gRefreshEventCount, 1u);
         EXPECT_EQ(gRefreshEvents[0].Control->QuestionId, c[0]->QuestionId);
       }},
      {"MarkedCheckbox",
       "checkbox varid = S.Flag, prompt = 4, help = 5,\n"
       " guidop guid = {0x7FDE1BF0, 0xD936, 0x4E50, {0xAE, 0xF6, 0x56, 0xA1, 0x6D, 0x46, 0x1C, 0xB6}};\nendcheckbox;",
       {31}, [](auto& c) { EXPECT_EQ(c[0]->Width, 0); }},
  };
}

class ParserOpcodes : public IfrTest, public ::testing::WithParamInterface<OpcodeCase> {};

TEST_P(ParserOpcodes, RecordsOfForm) {
  const OpcodeCase& c = GetParam();
  // The empty second form is there for the goto cases, which need a form 2 in the formset to
  // resolve to a page.
  Bytes pkg = CompileForms(Source("", c.Body, "  form formid = 2, title = STRING_TOKEN(7);\n  endform;\n"));
  ASSERT_FALSE(pkg.empty());
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  const PAGE_RECORD* page = Page(1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Types(page), c.Types);
  auto controls = Controls(page);
  for (const CONTROL_RECORD* r : controls) {
    EXPECT_EQ(UINT64(r->HiiHandle), kHandle);
    EXPECT_EQ(r->PageId, 1);
    EXPECT_EQ(r->Flags & CONTROL_FLAG_PARSED, CONTROL_FLAG_PARSED);
    // A zero opcode address is legal for the records of checks, so the range test leaves them out.
    // Other controls must point into the parsed package, which therefore has to stay in memory as
    // long as the records are used.
    if (r->Opcode != 0) {
      EXPECT_GE(r->Opcode, reinterpret_cast<UINT64>(PackageBase()));
      EXPECT_LT(r->Opcode, reinterpret_cast<UINT64>(PackageBase() + pkg.size()));
    }
  }
  // A wrong count has already failed at the Types comparison. Skipping Check then avoids an index
  // past the end of the vector.
  if (controls.size() == c.Types.size()) c.Check(controls);
}

// The Name field becomes the suffix of the test name, so googletest needs it to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ParserOpcodes, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OpcodeCase>& i) { return std::string(i.param.Name); });

using ParserTest = IfrTest;

TEST_F(ParserTest, PagesTheirIdsParentsTitlesAndRootLinks) {
  // The links run 1 to 3 to 2, against the order of the forms in the source, so a parent taken
  // from the source order would fail the checks below.
  Bytes pkg = CompileForms(Source("", "goto 3, prompt = 4, help = 5;",
                                  "  form formid = 2, title = STRING_TOKEN(7);\n  endform;\n"
                                  "  form formid = 3, title = STRING_TOKEN(8);\n   goto 2, prompt = 4, help = 5;\n"
                                  "  endform;\n"));
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  EXPECT_EQ(Parsed_, 1);
  ASSERT_EQ(PageCount(), 4u) << "root slot and three forms";
  EXPECT_EQ(Page(1)->FormId, 1);
  EXPECT_EQ(Page(1)->ParentPageId, 0);
  EXPECT_EQ(Page(1)->TitleStringId, 1) << "a top-level page of an unlisted formset takes the formset title";
  EXPECT_EQ(Page(1)->Flags, PAGE_FLAG_UNLISTED_TOP | PAGE_FLAG_ADDED_TOP);
  EXPECT_EQ(Page(3)->FormId, 3);
  EXPECT_EQ(Page(3)->ParentPageId, 1) << "form 3 is reached from form 1";
  EXPECT_EQ(Page(3)->TitleStringId, 8);
  EXPECT_EQ(Page(2)->ParentPageId, 3) << "form 2 is reached from form 3";
  // A page's id is its index in the page list. Slot 0 belongs to the root page, so the forms count
  // from 1.
  for (size_t id = 1; id < 4; id++) EXPECT_EQ(Page(id)->PageId, id);
  // The root page holds one link: offset 0, then a goto to the first page.
  ASSERT_NE(Root(), nullptr);
  ASSERT_EQ(Root()->ControlCount, 2u);
  EXPECT_EQ(PageControlOffset(Root(), 0), 0u);
  // A page holds offsets from gControlTable.Base, not addresses, so the base has to be added to
  // reach the record.
  const CONTROL_RECORD* link =
      reinterpret_cast<const CONTROL_RECORD*>(gControlTable.Base + PageControlOffset(Root(), 1));
  EXPECT_EQ(link->Type, 1);
  EXPECT_EQ(link->DestinationPageId, 1);
  EXPECT_EQ(UINT64(link->HiiHandle), kHandle);
  // The formset's "Setup" variable and its store.
  int setup = FindVariable(u"Setup");
  ASSERT_GE(setup, 0);
  // 7 is non-volatile, boot-service and runtime access together (1 + 2 + 4).
  EXPECT_EQ(Variable(setup)->Attributes, 7u);
  int s = FindVariable(u"S");
  ASSERT_GE(s, 0);
  EXPECT_EQ(Variable(s)->Size, 43);
  EXPECT_EQ(Variable(s)->VarStoreId, 1u);
  EXPECT_EQ(UINT64(Variable(s)->HiiHandle), kHandle);
  // A plain buffer store sets none of the variable flags, in contrast to the EFI and name/value
  // stores tested further down.
  EXPECT_EQ(Variable(s)->Flags, 0u);
}

TEST_F(ParserTest, FormParentCyclesAreCut) {
  Bytes pkg = CompileForms(Source("", "subtitle text = 4;",
                                  "  form formid = 2, title = STRING_TOKEN(7);\n   goto 3, prompt = 4, help = 5;\n"
                                  "  endform;\n"
                                  "  form formid = 3, title = STRING_TOKEN(8);\n   goto 2, prompt = 4, help = 5;\n"
                                  "  endform;\n"));
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  ASSERT_EQ(PageCount(), 4u);
  // 2 -> 3 -> 2 never reaches form 1: one of them hangs under the first page.
  EXPECT_TRUE(Page(2)->ParentPageId == 1 || Page(3)->ParentPageId == 1);
  // Parent 0 would make a form top-level. Forms that form 1 never reaches must still hang
  // somewhere below it.
  for (size_t id = 2; id < 4; id++) EXPECT_NE(Page(id)->ParentPageId, 0);
}

TEST_F(ParserTest, EighthRootLinkIsPrecededByTwoZeroOffsets) {
  for (int i = 0; i < 8; i++) {
    Bytes pkg = CompileForms(Source("", "subtitle text = 4;"));
    // The handles differ from round to round while the formset GUID stays the same, so the pages
    // and links add up but the Setup variable is shared.
    ASSERT_EQ(Parse(pkg, kHandle + i), EFI_SUCCESS);
  }
  ASSERT_EQ(gRootPage.LinkCount, 8u);
  // The first seven links take two entries each, a zero offset and the control, which makes 14.
  // The eighth adds two zeros and its control: 14 + 3 = 17, with the zeros at 14 and 15 and the
  // link at 16.
  ASSERT_EQ(Root()->ControlCount, 17u);
  EXPECT_EQ(PageControlOffset(Root(), 14), 0u);
  EXPECT_EQ(PageControlOffset(Root(), 15), 0u);
  const CONTROL_RECORD* eighth =
      reinterpret_cast<const CONTROL_RECORD*>(gControlTable.Base + PageControlOffset(Root(), 16));
  EXPECT_EQ(UINT64(eighth->HiiHandle), kHandle + 7);
  // Each formset has one form, so the eighth parse makes page 8.
  EXPECT_EQ(eighth->DestinationPageId, 8);
  size_t setups = 0;
  for (size_t i = 0; i < VariableCount(); i++) setups += Name(Variable(i)) == u"Setup";
  EXPECT_EQ(setups, 1u) << "one Setup variable for the formset GUID";
}

TEST_F(ParserTest, EfiStoreTakesItsAttributesAndFlag) {
  std::string store = std::string("efivarstore DATA, attribute = NON_VOLATILE | BOOTSERVICE_ACCESS, name = Ev, guid = ") +
                      kFormsetGuidText + ";";
  Bytes pkg = CompileForms(Source(store, "checkbox varid = Ev.Flag, prompt = 4, help = 5, endcheckbox;"));
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  int ev = FindVariable(u"Ev");
  ASSERT_GE(ev, 0);
  EXPECT_EQ(Variable(ev)->Flags, VARIABLE_FLAG_EFI_VARSTORE);
  // The attributes come from the store's own declaration: non-volatile 1 plus boot-service access
  // 2 gives 3, without the runtime bit of the Setup variable.
  EXPECT_EQ(Variable(ev)->Attributes, 3u);
  EXPECT_EQ(Variable(ev)->Size, 43);
  auto c = Controls(Page(1));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0]->VariableIndex, static_cast<UINT32>(ev));
  EXPECT_EQ(Variable(ev)->VarStoreInfo, kFlag) << "an EFI store keeps the question's VarStoreInfo";
}

TEST_F(ParserTest, StoreOfAnEarlierParseIsRebound) {
  // The same unbound store (handle 0, same size) is taken, not duplicated.
  VARIABLE_RECORD v{};
  v.VendorGuid = kFormsetGuid;
  // Four bytes are the letter and its terminator, two UTF-16 units.
  memcpy(v.Name, u"S", 4);
  // The size has to equal that of the store in the source, 43 bytes, for the record to count as
  // the same store.
  v.Size = 43;
  ASSERT_EQ(AppendVariableRecord(&v), EFI_SUCCESS);
  Bytes pkg = CompileForms(Source("", "checkbox varid = S.Flag, prompt = 4, help = 5, endcheckbox;"));
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  // Index 0 is the record appended above: the parse bound it in place and added no second "S".
  EXPECT_EQ(FindVariable(u"S"), 0);
  EXPECT_EQ(UINT64(Variable(0)->HiiHandle), kHandle);
  EXPECT_EQ(Variable(0)->VarStoreId, 1u);
  EXPECT_EQ(Controls(Page(1))[0]->VariableIndex, 0u);
}

TEST_F(ParserTest, FormsetClassRecordsTakeClassAndSubclass) {
  // Class (extension opcode 3) and subclass (4) under the engine's GUID opcode.
  std::string ext = "0x22, 0xA4, 0x01, 0x49, 0x34, 0x60, 0x17, 0x46, 0x92, 0xC5, 0x0A, 0xB8, 0x06, 0x1F, 0x11, 0xD1";
  // 0x5F is the GUID opcode. Behind the GUID come the extension opcode and a little-endian 16-bit
  // value: 05 00 gives class 5, and 02 01 gives subclass 0x102.
  std::string extra = "opcode 0x5F {" + ext + ", 3, 0x05, 0x00};\nopcode 0x5F {" + ext + ", 4, 0x02, 0x01};";
  Bytes pkg = CompileForms(Source(extra, "subtitle text = 4;"));
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  // The two opcodes describe one formset, so they must end up in a single record and not in one
  // each.
  ASSERT_EQ(SetupTableListCount(gClassList), 1u);
  FORMSET_CLASS_RECORD r;
  // The list holds byte offsets into gClassBlock, and the record is copied out into a local
  // variable before its fields are read.
  memcpy(&r, gClassBlock.Base + ListEntry(gClassList, 0), sizeof r);
  EXPECT_EQ(memcmp(&r.FormsetGuid, &kFormsetGuid, 16), 0);
  EXPECT_EQ(r.Class, 5);
  EXPECT_EQ(r.Subclass, 0x102);
  // The page refers to its class record by index; 0 is the record just checked.
  EXPECT_EQ(Page(1)->FormsetClassIndex, 0);
}

TEST_F(ParserTest, ModalFormSetsThePageFlag) {
  Bytes pkg = CompileForms(Source("", "modal;\nsubtitle text = 4;"));
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  EXPECT_EQ(Page(1)->Flags & PAGE_FLAG_MODAL, PAGE_FLAG_MODAL);
  // MODAL sets the page flag and still takes a type-0 record, as LOCKED does, so it counts when
  // controls are indexed.
  EXPECT_EQ(Types(Page(1)), (std::vector<uint16_t>{0, 8}));
}

TEST_F(ParserTest, FormLevelConditionCoversItsForms) {
  // The condition opens outside form 1 and its endif stands before form 2, so the control of form
  // 1 inherits a condition that is not written inside its form.
  Bytes pkg = CompileForms(Source("suppressif TRUE;", "subtitle text = 4;",
                                  "endif;\n  form formid = 2, title = STRING_TOKEN(7);\n subtitle text = 5;\n endform;\n"));
  ASSERT_EQ(Parse(pkg), EFI_SUCCESS);
  auto first = Controls(Page(1));
  auto second = Controls(Page(2));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_NE(UINT64(first[0]->Condition), 0u);
  EXPECT_EQ(reinterpret_cast<const UINT8*>(first[0]->Condition)[0], EFI_IFR_SUPPRESS_IF_OP);
  EXPECT_EQ(UINT64(second[0]->Condition), 0u) << "the form-level condition ended before form 2";
}

TEST_F(ParserTest, NameValueNamesBecomeVariables) {
  // The variable names are strings of the package list, so this test needs real string packages
  // and not just string ids.
  std::string uni = "#langdef en-US \"English\"\n#string STR_A #language en-US \"A\"\n#string STR_B #language en-US \"B\"\n";
  std::string vfr = Source("namevaluevarstore Nv, varid = 5, name = STRING_TOKEN(STR_A), name = STRING_TOKEN(STR_B), "
                           "guid = " + std::string(kFormsetGuidText) + ";",
                           "numeric varid = Nv[0], prompt = 4, help = 5, flags = NUMERIC_SIZE_2, minimum = 0, maximum = 3, endnumeric;\n"
                           "numeric varid = Nv[1], prompt = 4, help = 5, minimum = 0, maximum = 3, endnumeric;");
  vfrc::VfrCompiler c;
  ASSERT_TRUE(c.Compile({vfrc::SourceText{"t.vfr", vfr}}, {vfrc::SourceText{"t.uni", uni}})) << c.Error();
  Bytes list = c.PackageList(kFormsetGuid);
  // The language must be set before the cache is refreshed, so that the names are looked up in
  // en-US, the language in which STR_A and STR_B are defined.
  SetVar(u"PlatformLang", formstest::kGlobalGuid, Bytes{'e', 'n', '-', 'U', 'S', 0});
  RefreshPlatformLangCache();
  ASSERT_EQ(HiiLocateProtocols(), EFI_SUCCESS);
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  ASSERT_EQ(Platform_->bs()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&db), EFI_SUCCESS);
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(db->NewPackageList(db, (EFI_HII_PACKAGE_LIST_HEADER*)list.data(), nullptr, &handle), EFI_SUCCESS);
  // The handle from NewPackageList is passed instead of the made-up kHandle, because the parser
  // has to reach the strings of this package list to turn name ids into "A" and "B".
  ASSERT_EQ(Parse(c.FormsPackage(0), reinterpret_cast<UINT64>(handle)), EFI_SUCCESS);
  int a = FindVariable(u"A"), b = FindVariable(u"B");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(Variable(a)->Flags, VARIABLE_FLAG_NAME_VALUE);
  // A name/value store declares no sizes. The size comes from the question that uses the name: two
  // bytes for NUMERIC_SIZE_2 and one for the numeric without a size flag.
  EXPECT_EQ(Variable(a)->Size, 2);
  EXPECT_EQ(Variable(b)->Size, 1);
  auto q = Controls(Page(1));
  ASSERT_EQ(q.size(), 2u);
  // Nv[0] and Nv[1] share one store, yet each question is bound to the variable of its own name.
  EXPECT_EQ(q[0]->VariableIndex, static_cast<UINT32>(a));
  EXPECT_EQ(q[1]->VariableIndex, static_cast<UINT32>(b));
}

}  // namespace
}  // namespace ifrtest
