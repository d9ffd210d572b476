// Test support of the IFR expression evaluator: a fresh platform with one
// string package list (the strings tests refer to by id), builders of IFR
// opcode bytes, in-memory page, control and variable tables, and a table
// runner that checks the status, type and value of an evaluation.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/hii/hii_test_util.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/ifr_expression_question.h"
#include "engine/forms/ifr_expression_stack.h"
#include "engine/forms/ifr_expression_strings.h"
#include "engine/forms/pending_expression_links.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"

namespace ifrtest {

using Bytes = std::vector<uint8_t>;

// Joins the parts in the order given, which for an expression is also the order in which the
// evaluator meets the opcodes.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Low byte first, as IFR fields are laid out: 0x1234 gives 34 12. Le32 and Le64 build on this by
// putting the low half first.
inline Bytes Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes Le32(uint32_t v) { return Cat({Le16(uint16_t(v)), Le16(uint16_t(v >> 16))}); }
inline Bytes Le64(uint64_t v) { return Cat({Le32(uint32_t(v)), Le32(uint32_t(v >> 32))}); }

// One opcode: header (length of header and fields, scope bit) and fields.
inline Bytes Op(uint8_t code, const Bytes& fields = {}, bool scope = false) {
  // The length takes the low seven bits and includes the two header bytes, while bit 7 opens a
  // scope. Two bytes of fields with a scope give 4 | 0x80 = 0x84. Fields may be at most 125 bytes,
  // since a longer length would run into the scope bit.
  Bytes b{code, uint8_t((2 + fields.size()) | (scope ? 0x80 : 0))};
  b.insert(b.end(), fields.begin(), fields.end());
  return b;
}
inline Bytes End() { return Op(EFI_IFR_END_OP); }
inline Bytes U8(uint8_t v) { return Op(EFI_IFR_UINT8_OP, {v}); }
inline Bytes U16(uint16_t v) { return Op(EFI_IFR_UINT16_OP, Le16(v)); }
inline Bytes U32(uint32_t v) { return Op(EFI_IFR_UINT32_OP, Le32(v)); }
inline Bytes U64(uint64_t v) { return Op(EFI_IFR_UINT64_OP, Le64(v)); }
inline Bytes True() { return Op(EFI_IFR_TRUE_OP); }
inline Bytes False() { return Op(EFI_IFR_FALSE_OP); }
inline Bytes Str(uint16_t id) { return Op(EFI_IFR_STRING_REF1_OP, Le16(id)); }
// IFR expressions are postfix: both operands are pushed, left first, and the operator then takes
// them off the stack. Swapping the operands changes the result of operators such as subtract or
// less-than.
inline Bytes Bin(uint8_t code, const Bytes& left, const Bytes& right) { return Cat({left, right, Op(code)}); }
// The question id comes before the value, in the order of the opcode's fields.
inline Bytes EqIdVal(uint16_t q, uint16_t v) { return Op(EFI_IFR_EQ_ID_VAL_OP, Cat({Le16(q), Le16(v)})); }
inline Bytes QRef(uint16_t q) { return Op(EFI_IFR_QUESTION_REF1_OP, Le16(q)); }
// A start opcode around an expression, with its END.
inline Bytes Wrap(uint8_t start, const Bytes& expr) {
  Bytes fields;
  // These two opcodes carry the string id of their error message, so without the field the header
  // would be too short. The id 0x99 is 153, past the 21 strings of the package.
  if (start == EFI_IFR_INCONSISTENT_IF_OP || start == EFI_IFR_NO_SUBMIT_IF_OP) fields = Le16(0x99);
  // The start opcode opens a scope and the END closes it, so the evaluator can tell where the
  // expression stops. Wrapping True() in a VALUE gives 2 + 2 + 2 = 6 bytes.
  return Cat({Op(start, fields, true), expr, End()});
}
inline Bytes Value(const Bytes& expr) { return Wrap(EFI_IFR_VALUE_OP, expr); }

// Strings of the test package list, by id (the first is id 1).
enum : uint16_t {
  // The names count up from 1 in step with PackageStrings, so a string inserted in the middle of
  // one list must be inserted at the same place in the other.
  kAbcdef = 1, kCd, kAbcdcd, kColonList, kColons, kHex1f, k31, kTrueText, kFalseText, kHelloWorld,
  // kMissing skips well past the last string, kWorld with id 21, to give tests an id that the
  // package does not hold.
  kEmpty, kZz, kPattern, kAzRange, kTrueCap, kAbc, kAbd, kHexUpper, kHexInside, kCdUpper, kWorld, kMissing = 200,
};
inline const std::vector<std::u16string>& PackageStrings() {
  static const std::vector<std::u16string> s = {
      u"abcdef", u"cd",   u"abcdcd", u"a::b::c", u"::",  u"0x1f",   u"31",   u"true",   u"false", u"Hello World",
      u"",       u"zz",   u"*WOR?D", u"az",      u"True", u"abc",   u"abd",  u"0XfF",   u"xyz0x10g",
      u"CD",     u"world"};
  return s;
}

// What one evaluation gave back: its status, its value and the length the evaluator reported.
struct Outcome {
  EFI_STATUS Status;
  IFR_VALUE Value;
  UINTN Length;
};

// Each test gets its own platform, a published string package and a Context standing for the
// control whose condition is evaluated. Tests build opcode bytes, hand them to Eval and compare
// the Outcome.
class IfrExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform = std::make_unique<emu::DriverTestPlatform>();
    ResetEvaluator();
    // The terminating zero is part of the variable's data.
    std::vector<uint8_t> lang = {'e', 'n', '-', 'U', 'S', 0};
    ASSERT_EQ(Platform->SetVariable(u"PlatformLang", gEfiGlobalVariableGuid,
                                    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                        EFI_VARIABLE_RUNTIME_ACCESS,
                                    lang),
              EFI_SUCCESS);
    // Publishing needs the platform's HII database, so it follows the creation of the platform.
    // Text later looks strings up through this handle.
    Handle = Publish(PackageStrings());
    ASSERT_NE(Handle, nullptr);
    Language.AsciiCode = const_cast<CHAR8*>("en-US");
    Language.WideCode = const_cast<CHAR16*>(u"en-US");
    // The global list points into the fixture object itself, so TearDown has to detach it before
    // the object goes away.
    EngineLanguageList = &Language;
    EngineLanguageCount = 1;
    VariableCacheCapacity(nullptr);  // the caches belong to this start
    Context = {};
    Context.HiiHandle = reinterpret_cast<UINTN>(Handle);
    Context.QuestionId = 0x50;
    // Page 1 is also the default page of Supply, so a supplied question belongs to the page of
    // this control unless a test says otherwise.
    Context.PageId = 1;
  }
  // The caches and the setup data are released while the platform still exists, which is why the
  // platform goes last.
  void TearDown() override {
    FreeVariableCaches();
    SetupDataFree();
    ResetEvaluator();
    EngineLanguageList = nullptr;
    EngineLanguageCount = 0;
    ReleasePlatformLangCached();
    Platform.reset();
  }
  // Runs at both ends of a test because this state is global: a scratch buffer, supplied value or
  // hook left over would otherwise reach the next test.
  static void ResetEvaluator() {
    IfrStacksFree();
    IfrScratchReset();
    IfrCollationReset();
    IfrExpressionBlocksReset();
    gTrueSeen = FALSE;
    gIfrCurrentCheck = 0;
    gIfrQuestionValueSource = nullptr;
    gFormsets = nullptr;
    gFormsetCount = 0;
    Supplied().clear();
  }

  EFI_HII_HANDLE Publish(const std::vector<std::u16string>& strings) {
    namespace ht = emu::hii::test;
    Bytes body = Cat({ht::StringPackageBytes("en-US", ht::Ucs2Strings(strings)), ht::EndPackage()});
    Bytes list(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
    auto* header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data());
    // The last GUID byte is the number of lists published so far, 0 for the first and 1 for the
    // second, so lists within a test do not share a GUID.
    header->PackageListGuid = {0x6A0E4D21, 0x3B7C, 0x4F15, {0x8E, 0x2A, 0x91, 0x0C, 0x5D, 0x7B, 0x33, uint8_t(Lists.size())}};
    list.insert(list.end(), body.begin(), body.end());
    // The header is located again because the insert may have moved the vector's storage, leaving
    // the earlier pointer dangling. The length covers the header as well as the packages.
    reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data())->PackageLength = (UINT32)list.size();
    Lists.push_back(list);
    EFI_HII_HANDLE h = nullptr;
    EFI_HII_DATABASE_PROTOCOL* db = &Platform->hii().DatabaseProtocol;
    EXPECT_EQ(db->NewPackageList(db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(Lists.back().data()), nullptr, &h),
              EFI_SUCCESS);
    return h;
  }

  // Evaluates the bytes (a start opcode first) as the condition of Context.
  Outcome Eval(const Bytes& bytes) {
    // The bytes are copied into a member because Context.Condition keeps their address after this
    // call. The next Eval replaces them, so that address is good only until then.
    Region = bytes;
    Context.Condition = reinterpret_cast<UINTN>(Region.data());
    Outcome o{};
    o.Status = IfrEvaluateExpressionIn(&Context, Region.data(), Region.size(), &o.Value, &o.Length);
    return o;
  }

  std::u16string Text(EFI_STRING_ID id) {
    // The fetched text is a pool buffer owned by the caller, so it is copied into a string before
    // being freed. An id without text gives a visible marker instead of a null pointer.
    CHAR16* t = HiiFetchString(Handle, id, u"en-US");
    if (t == nullptr) return u"<none>";
    std::u16string s(t);
    FreePoolAndClear(&t);
    return s;
  }

  // Question values handed to the evaluator through its hook.
  static std::map<uint32_t, IFR_VALUE>& Supplied() {
    // The map is static because the evaluator's hook is a plain function with no fixture to reach
    // it through. It therefore outlives a test, and ResetEvaluator empties it.
    static std::map<uint32_t, IFR_VALUE> m;
    return m;
  }
  static EFI_STATUS SuppliedSource(UINT16 q, UINT16 page, IFR_VALUE* v) {
    // The key holds the page in the upper 16 bits and the question in the lower: page 1 with
    // question 0x50 gives 0x00010050. The same question id on two pages thus has two separate
    // values.
    auto it = Supplied().find((uint32_t(page) << 16) | q);
    if (it == Supplied().end()) return EFI_NOT_FOUND;
    *v = it->second;
    return EFI_SUCCESS;
  }
  void Supply(uint16_t q, uint8_t type, uint64_t number, uint16_t page = 1) {
    IFR_VALUE v;
    IfrSetNumber(&v, type, number);
    Supplied()[(uint32_t(page) << 16) | q] = v;
    // The hook is installed with the first supplied value; a test that supplies none runs with it
    // null.
    gIfrQuestionValueSource = SuppliedSource;
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  EFI_HII_HANDLE Handle = nullptr;
  LANGUAGE_ENTRY Language = {};
  CONTROL_RECORD Context = {};
  Bytes Region;
  std::vector<Bytes> Lists;
};

// One row of a table: the expression inside VALUE and what it gives.
struct Row {
  // For a failing row only the status matters, as the runner requires the type OTHER by itself.
  // For a string result Text is compared and Type and Number are ignored, because the string's id
  // is not something a row could predict.
  const char* Name;
  Bytes Expr;
  EFI_STATUS Status;
  uint8_t Type = 0;
  uint64_t Number = 0;
  const char16_t* Text = nullptr;  // a STRING result: its text
};

// Cuts each character to its low byte, which loses nothing for the ASCII test strings and lets a
// failed comparison print readable text.
inline std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace ifrtest

// Runs the rows of a table in a test of the fixture.
#define IFR_RUN_ROWS(rows)                                                                        \
  for (const ::ifrtest::Row& row : rows) {                                                        \
    SCOPED_TRACE(row.Name);                                                                       \
    ::ifrtest::Outcome o = Eval(::ifrtest::Value(row.Expr));                                      \
    ASSERT_EQ(o.Status, row.Status);                                                              \
    if (EFI_ERROR(row.Status)) {                                                                  \
      EXPECT_EQ(o.Value.Type, IFR_TYPE_OTHER) << "a failure leaves OTHER";                        \
      continue;                                                                                   \
    }                                                                                             \
    if (row.Text != nullptr) {                                                                    \
      ASSERT_EQ(o.Value.Type, IFR_TYPE_STRING);                                                   \
      EXPECT_EQ(::ifrtest::Narrow(Text(IfrValueStringId(&o.Value))),                             \
                ::ifrtest::Narrow(row.Text));                                                     \
      continue;                                                                                   \
    }                                                                                             \
    EXPECT_EQ(o.Value.Type, row.Type);                                                            \
    EXPECT_EQ(IfrValueNumber(&o.Value), row.Number);                                              \
  }
