// Tests of question and rule references: EQ_ID_VAL, EQ_ID_ID,
// EQ_ID_VAL_LIST, QUESTION_REF1 to 3 and THIS with supplied values and with
// values read from in-memory page, control and variable tables, the check
// records, QuestionStoreById, the page and variable lookups, RULE_REF with
// its own stack and depth guard, and the form-map evaluator.
#include "engine/forms/ifr_expression_question.h"

#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/testing/ifr_expression_test_support.h"

namespace {

using namespace ifrtest;

using IfrSuppliedRefsTest = IfrExpressionTest;

Bytes EqIdId(uint16_t a, uint16_t b) { return Op(EFI_IFR_EQ_ID_ID_OP, Cat({Le16(a), Le16(b)})); }
// The count is taken from values, so the list built here fits its opcode: count at byte 4, entries
// from byte 6.
Bytes EqIdList(uint16_t q, const std::vector<uint16_t>& values) {
  Bytes f = Cat({Le16(q), Le16(uint16_t(values.size()))});
  for (uint16_t v : values) f = Cat({f, Le16(v)});
  return Op(EFI_IFR_EQ_ID_VAL_LIST_OP, f);
}

// Runs the reference opcodes on values from the supplied source alone. No page tables are bound,
// so a question that is not supplied ends in EFI_NOT_FOUND.
TEST_F(IfrSuppliedRefsTest, EqIdFormsAndQuestionReferences) {
  Supply(1, IFR_TYPE_UINT8, 7);
  Supply(2, IFR_TYPE_UINT16, 7);
  // Wider than 16 bits on purpose: a list entry of 5 has to match its low half, while
  // QUESTION_REF2 has to return all of 0x10005.
  Supply(3, IFR_TYPE_UINT32, 0x10005);
  Supply(4, IFR_TYPE_BOOLEAN, 1);
  Supply(0x50, IFR_TYPE_UINT16, 0x1234);  // the context's own question
  IFR_VALUE S;
  IfrSetString(&S, kAbc);
  // The key holds the page id above the question id, here question 5 of page 1. The row that
  // compares questions 1 and 5 thus sets a number against a string.
  Supplied()[(1u << 16) | 5] = S;
  // A row gives name, expression, status, type and number; failing rows leave out the last two.
  // The operand 0x10001 must fail and not be cut down to question 1, which is supplied and would
  // give 7. A string operand and an empty stack fail with different statuses, since only the first
  // takes the status handed to the pop.
  const Row Rows[] = {
      {"eq id val", EqIdVal(1, 7), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"eq id val differs", EqIdVal(1, 8), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"without page tables an unknown question fails", EqIdVal(99, 0), EFI_NOT_FOUND},
      {"eq id id", EqIdId(1, 2), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"eq id id differs", EqIdId(1, 3), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"eq id id string against number", EqIdId(1, 5), EFI_INVALID_PARAMETER},
      {"list hit", EqIdList(1, {3, 7, 9}), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"list miss", EqIdList(1, {3, 9}), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"empty list", EqIdList(1, {}), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"list takes the low 16 bits", EqIdList(3, {5}), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"question ref 1 keeps the type", QRef(2), EFI_SUCCESS, IFR_TYPE_UINT16, 7},
      {"question ref 1 boolean", QRef(4), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"this", Op(EFI_IFR_THIS_OP), EFI_SUCCESS, IFR_TYPE_UINT16, 0x1234},
      {"question ref 2", Cat({U8(3), Op(EFI_IFR_QUESTION_REF2_OP)}), EFI_SUCCESS, IFR_TYPE_UINT32, 0x10005},
      {"question ref 2 past 0xFFFF", Cat({U32(0x10001), Op(EFI_IFR_QUESTION_REF2_OP)}), EFI_NOT_FOUND},
      {"question ref 2 of a string", Cat({Str(kAbc), Op(EFI_IFR_QUESTION_REF2_OP)}), EFI_NOT_FOUND},
      {"question ref 2 of nothing", Op(EFI_IFR_QUESTION_REF2_OP), EFI_ACCESS_DENIED},
      {"question ref 3 short form", Cat({U8(2), Op(EFI_IFR_QUESTION_REF3_OP)}), EFI_SUCCESS, IFR_TYPE_UINT16, 7},
      {"question ref 3 without device path", Cat({U8(2), Op(EFI_IFR_QUESTION_REF3_OP, Le16(0))}), EFI_SUCCESS,
       IFR_TYPE_UINT16, 7},
      {"compare a referenced value", Bin(EFI_IFR_GREATER_THAN_OP, QRef(1), U8(6)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrSuppliedRefsTest, AFailingSourceFailsTheEvaluation) {
  // EFI_DEVICE_ERROR is not EFI_NOT_FOUND, so the read stops at the source and does not go on to
  // the page search.
  gIfrQuestionValueSource = [](UINT16, UINT16, IFR_VALUE*) -> EFI_STATUS { return EFI_DEVICE_ERROR; };
  Outcome o = Eval(Wrap(EFI_IFR_SUPPRESS_IF_OP, EqIdVal(1, 0)));
  EXPECT_EQ(o.Status, EFI_DEVICE_ERROR);
  // A failed evaluation must not leave something that reads as a boolean result.
  EXPECT_EQ(o.Value.Type, IFR_TYPE_OTHER);
}

// In-memory tables: pages with their controls, variables with their
// current values, formset classes, and a formset whose forms package holds
// rules and checks.
class IfrTableRefsTest : public IfrExpressionTest {
 protected:
  // Describes one page for Bind; its place in the vector becomes its page id. Class is a
  // zero-based index into the class list, and Parent 0 marks a top-level page.
  struct PageSpec {
    UINT64 Handle;
    UINT16 Class;
    UINT16 Parent;
    std::vector<CONTROL_RECORD> Controls;
  };

  void TearDown() override {
    // Stores made by a test may leave the flag set, and it is global, so it is cleared before the
    // next test.
    gValuesChanged = FALSE;
    IfrExpressionTest::TearDown();
  }

  // With the two header bytes in front, the question id lies at byte 6, the varstore id at 8, the
  // offset at 10 and the flags at 12; rest starts at byte 13. The varstore id is 1 throughout, as
  // the records choose their variable by VariableIndex.
  static Bytes QuestionOp(uint8_t code, uint16_t q, uint16_t offset, const Bytes& rest) {
    // Prompt, help, question id, varstore id, offset, flags.
    return Op(code, Cat({Le16(1), Le16(2), Le16(q), Le16(1), Le16(offset), Bytes{0}, rest}));
  }
  // Control records store the opcode's raw address. Each opcode therefore has a heap object of its
  // own, which stays in place when the Opcodes vector grows.
  const UINT8* Keep(const Bytes& op) {
    Opcodes.push_back(std::make_unique<Bytes>(op));
    return Opcodes.back()->data();
  }
  // A null op or cond becomes address 0, meaning the record has none: questions here pass no
  // condition, checks and rules pass no opcode.
  static CONTROL_RECORD Control(ControlType type, uint16_t q, uint32_t var, const UINT8* op, const UINT8* cond) {
    CONTROL_RECORD c = {};
    // Stands for the handle of the page; Bind replaces it once the page is known.
    c.HiiHandle = 1;
    c.Type = static_cast<UINT16>(type);
    c.QuestionId = q;
    c.VariableIndex = var;
    c.Opcode = reinterpret_cast<UINTN>(op);
    c.Condition = reinterpret_cast<UINTN>(cond);
    return c;
  }

  // Serializes the pages, controls, variables and formset classes into byte vectors and points the
  // engine's globals at them. Records refer to each other by offset, since the vectors move while
  // they grow. images[i] supplies both the size of variable i and its current bytes.
  void Bind(std::vector<PageSpec> pages, const std::vector<Bytes>& images) {
    ControlBlob.clear();
    std::vector<std::vector<uint32_t>> offsets(pages.size());
    for (size_t p = 0; p < pages.size(); p++) {
      for (CONTROL_RECORD& c : pages[p].Controls) {
        if (c.HiiHandle == 1) c.HiiHandle = pages[p].Handle;
        c.PageId = uint16_t(p);
        // Taken before the insert, so it is the offset at which this record will start.
        offsets[p].push_back(uint32_t(ControlBlob.size()));
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
        ControlBlob.insert(ControlBlob.end(), b, b + sizeof c);
      }
    }
    // The list is a count, one 32-bit offset per page, then the records. With four pages the first
    // record starts at 4 + 4 * 4 = 20.
    PageBlob.assign(4 + 4 * pages.size(), 0);
    Put32(PageBlob, 0, uint32_t(pages.size()));
    for (size_t p = 0; p < pages.size(); p++) {
      Put32(PageBlob, 4 + 4 * p, uint32_t(PageBlob.size()));
      // A page record has 32 fixed bytes followed by one 32-bit offset per control, so a page with
      // four controls takes 48 bytes.
      Bytes rec(32 + 4 * offsets[p].size(), 0);
      PAGE_RECORD* r = reinterpret_cast<PAGE_RECORD*>(rec.data());
      r->HiiHandle = pages[p].Handle;
      r->FormsetClassIndex = pages[p].Class;
      r->PageId = uint16_t(p);
      r->ParentPageId = pages[p].Parent;
      r->ControlCount = uint32_t(offsets[p].size());
      for (size_t i = 0; i < offsets[p].size(); i++) Put32(rec, 32 + 4 * i, offsets[p][i]);
      PageBlob.insert(PageBlob.end(), rec.begin(), rec.end());
    }
    // Published only after the last insert, because an insert may move the buffer. The blob and
    // the table are the same address: page offsets count from the start of the list.
    gSetupPageBlob = PageBlob.data();
    gSetupPageTable = reinterpret_cast<SETUP_DATA_LIST*>(PageBlob.data());
    gSetupControlBlob = ControlBlob.data();

    VariableTable.assign(4 + 4 * images.size(), 0);
    Put32(VariableTable, 0, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); i++) {
      Put32(VariableTable, 4 + 4 * i, uint32_t(VariableTable.size()));
      VARIABLE_RECORD v = {};
      // Variable i gets varstore id 0x100 + i, so 0x103 names variable 3 in the lookup and
      // form-map tests.
      v.VarStoreId = uint32_t(0x100 + i);
      v.HiiHandle = reinterpret_cast<UINTN>(Handle);
      v.Size = uint16_t(images[i].size());
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
      VariableTable.insert(VariableTable.end(), b, b + sizeof v);
    }
    gSetupVariableTable = reinterpret_cast<SETUP_DATA_LIST*>(VariableTable.data());
    gCurrentValues = static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed(images.size() * sizeof(VARIABLE_CACHE_ENTRY)));
    ASSERT_NE(gCurrentValues, nullptr);
    gCurrentValueCount = images.size();
    for (size_t i = 0; i < images.size(); i++) {
      // The entry holds its own copy of the bytes; a test that stores a value has to look at
      // gCurrentValues and not at images.
      gCurrentValues[i].Image = PoolAlloc(images[i].size());
      memcpy(gCurrentValues[i].Image, images[i].data(), images[i].size());
      gCurrentValues[i].Size = images[i].size();
    }

    // Exactly three classes, ClassGuid(0) to ClassGuid(2); a GUID made from a higher index is
    // therefore unknown.
    ClassList.assign(4 + 4 * 3, 0);
    Put32(ClassList, 0, 3);
    for (uint32_t i = 0; i < 3; i++) {
      Put32(ClassList, 4 + 4 * i, uint32_t(ClassList.size()));
      FORMSET_CLASS_RECORD c = {};
      c.FormsetGuid = ClassGuid(i);
      const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
      ClassList.insert(ClassList.end(), b, b + sizeof c);
    }
    gFormsetClassList = reinterpret_cast<SETUP_DATA_LIST*>(ClassList.data());
  }
  // The index goes into both the first field and the last byte, so changing just one of them gives
  // a GUID that no class has.
  static EFI_GUID ClassGuid(uint32_t i) {
    return {0x1D2C3B4A + i, 0x5E6F, 0x4701, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, uint8_t(i)}};
  }
  // Copies instead of storing through a pointer, as the position in a byte vector need not be
  // aligned.
  static void Put32(Bytes& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }

  // A forms package (header first) published as the only formset.
  const UINT8* Package(const Bytes& body) {
    // The package header is four bytes: a 24-bit length, then the type. The length counts the
    // header too, so it is filled in once the body has been joined on. The third byte stays 0,
    // which limits a test package to 0xFFFF bytes.
    Forms = Cat({Bytes{0, 0, 0, EFI_HII_PACKAGE_FORMS}, body});
    Forms[0] = uint8_t(Forms.size());
    Forms[1] = uint8_t(Forms.size() >> 8);
    Formset = {};
    Formset.FormsPackage = Forms.data();
    Formset.HiiHandle = reinterpret_cast<UINTN>(Handle);
    gFormsets = &Formset;
    gFormsetCount = 1;
    // Points into Forms, so addresses derived from it hold only until Package is called again.
    return Forms.data() + 4;
  }

  // The standard tables of these tests: page 1 and 2 share the test's
  // handle, page 3 belongs to another package list.
  // Extra controls go to page 1 at position At (the end by default).
  void BindStandard(const std::vector<CONTROL_RECORD>& extra = {}, size_t At = 4) {
    const UINT64 H = reinterpret_cast<UINTN>(Handle);
    OneOf = Keep(QuestionOp(EFI_IFR_ONE_OF_OP, 10, 1, {0x00, 0, 9, 1}));
    // Values the questions read from the images bound below: 10 takes byte 1 of variable 2, which
    // is 7; 11 takes byte 3, which is 1; 12 takes two bytes of variable 3, 0x34 0x12, giving
    // 0x1234; 13 takes the text "hi" from byte 2 on.
    std::vector<CONTROL_RECORD> Page1 = {
        Control(ControlType::OneOf, 10, 2, OneOf, nullptr),
        Control(ControlType::CheckBox, 11, 2, Keep(QuestionOp(EFI_IFR_CHECKBOX_OP, 11, 3, {0})), nullptr),
        Control(ControlType::Numeric, 12, 3,
                Keep(QuestionOp(EFI_IFR_NUMERIC_OP, 12, 0, Cat({Bytes{0x01}, Le16(0), Le16(0xFFFF), Le16(1)}))),
                nullptr),
        Control(ControlType::String, 13, 3, Keep(QuestionOp(EFI_IFR_STRING_OP, 13, 2, {0, 4, 0})), nullptr),
    };
    // Position matters for check records, which have to follow their question. At can be 4 at
    // most, the number of controls above.
    Page1.insert(Page1.begin() + At, extra.begin(), extra.end());
    // Page 0 has no handle. Page 2 is a child of page 1, and its question 20 reads byte 10 of
    // variable 3, which is 9. On page 3, question 30 reads byte 0 of variable 2, which is 0x42.
    Bind({{0, 0, 0, {}},
          {H, 1, 0, Page1},
          {H, 1, 1, {Control(ControlType::OneOf, 20, 3, Keep(QuestionOp(EFI_IFR_ONE_OF_OP, 20, 10, {0, 0, 9, 1})),
                             nullptr)}},
          {0x777, 2, 0, {Control(ControlType::OneOf, 30, 2, Keep(QuestionOp(EFI_IFR_ONE_OF_OP, 30, 0, {0, 0, 9, 1})),
                                 nullptr)}}},
         {Bytes(4, 0), Bytes(4, 0), Bytes{0x42, 7, 0, 1}, Bytes{0x34, 0x12, 'h', 0, 'i', 0, 0, 0, 0, 0, 9, 0}});
  }

  // Sets the value to a known type first, so the returned copy is defined even where the read is
  // expected to fail.
  IFR_VALUE Read(uint16_t q, uint16_t page, EFI_STATUS expected = EFI_SUCCESS) {
    IFR_VALUE v;
    IfrSetEmpty(&v, IFR_TYPE_UNDEFINED);
    EXPECT_EQ(QuestionValueById(q, page, &v), expected);
    return v;
  }

  std::vector<std::unique_ptr<Bytes>> Opcodes;
  const UINT8* OneOf = nullptr;
  // The globals and the control records point into these buffers, so they are members and last as
  // long as the test.
  Bytes PageBlob, ControlBlob, VariableTable, ClassList, Forms;
  FORMSET_RECORD Formset = {};
};

// Reads each kind of question directly, then repeats the lookup through whole expressions. The
// type has to follow from the opcode and the bytes from the variable the record names.
TEST_F(IfrTableRefsTest, QuestionValuesComeFromTheVariablesTypedByTheirOpcodes) {
  BindStandard();
  IFR_VALUE v = Read(10, 1);
  EXPECT_EQ(v.Type, IFR_TYPE_UINT8);
  EXPECT_EQ(IfrValueNumber(&v), 7u);
  v = Read(11, 1);
  EXPECT_EQ(v.Type, IFR_TYPE_BOOLEAN);
  EXPECT_EQ(IfrValueNumber(&v), 1u);
  // The size flag in the numeric's opcode makes it two bytes wide, read low byte first.
  v = Read(12, 1);
  EXPECT_EQ(v.Type, IFR_TYPE_UINT16);
  EXPECT_EQ(IfrValueNumber(&v), 0x1234u);
  IfrScratchBegin();
  v = Read(13, 1);
  ASSERT_EQ(v.Type, IFR_TYPE_STRING);
  EXPECT_EQ(Narrow(Text(IfrValueStringId(&v))), "hi");
  v = Read(20, 1);
  EXPECT_EQ(v.Type, IFR_TYPE_UINT8) << "found on another page of the same handle";
  EXPECT_EQ(IfrValueNumber(&v), 9u);
  // Question 30 exists, but only under handle 0x777. Seen from page 1 it counts as found nowhere,
  // which is a successful read of 0 and not an error.
  v = Read(30, 1);
  EXPECT_EQ(v.Type, IFR_TYPE_UINT64) << "a page of another handle is not searched";
  EXPECT_EQ(IfrValueNumber(&v), 0u);
  Read(10, 0, EFI_NOT_FOUND);   // the root page has no handle
  Read(10, 99, EFI_NOT_FOUND);  // no such page
  // Through an expression on page 1.
  Outcome o = Eval(Wrap(EFI_IFR_SUPPRESS_IF_OP, EqIdVal(10, 7)));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_TRUE(IfrValueBoolean(&o.Value));
  // Both questions are UINT8 but lie on different pages and hold 7 and 9, so the comparison
  // succeeds with FALSE.
  o = Eval(Wrap(EFI_IFR_GRAY_OUT_IF_OP, EqIdId(10, 20)));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_FALSE(IfrValueBoolean(&o.Value));
}

TEST_F(IfrTableRefsTest, ShortQuestionOpcodesAreRefused) {
  // Eight bytes in all, while the offset field would end at byte 12. The record still matches
  // question 10 by its own QuestionId, so the lookup succeeds and the opcode is what fails.
  const UINT8* Short = Keep(Op(EFI_IFR_ONE_OF_OP, {1, 2, 3, 4, 5, 6}));
  const UINT64 H = reinterpret_cast<UINTN>(Handle);
  Bind({{0, 0, 0, {}}, {H, 1, 0, {Control(ControlType::OneOf, 10, 2, Short, nullptr)}}}, {Bytes(4, 0), Bytes(4, 0), Bytes(4, 0)});
  Read(10, 1, EFI_VOLUME_CORRUPTED);
  // EQ_ID_VAL has to hand on the status of the failed read instead of giving FALSE.
  Outcome o = Eval(Wrap(EFI_IFR_SUPPRESS_IF_OP, EqIdVal(10, 0)));
  EXPECT_EQ(o.Status, EFI_VOLUME_CORRUPTED);
}

TEST_F(IfrTableRefsTest, StoreAndLookups) {
  BindStandard();
  IFR_VALUE v;
  IfrSetNumber(&v, IFR_TYPE_UINT8, 0x55);
  // Question 10 is one byte wide at offset 1 of variable 2, so byte 1 changes from 7 to 0x55 and
  // byte 2 must keep its 0.
  ASSERT_EQ(QuestionStoreById(10, 1, &v), EFI_SUCCESS);
  EXPECT_EQ(static_cast<UINT8*>(gCurrentValues[2].Image)[1], 0x55);
  EXPECT_EQ(static_cast<UINT8*>(gCurrentValues[2].Image)[2], 0) << "only the question's width is written";
  EXPECT_EQ(QuestionStoreById(99, 1, &v), EFI_NOT_FOUND);
  EXPECT_EQ(QuestionStoreById(10, 0, &v), EFI_NOT_FOUND);

  UINTN Index = 0;
  ASSERT_EQ(FindVariableForVarstore(0x103, reinterpret_cast<UINTN>(Handle), &Index), EFI_SUCCESS);
  EXPECT_EQ(Index, 3u);
  // The varstore id alone is not enough: the variable records belong to the test's handle, so
  // 0x103 under 0x777 is not found.
  EXPECT_EQ(FindVariableForVarstore(0x103, 0x777, &Index), EFI_NOT_FOUND);
  EXPECT_EQ(FindVariableForVarstore(0x109, reinterpret_cast<UINTN>(Handle), &Index), EFI_NOT_FOUND);

  UINT16 Page = 0;
  EFI_GUID G = ClassGuid(2);
  ASSERT_EQ(FindPageByFormsetGuid(&G, &Page), EFI_SUCCESS);
  EXPECT_EQ(Page, 3);
  G = ClassGuid(1);
  ASSERT_EQ(FindPageByFormsetGuid(&G, &Page), EFI_SUCCESS);
  EXPECT_EQ(Page, 1) << "the first page of the formset";
  // The first field now equals that of ClassGuid(0), but the last byte is still 1, so the GUID
  // matches neither class.
  G.Data1 ^= 1;
  EXPECT_EQ(FindPageByFormsetGuid(&G, &Page), EFI_INVALID_PARAMETER);
}

TEST_F(IfrTableRefsTest, QuestionRef3SelectsThePage) {
  BindStandard();
  // Builds the two longer forms: four bytes with a null GUID, twenty with one. The question id is
  // pushed first, because QUESTION_REF3 pops it.
  auto Ref3 = [](uint16_t q, uint16_t path, const EFI_GUID* g) {
    Bytes f = Le16(path);
    if (g != nullptr) {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(g);
      f.insert(f.end(), b, b + sizeof *g);
    }
    return Cat({U8(uint8_t(q)), Op(EFI_IFR_QUESTION_REF3_OP, f)});
  };
  // The class of page 3. Question 30 read from the context's page would give 0 of type UINT64, so
  // getting 0x42 proves that the page was switched.
  EFI_GUID Other = ClassGuid(2);
  EFI_GUID Zero = {};
  // Index 9 is beyond the three bound classes, so the reference fails and does not fall back to
  // the context's page, where question 10 would have answered.
  EFI_GUID Unknown = ClassGuid(9);
  const Row Rows[] = {
      {"the formset's page", Ref3(30, 0, &Other), EFI_SUCCESS, IFR_TYPE_UINT8, 0x42},
      {"a zero GUID keeps the context's page", Ref3(10, 0, &Zero), EFI_SUCCESS, IFR_TYPE_UINT8, 7},
      {"an unknown formset", Ref3(10, 0, &Unknown), EFI_INVALID_PARAMETER},
      {"a device path no driver has", Ref3(10, kAbc, nullptr), EFI_SUCCESS, IFR_TYPE_UINT8, 7},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrTableRefsTest, CheckRecordsAndTheCurrentCheck) {
  // Two INCONSISTENT_IF checks of question 10, one using THIS.
  const UINT8* Body = Package(Cat({Wrap(EFI_IFR_INCONSISTENT_IF_OP, Cat({Op(EFI_IFR_THIS_OP), U8(7),
                                                                         Op(EFI_IFR_EQUAL_OP)})),
                                   Wrap(EFI_IFR_INCONSISTENT_IF_OP, EqIdVal(10, 7))}));
  const UINT8* WithThis = Body;
  // The second check starts where the first one ends, so the first is built again just for its
  // size.
  const UINT8* WithoutThis = Body + Wrap(EFI_IFR_INCONSISTENT_IF_OP, Cat({Op(EFI_IFR_THIS_OP), U8(7),
                                                                         Op(EFI_IFR_EQUAL_OP)})).size();
  // The checks follow their question, as the parser places them.
  BindStandard({Control(ControlType::InconsistentIf, 10, 0, nullptr, WithThis),
                Control(ControlType::InconsistentIf, 10, 0, nullptr, WithoutThis)},
               1);
  // Control 0 is question 10 itself; the two checks were inserted at position 1 and are controls 1
  // and 2.
  CONTROL_RECORD* Check = nullptr;
  ASSERT_EQ(GetPageControl(1, 1, &Check), EFI_SUCCESS);
  IFR_VALUE Result;
  UINTN Length = 0;
  // While this check runs, a read of question 10 matches the check's record, and THIS leads from
  // there to the owning question. Its value 7 equals the constant 7, so the result is TRUE.
  ASSERT_EQ(IfrEvaluateExpression(Check, &Result, &Length), EFI_SUCCESS);
  EXPECT_EQ(Result.Type, IFR_TYPE_BOOLEAN);
  EXPECT_TRUE(IfrValueBoolean(&Result)) << "THIS is the value of the question that owns the check";
  // The length covers the whole check with its opening opcode and END, which is the distance to
  // the next check.
  EXPECT_EQ(Length, static_cast<UINTN>(WithoutThis - WithThis));
  ASSERT_EQ(GetPageControl(1, 2, &Check), EFI_SUCCESS);
  // This check names question 10 by id. The read matches the check's own record, whose expression
  // has no THIS, and so it is refused.
  EXPECT_EQ(IfrEvaluateExpression(Check, &Result, &Length), EFI_UNSUPPORTED);
  EXPECT_EQ(Result.Type, IFR_TYPE_OTHER);
  // Outside a check the question itself answers.
  Outcome o = Eval(Wrap(EFI_IFR_SUPPRESS_IF_OP, EqIdVal(10, 7)));
  // The same expression that failed inside the check: with no check being evaluated, the check
  // records are passed over and the question gives 7.
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_TRUE(IfrValueBoolean(&o.Value));
}

TEST_F(IfrTableRefsTest, RulesRunOnTheirOwnStackWithADepthGuard) {
  // RULE opens a scope that END closes; with its one id byte the opcode is three bytes long.
  auto Rule = [](uint8_t id, const Bytes& expr) { return Cat({Op(EFI_IFR_RULE_OP, {id}, true), expr, End()}); };
  Bytes R1 = Rule(1, U8(3));
  Bytes R2 = Rule(2, Op(EFI_IFR_RULE_REF_OP, {2}));
  Bytes R3 = Rule(3, Cat({U8(1), U8(2)}));
  // Rule 4 calls rule 1 and multiplies its 3 by 10, which gives the 30 expected below.
  Bytes R4 = Rule(4, Bin(EFI_IFR_MULTIPLY_OP, Op(EFI_IFR_RULE_REF_OP, {1}), U8(10)));
  // ADD with nothing to add. If rules shared the caller's stack, it would find the 1 and 2 pushed
  // before the reference and give 3.
  Bytes R5 = Rule(5, Op(EFI_IFR_ADD_OP));
  // The package is built before the records, which store addresses inside it.
  const UINT8* Body = Package(Cat({R1, R2, R3, R4, R5}));
  std::vector<CONTROL_RECORD> Rules;
  const UINT8* At = Body;
  uint16_t Id = 1;
  for (const Bytes* R : {&R1, &R2, &R3, &R4, &R5}) {
    // Id counts along with the rules, so record and RULE opcode carry the same id.
    Rules.push_back(Control(ControlType::Rule, Id++, 0, nullptr, At + 3));  // the first opcode after RULE
    At += R->size();
  }
  BindStandard(Rules);
  auto Ref = [](uint8_t id) { return Op(EFI_IFR_RULE_REF_OP, {id}); };
  // In the first row 5 waits on the outer stack while rule 1 runs on its own; its 3 is then pushed
  // and the sum is 8. Rule 2 nests until the depth limit stops it.
  const Row Rows[] = {
      {"the outer operands stay", Cat({U8(5), Ref(1), Op(EFI_IFR_ADD_OP)}), EFI_SUCCESS, IFR_TYPE_UINT64, 8},
      {"a rule of a rule", Ref(4), EFI_SUCCESS, IFR_TYPE_UINT64, 30},
      {"a rule that refers to itself", Ref(2), EFI_ABORTED},
      {"a rule that leaves two values", Ref(3), EFI_INVALID_PARAMETER},
      {"a rule cannot take the caller's operands", Cat({U8(1), U8(2), Ref(5)}), EFI_ACCESS_DENIED},
      {"no such rule", Ref(9), EFI_NOT_FOUND},
  };
  IFR_RUN_ROWS(Rows);
  // A rule id that names a question does not count as a rule.
  Outcome o = Eval(Value(Ref(10)));
  EXPECT_EQ(o.Status, EFI_NOT_FOUND);
  // Failed evaluations must clean up as well: nothing may stay on the shared operand stack.
  EXPECT_EQ(IfrStackDepth(&gIfrOperandStack), 0u);
}

// Covers the form-map evaluator, which treats several opcodes differently from the ordinary one:
// comparisons give UINT8, and some opcodes are passed over without touching the stack.
TEST_F(IfrTableRefsTest, FormMapExpressions) {
  BindStandard();
  // Only question 0x50, the context's own, is supplied, for the THIS row. GET and SET address the
  // bound variables by varstore id instead.
  Supply(0x50, IFR_TYPE_UINT16, 0x77);
  // The trailing underscore keeps the name apart from the fixture's Read.
  auto Read_ = [](const Bytes& expr) { return Cat({Op(EFI_IFR_READ_OP, {}, true), expr, End()}); };
  auto Map = [](const Bytes& pairs) { return Cat({Op(EFI_IFR_MAP_OP, {}, true), pairs, End()}); };
  auto Get = [](uint16_t store, uint16_t offset, uint8_t type) {
    return Op(EFI_IFR_GET_OP, Cat({Le16(store), Le16(offset), Bytes{type}}));
  };
  auto Set = [](uint16_t store, uint16_t offset, uint8_t type) {
    return Op(EFI_IFR_SET_OP, Cat({Le16(store), Le16(offset), Bytes{type}}));
  };
  // Type and Number are given for failing cases too, since the loop checks the result whatever the
  // status was.
  struct M {
    const char* Name;
    Bytes Expr;
    EFI_STATUS Status;
    uint8_t Type;
    uint64_t Number;
  };
  // FALSE pushes nothing, so in that row CONDITIONAL finds two operands where it needs three and
  // fails. With 4, 1, 2 on the stack the condition 4 is nonzero and selects 1; with 0, 1, 2 it
  // selects 2. MAP compares the value below it with the first of each pair: 2 skips the pair (1,
  // 100) and gives 200, while a value without a pair gives UNDEFINED and still succeeds.
  const M Cases[] = {
      {"5 add 3", Read_(Bin(EFI_IFR_ADD_OP, U8(5), U8(3))), EFI_SUCCESS, IFR_TYPE_UINT64, 8},
      {"a single constant", U16(9), EFI_SUCCESS, IFR_TYPE_UINT16, 9},
      {"false is passed over", Read_(Cat({False(), U8(1), U8(2), Op(EFI_IFR_CONDITIONAL_OP)})), EFI_ACCESS_DENIED,
       IFR_TYPE_UNDEFINED, 0},
      {"conditional nonzero gives the middle", Read_(Cat({U8(4), U8(1), U8(2), Op(EFI_IFR_CONDITIONAL_OP)})),
       EFI_SUCCESS, IFR_TYPE_UINT8, 1},
      {"conditional zero gives the top", Read_(Cat({U8(0), U8(1), U8(2), Op(EFI_IFR_CONDITIONAL_OP)})), EFI_SUCCESS,
       IFR_TYPE_UINT8, 2},
      {"comparison gives UINT8", Read_(Bin(EFI_IFR_LESS_THAN_OP, U8(1), U8(2))), EFI_SUCCESS, IFR_TYPE_UINT8, 1},
      {"modulo gives 0", Read_(Bin(EFI_IFR_MODULO_OP, U8(7), U8(3))), EFI_SUCCESS, IFR_TYPE_UINT64, 0},
      {"divide by zero fails", Read_(Bin(EFI_IFR_DIVIDE_OP, U8(7), U8(0))), EFI_INVALID_PARAMETER, IFR_TYPE_UNDEFINED,
       0},
      {"and is passed over", Read_(Cat({U8(4), True(), Op(EFI_IFR_AND_OP)})), EFI_SUCCESS, IFR_TYPE_UINT8, 4},
      {"undefined ends it", Read_(Cat({U8(1), Op(EFI_IFR_UNDEFINED_OP), U8(2)})), EFI_SUCCESS, IFR_TYPE_UNDEFINED, 0},
      {"nothing left", Read_({}), EFI_SUCCESS, IFR_TYPE_UNDEFINED, 0},
      {"this", Read_(Op(EFI_IFR_THIS_OP)), EFI_SUCCESS, IFR_TYPE_UINT16, 0x77},
      {"map hit", Read_(Cat({U8(2), Map(Cat({U8(1), U16(100), U8(2), U16(200)}))})), EFI_SUCCESS, IFR_TYPE_UINT16,
       200},
      {"map miss", Read_(Cat({U8(3), Map(Cat({U8(1), U16(100)}))})), EFI_SUCCESS, IFR_TYPE_UNDEFINED, 0},
      {"map of a non-constant", Read_(Cat({U8(1), Map(Cat({U8(1), Op(EFI_IFR_THIS_OP)}))})), EFI_UNSUPPORTED,
       IFR_TYPE_UNDEFINED, 0},
      {"get", Read_(Get(0x102, 1, EFI_IFR_TYPE_NUM_SIZE_8)), EFI_SUCCESS, IFR_TYPE_UINT8, 7},
      {"get 16 bits", Read_(Get(0x103, 0, EFI_IFR_TYPE_NUM_SIZE_16)), EFI_SUCCESS, IFR_TYPE_UINT16, 0x1234},
      {"get an unknown store", Read_(Get(0x1FF, 0, EFI_IFR_TYPE_NUM_SIZE_8)), EFI_NOT_FOUND, IFR_TYPE_UNDEFINED, 0},
      {"short get", Read_(Op(EFI_IFR_GET_OP, {2, 1})), EFI_VOLUME_CORRUPTED, IFR_TYPE_UNDEFINED, 0},
      {"no end", Cat({Op(EFI_IFR_READ_OP, {}, true), U8(1)}), EFI_VOLUME_CORRUPTED, IFR_TYPE_UNDEFINED, 0},
  };
  for (const M& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Kept in the fixture so that the bytes outlive the call; the expression starts at the
    // beginning of its region, hence the same pointer twice below.
    Region = c.Expr;
    IFR_VALUE Result;
    ASSERT_EQ(EvalMapExpressionIn(Region.data(), Region.data(), Region.size(), &Context, &Result), c.Status);
    EXPECT_EQ(Result.Type, c.Type);
    EXPECT_EQ(IfrValueNumber(&Result), c.Number);
  }
  // SET writes the popped value and pushes it again; UNDEFINED writes nothing.
  Region = Read_(Cat({U8(0x99), Set(0x102, 1, EFI_IFR_TYPE_NUM_SIZE_8)}));
  // SET runs after the table because it overwrites the byte that the "get" row expects to be 7.
  IFR_VALUE Result;
  ASSERT_EQ(EvalMapExpressionIn(Region.data(), Region.data(), Region.size(), &Context, &Result), EFI_SUCCESS);
  EXPECT_EQ(IfrValueNumber(&Result), 0x99u);
  EXPECT_EQ(static_cast<UINT8*>(gCurrentValues[2].Image)[1], 0x99);
  Region = Read_(Cat({Op(EFI_IFR_UNDEFINED_OP), Set(0x102, 1, EFI_IFR_TYPE_NUM_SIZE_8)}));
  ASSERT_EQ(EvalMapExpressionIn(Region.data(), Region.data(), Region.size(), &Context, &Result), EFI_SUCCESS);
  // Still 0x99 from the previous SET, which shows that the UNDEFINED value was not stored as 0.
  EXPECT_EQ(static_cast<UINT8*>(gCurrentValues[2].Image)[1], 0x99);
  // One check for all the evaluations above, the failing ones included: each has to leave the
  // shared stack empty.
  EXPECT_EQ(IfrStackDepth(&gIfrOperandStack), 0u);
}

}  // namespace
