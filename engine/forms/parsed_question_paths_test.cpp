// Tests of the paths a formset parsed at run time takes through the
// engine: checks that use THIS, the READ expressions of form-map pages,
// name/value stores (their widths and offsets), expression defaults and
// custom default stores, option lists with grayed options and the refresh
// of an ordered list.
#include <gtest/gtest.h>

#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/control_defaults.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "engine/forms/ifr_expression.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_slice.h"

namespace ifrtest {
namespace {

constexpr const char* kEngineStateLine =
    "name=VIRERIDivev guid=C811FA38-42C8-4579-A9BB-60E94EDDFB34 size=81 attributes=nv|bs";

// Store E (an EFI variable "E": U8 0, U16 1, List 3-6, Big 7), the
// name/value store Nv (names "N0" to "N3") and the default store Custom
// (id 5), `forms` inside the formset.
std::string PathSource(const std::string& forms) {
  // The structure is packed: 1 + 2 + 4 + 2 = 9 bytes, with U16 at the odd offset 1. Tests pass
  // these offsets and nine-byte images as literals, so a changed field order or size means
  // changing them too.
  return "typedef struct { UINT8 U8; UINT16 U16; UINT8 List[4]; UINT16 Big; } DATA;\n"
         "formset guid = " + std::string(kFormsetGuidText) +
         ", title = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H),\n"
         "  efivarstore DATA, varid = 1, attribute = NON_VOLATILE | BOOTSERVICE_ACCESS, name = E, guid = " +
         kFormsetGuidText + ";\n"
         "  namevaluevarstore Nv, varid = 2, name = STRING_TOKEN(STR_N0), name = STRING_TOKEN(STR_N1),\n"
         "    name = STRING_TOKEN(STR_N2), name = STRING_TOKEN(STR_N3), guid = " + kFormsetGuidText + ";\n"
         "  defaultstore Custom, prompt = STRING_TOKEN(STR_C), attribute = 0x0005;\n" +
         forms + "\nendformset;\n";
}

// The texts of STR_N0 to STR_N3 become the names of the name/value variables; tests find those
// with VariableNamed(u"N0") and so on, so the texts are more than labels.
constexpr const char* kPathStrings =
    "#langdef en-US \"English\"\n"
    "#string STR_T #language en-US \"T\"\n#string STR_H #language en-US \"H\"\n"
    "#string STR_C #language en-US \"Custom\"\n#string STR_E #language en-US \"Too big\"\n"
    "#string STR_N0 #language en-US \"N0\"\n#string STR_N1 #language en-US \"N1\"\n"
    "#string STR_N2 #language en-US \"N2\"\n#string STR_N3 #language en-US \"N3\"\n";

// A question header with prompt and help from the strings above.
constexpr const char* kPH = "prompt = STRING_TOKEN(STR_T), help = STRING_TOKEN(STR_H)";

// Each test starts with LoadForms, which compiles its form source, publishes it and fills Handle_
// and E_. Afterwards records are found by page and control type, so a test depends on the order of
// controls of one type, not on ids the parser assigns.
class ParsedPathsTest : public PublishingTest {
 protected:
  // Loads a database of thirty variables and the formset of `forms`,
  // published with its strings, and builds the current values.
  void LoadForms(const std::string& forms, const std::string& moreDescription = "") {
    // ASSERT_ macros need a function returning void, so the results are left in members instead of
    // being returned.
    ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(30, 4, {{5, kEngineStateLine}}),
                                                     "page 0 class=0\n" + moreDescription)),
              EFI_SUCCESS);
    // Set before the cache is refreshed, so that the refresh sees en-US, the only language
    // kPathStrings defines.
    SetVar(u"PlatformLang", formstest::kGlobalGuid, Bytes{'e', 'n', '-', 'U', 'S', 0});
    RefreshPlatformLangCache();
    ASSERT_EQ(HiiLocateProtocols(), EFI_SUCCESS);
    vfrc::VfrCompiler c;
    std::string vfr = PathSource(forms);
    // On failure the complete generated source is printed, since the test itself shows only the
    // forms part of it.
    ASSERT_TRUE(c.Compile({vfrc::SourceText{"t.vfr", vfr}}, {vfrc::SourceText{"t.uni", kPathStrings}}))
        << c.Error() << "\n" << vfr;
    Bytes list = c.PackageList(kFormsetGuid);
    // No driver handle is given, so these pages have no driver behind them; Handle_ alone ties
    // them to the formset.
    ASSERT_EQ(Db()->NewPackageList(Db(), (EFI_HII_PACKAGE_LIST_HEADER*)list.data(), nullptr, &Handle_), EFI_SUCCESS);
    // Must follow the publishing, because loading is what parses the formset into pages and
    // variables; the current values are built after that, and the index of E can be looked up only
    // then.
    ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    E_ = VariableNamed(u"E");
    ASSERT_GE(E_, 0);
  }
  // The id of the first page of the published formset.
  UINTN FormPage() const {
    // Starts after the root page. An id whose record cannot be read is passed over instead of
    // ending the search.
    for (UINTN id = 1; id < gSetupPageTable->Count; id++) {
      PAGE_RECORD* page = nullptr;
      // The record keeps the handle as a 64-bit integer, hence the cast before comparing.
      if (!EFI_ERROR(GetPageRecord(id, &page)) && page->HiiHandle == reinterpret_cast<UINT64>(Handle_)) return id;
    }
    // Reports the failure without stopping the test, as a function that returns a value cannot use
    // ASSERT_; 0 is the root page and so never a valid answer here.
    ADD_FAILURE() << "the formset has no page";
    return 0;
  }
  // The n-th control of the form's page of type `type`.
  CONTROL_RECORD* ControlOfType(ControlType type, size_t n = 0) const {
    UINTN page = FormPage(), count = 0;
    EXPECT_EQ(GetPageControlCount(page, &count), EFI_SUCCESS);
    for (UINTN i = 0; i < count; i++) {
      CONTROL_RECORD* c = nullptr;
      // The order of the tests matters: n is counted down only when the type matches. With n = 1
      // the first match compares 1 and leaves 0, and the second match is returned.
      if (!EFI_ERROR(GetPageControl(page, i, &c)) && ControlTypeOf(c) == type && n-- == 0) return c;
    }
    // Callers get null after the recorded failure, so they check the pointer before using it.
    ADD_FAILURE() << "no control of type " << static_cast<int>(type);
    return nullptr;
  }
  // Var is a variable index, not a question or page id, and offset counts bytes inside that
  // variable. Two bytes are always written.
  static void WriteU16(int var, UINTN offset, uint16_t value) {
    ASSERT_EQ(WriteVariableSlice(var, offset, 2, &value), EFI_SUCCESS);
  }
  static uint16_t ReadU16(int var, UINTN offset) {
    // A failed read is recorded and returns 0, so the comparison in the caller still has a defined
    // value.
    uint16_t value = 0;
    EXPECT_EQ(ReadVariableSlice(var, offset, 2, &value, FALSE), EFI_SUCCESS);
    return value;
  }

  // Handle of the published formset, by which FormPage recognizes its pages.
  EFI_HII_HANDLE Handle_ = nullptr;
  // Index of variable "E"; -1 until LoadForms has found it.
  int E_ = -1;
};

// THIS inside a check of a parsed formset is the value of the question
// that owns the check (the parser gives check records question id 0).
TEST_F(ParsedPathsTest, ChecksWithThisTestTheirOwnQuestion) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  numeric varid = E.U16, ") + kPH + ", minimum = 0, maximum = 1000,\n"
                        "    inconsistentif prompt = STRING_TOKEN(STR_E), pushthis > 300 endif;\n"
                        "    nosubmitif prompt = STRING_TOKEN(STR_E), pushthis == 7 endif;\n"
                        "  endnumeric;\n"
                        "endform;");
  // The checks are control records of their own next to the numeric, so each can be evaluated
  // separately.
  CONTROL_RECORD* inconsistent = ControlOfType(ControlType::InconsistentIf);
  CONTROL_RECORD* noSubmit = ControlOfType(ControlType::NoSubmitIf);
  ASSERT_NE(inconsistent, nullptr);
  ASSERT_NE(noSubmit, nullptr);
  EXPECT_EQ(inconsistent->QuestionId, 0) << "check records carry no question id";
  struct Row {
    uint16_t Value;
    UINT8 Inconsistent, NoSubmit;
  };
  // 400 is above 300 and trips only the inconsistency check; 200 trips neither; 7 is not above 300
  // but equals the value the submit check refuses.
  for (Row r : {Row{400, kConditionInconsistent, kConditionShown}, Row{200, kConditionShown, kConditionShown},
                Row{7, kConditionShown, kConditionSubmitRefused}}) {
    SCOPED_TRACE(r.Value);
    // Offset 1 is E.U16, the question that owns both checks.
    WriteU16(E_, 1, r.Value);
    EXPECT_EQ(ControlEvalConditions(inconsistent), r.Inconsistent);
    EXPECT_EQ(ControlEvalConditions(noSubmit), r.NoSubmit);
  }
  // The page-wide check looks at inconsistentif only: 500 > 300 reports it, while 7, which trips
  // just the nosubmitif, does not.
  WriteU16(E_, 1, 500);
  EXPECT_TRUE(PageCheckInconsistent(FormPage()));
  WriteU16(E_, 1, 7);
  EXPECT_FALSE(PageCheckInconsistent(FormPage()));
}

// READ on a form-map page: the whole expression in its scope is stored
// into the question.
TEST_F(ParsedPathsTest, FormMapReadsStoreTheirWholeExpression) {
  LoadForms(std::string("formmap formid = 1, maptitle = STRING_TOKEN(STR_T); "
                        "mapguid = {0x3BD2F4EC, 0xE524, 0x46E4, {0xA9, 0xD8, 0x51, 0x01, 0x17, 0x42, 0x55, 0x62}};\n"
                        "  numeric varid = E.U16, ") + kPH + ", minimum = 0, maximum = 1000,\n"
                        "    read 5 + 3;\n"
                        "  endnumeric;\n"
                        "  numeric varid = E.Big, " + kPH + ", minimum = 0, maximum = 1000,\n"
                        "    read (2 * 3) + 1;\n"
                        "  endnumeric;\n"
                        "endform;");
  CONTROL_RECORD* first = ControlOfType(ControlType::Numeric, 0);
  CONTROL_RECORD* second = ControlOfType(ControlType::Numeric, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Without this flag the page was not parsed as a form map, and the stored values below would
  // prove nothing about READ.
  ASSERT_NE(first->Flags & CONTROL_FLAG_MAP_OPCODES, 0u);
  // Evaluating the conditions is what runs the READ expressions, so this must come before the
  // values are looked at.
  EXPECT_EQ(ControlEvalConditions(first), kConditionShown);
  EXPECT_EQ(ControlEvalConditions(second), kConditionShown);
  // 5 + 3 gives 8 at offset 1, and (2 * 3) + 1 gives 7 at offset 7. Storing only the first operand
  // would leave 5 and 2 instead.
  EXPECT_EQ(ReadU16(E_, 1), 8);
  EXPECT_EQ(ReadU16(E_, 7), 7);
}

// Name/value STRING and PASSWORD questions: their variables hold MaxSize
// characters.
TEST_F(ParsedPathsTest, NameValueTextQuestionsSizeTheirVariablesByMaxSize) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  string varid = Nv[0], ") + kPH + ", flags = MULTI_LINE, minsize = 0, maxsize = 10, endstring;\n"
                        "  password varid = Nv[1], " + kPH + ", minsize = 0, maxsize = 20, endpassword;\n"
                        "  string varid = Nv[2], " + kPH + ", minsize = 1, maxsize = 3, endstring;\n"
                        "endform;");
  struct Row {
    const char16_t* Name;
    UINT32 Size;
  };
  // Two bytes per character and no room for a terminator: 10 characters take 20 bytes, 20 take 40
  // and 3 take 6. The minimum of 1 on N2 adds nothing.
  for (Row r : {Row{u"N0", 20}, Row{u"N1", 40}, Row{u"N2", 6}}) {
    int v = VariableNamed(r.Name);
    ASSERT_GE(v, 0) << "variable for each name";
    // The name is narrowed character by character for the message, which works because the names
    // are plain ASCII.
    EXPECT_EQ(GetVariableRecord(v)->Size, r.Size) << std::string(r.Name, r.Name + 2);
  }
}

// Defaults the parser must keep: an expression default holding a constant,
// and a default of a custom store only.
TEST_F(ParsedPathsTest, ExpressionAndCustomStoreDefaultsAreKept) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  numeric varid = E.U16, ") + kPH + ", minimum = 0, maximum = 1000,\n"
                        "    default value = 7,\n"
                        "    default value = 9, defaultstore = MANUFACTURING,\n"
                        "  endnumeric;\n"
                        "  numeric varid = E.Big, " + kPH + ", minimum = 0, maximum = 1000,\n"
                        "    default = 44, defaultstore = Custom,\n"
                        "  endnumeric;\n"
                        "endform;");
  CONTROL_RECORD* expression = ControlOfType(ControlType::Numeric, 0);
  CONTROL_RECORD* custom = ControlOfType(ControlType::Numeric, 1);
  ASSERT_NE(expression, nullptr);
  ASSERT_NE(custom, nullptr);
  // Width is checked before the bytes, since it decides how many of them the default has: 7 in two
  // bytes is {7, 0}, low byte first.
  ASSERT_EQ(expression->Width, 2);
  EXPECT_EQ(Std(expression), (Bytes{7, 0}));
  EXPECT_EQ(Mfg(expression), (Bytes{9, 0}));
  ASSERT_EQ(custom->Width, 2) << "the custom store's default keeps the question's width";
  // The question has neither a standard nor a manufacturing default, so its only default is the
  // extra one counted next.
  ASSERT_EQ(custom->ExtraDefaultCount, 1);
  // Starts from 1, so that the 44 read back can only have come from applying the default.
  WriteU16(E_, 7, 1);
  // 5 is the id that PathSource gives the default store Custom (attribute = 0x0005); the two must
  // stay equal.
  EXPECT_EQ(PageApplyDefaultStore(custom, 5), EFI_SUCCESS);
  EXPECT_EQ(ReadU16(E_, 7), 44);
}

// A name/value question's value lies at offset 0 of its own variable
// wherever the current page is: in conditions and in the control defaults.
TEST_F(ParsedPathsTest, NameValueQuestionsUseOffsetZeroFromAnyPage) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  numeric name = Vlan, varid = Nv[0], ") + kPH +
            ", flags = NUMERIC_SIZE_2, minimum = 0, maximum = 4094, default = 12, endnumeric;\n"
            "  suppressif questionref(Vlan) == 5;\n"
            "    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_T);\n"
            "  endif;\n"
            "endform;");
  int n0 = VariableNamed(u"N0");
  ASSERT_GE(n0, 0);
  // NUMERIC_SIZE_2 makes the variable two bytes long, so an access at an offset other than 0 would
  // not fit in it.
  ASSERT_EQ(GetVariableRecord(n0)->Size, 2u);
  // Set after loading and before the first evaluation, so that a lookup relying on the current
  // page would miss the question.
  gCurrentPageIndex = 0;  // the root page: not the question's
  CONTROL_RECORD* text = ControlOfType(ControlType::Text);
  ASSERT_NE(text, nullptr);
  // 5 satisfies questionref(Vlan) == 5 and hides the text; 6 does not, so the text shows again.
  WriteU16(n0, 0, 5);
  EXPECT_EQ(ControlEvalConditions(text), kConditionHidden);
  WriteU16(n0, 0, 6);
  EXPECT_EQ(ControlEvalConditions(text), kConditionShown);
  // CollectControlDefaults allocates the array; it is indexed like the variables, which is why n0
  // selects the entry and FreeVariableCacheArray needs the variable count.
  VARIABLE_CACHE_ENTRY* defaults = nullptr;
  ASSERT_EQ(CollectControlDefaults(&defaults, 0), EFI_SUCCESS);
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults[n0].Size, 2u) << "the default lands in the variable's own two bytes";
  ASSERT_NE(defaults[n0].Image, nullptr);
  // Only the low byte is compared: the default 12 is stored as {12, 0}.
  EXPECT_EQ(static_cast<const UINT8*>(defaults[n0].Image)[0], 12);
  FreeVariableCacheArray(&defaults, GetVariableCount());
  // A write past offset 0 would have lengthened the two-byte image.
  EXPECT_EQ(Cached(n0).size(), 2u) << "the current image never grew";
}

// Loading defaults puts a name/value question's default at offset 0 of its
// own variable, whatever page is current.
TEST_F(ParsedPathsTest, NameValueDefaultsLoadFromAnyPage) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  numeric varid = Nv[0], ") + kPH +
            ", flags = NUMERIC_SIZE_2, minimum = 0, maximum = 4094, default = 12, endnumeric;\n"
            "endform;");
  int n0 = VariableNamed(u"N0");
  ASSERT_GE(n0, 0);
  gCurrentPageIndex = 0;  // the root page: not the question's
  VARIABLE_CACHE_ENTRY* defaults = nullptr;
  // Collected while the root page is current, so the default's position cannot come from the
  // question's page.
  ASSERT_EQ(CollectControlDefaults(&defaults, 0), EFI_SUCCESS);
  ASSERT_NE(defaults, nullptr);
  ASSERT_EQ(defaults[n0].Size, 2u);
  // A value other than the default, so that reading 12 afterwards proves the load wrote it.
  WriteU16(n0, 0, 5);
  // Reads the collected images, so the array is freed only at the end of the test.
  LoadDefaultValues(defaults, nullptr);
  EXPECT_EQ(ReadU16(n0, 0), 12) << "the default went into the variable's own two bytes";
  EXPECT_EQ(Cached(n0).size(), 2u);
  FreeVariableCacheArray(&defaults, GetVariableCount());
}

// Grayed options are still offered; suppressed ones are not.
TEST_F(ParsedPathsTest, GrayedOptionsStayInTheOptionList) {
  // Three options under different conditions: 1 has none, 2 sits in a grayoutif TRUE inside a
  // suppressif FALSE, and 3 in a suppressif TRUE. The nesting shows that an outer condition that
  // does not hold leaves the option in the list.
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  oneof varid = E.U8, ") + kPH + ",\n"
                        "    option text = STRING_TOKEN(STR_T), value = 1, flags = DEFAULT;\n"
                        "    suppressif FALSE;\n"
                        "      grayoutif TRUE;\n"
                        "        option text = STRING_TOKEN(STR_H), value = 2, flags = 0;\n"
                        "      endif;\n"
                        "    endif;\n"
                        "    suppressif TRUE;\n"
                        "      option text = STRING_TOKEN(STR_C), value = 3, flags = 0;\n"
                        "    endif;\n"
                        "  endoneof;\n"
                        "endform;");
  CONTROL_RECORD* oneOf = ControlOfType(ControlType::OneOf);
  ASSERT_NE(oneOf, nullptr);
  EFI_HII_HANDLE handle = nullptr;
  UINT16* prompts = nullptr;
  UINT64* values = nullptr;
  UINTN count = 0;
  BOOLEAN callback = FALSE;
  UINT16 question = 0;
  // Allocates both arrays, which the test frees after use; count applies to each.
  ASSERT_EQ(QuestionGetOptions(oneOf, &handle, &prompts, &values, &count, &callback, &question), EFI_SUCCESS);
  // Copied into a vector so that length and order are compared together: {1, 2}, with 3 left out.
  std::vector<UINT64> got(values, values + count);
  EXPECT_EQ(got, (std::vector<UINT64>{1, 2}));
  PoolFree(prompts);
  PoolFree(values);
}

// A refresh tick re-reads an ordered list as many entries as it has
// options, whatever another list last recorded.
TEST_F(ParsedPathsTest, OrderedListRefreshReadsOneEntryPerOption) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  orderedlist varid = E.List, ") + kPH + ", maxcontainers = 4,\n"
                        "    option text = STRING_TOKEN(STR_T), value = 1, flags = 0;\n"
                        "    option text = STRING_TOKEN(STR_H), value = 2, flags = 0;\n"
                        "    option text = STRING_TOKEN(STR_C), value = 3, flags = 0;\n"
                        "  endlist;\n"
                        "endform;");
  CONTROL_RECORD* list = ControlOfType(ControlType::OrderedList);
  ASSERT_NE(list, nullptr);
  // The stored variable has the list 3, 1, 2 at offsets 3 to 5, while the cached copy set below
  // has 1, 2, 3; only a refresh can bring the new order in.
  SetVar(u"E", kFormsetGuid, Bytes{0, 0, 0, 3, 1, 2, 0, 0, 0});
  // None of these equals the three options. If the recorded count were used, 1 would re-read a
  // single entry and give 3, 2, 3, and 0 would re-read none.
  for (UINTN recorded : {UINTN(0), UINTN(1), UINTN(4)}) {
    SCOPED_TRACE(recorded);
    Bytes before = {0, 0, 0, 1, 2, 3, 0, 0, 0};
    // The old order is put back in each round; otherwise the second round would start from the
    // refreshed image and pass without reading anything.
    ASSERT_EQ(AccessVariableSlice(TRUE, gCurrentValues, E_, 0, before.size(), before.data()), EFI_SUCCESS);
    gOrderedListEntryCount = recorded;
    EXPECT_EQ(ControlRefreshValue(list), EFI_SUCCESS);
    // The fourth container, at offset 6, has no option and stays 0.
    EXPECT_EQ(Cached(E_), (Bytes{0, 0, 0, 3, 1, 2, 0, 0, 0})) << "three entries of one byte";
  }
  // The count is global, so it is reset for whatever test runs next.
  gOrderedListEntryCount = 0;
}

// The variable and value a control's suppress or gray-out condition
// compares, when the database lists that variable by GUID.
TEST_F(ParsedPathsTest, ConditionsNameTheirVariableAndValue) {
  // Both stores in PathSource use the formset's GUID, so this single entry covers E as well as N0.
  std::string listed = std::string("special 0 guid=") + "01020304-0506-0708-090A-0B0C0D0E0F10" +
                       " files=\"x.efi\" flags=2 kind=7\n";
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  numeric varid = E.U8, ") + kPH + ", minimum = 0, maximum = 9, endnumeric;\n"
                        "  numeric varid = Nv[0], " + kPH + ", flags = NUMERIC_SIZE_2, minimum = 0, maximum = 9, endnumeric;\n"
                        "  suppressif ideqval E.U8 == 3;\n    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_T);\n  endif;\n"
                        "  grayoutif NOT ideqval E.U8 == 7;\n    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_C);\n  endif;\n"
                        "  suppressif TRUE;\n    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_E);\n  endif;\n"
                        "  suppressif ideqval Nv[0] == 4;\n    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_N0);\n  endif;\n"
                        "endform;",
            listed);
  int n0 = VariableNamed(u"N0");
  ASSERT_GE(n0, 0);
  struct Row {
    size_t Text;
    UINTN Variable;
    UINT16 Value;
    bool Listed;
  };
  // Text is the position among the text controls. The NOT in the second condition does not hide
  // its comparison with 7; the third, suppressif TRUE, compares nothing and yields variable 0 with
  // kNoConditionValue; the fourth leads to the name/value variable.
  const Row rows[] = {{0, UINTN(E_), 3, true}, {1, UINTN(E_), 7, true}, {2, 0, kNoConditionValue, false},
                      {3, UINTN(n0), 4, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Text);
    CONTROL_RECORD* text = ControlOfType(ControlType::Text, r.Text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ControlConditionVariable(text), r.Variable);
    // Starts as null, so the later test shows whether the call found a special entry.
    const SPECIAL_CONTROL_RECORD* entry = nullptr;
    EXPECT_EQ(ControlConditionValue(text, &entry), r.Value);
    EXPECT_EQ(entry != nullptr, r.Listed);
    // Kind 7 comes from the description line above, which proves that the entry is the listed one.
    if (entry != nullptr) EXPECT_EQ(entry->Kind, 7u);
  }
}

// The special list a condition names (its record and the variable the
// comparison tests), and the compared value written into a private copy
// of the conditions only, never into the forms package.
TEST_F(ParsedPathsTest, TheSpecialListAndItsValueInAPrivateCopy) {
  std::string listed = std::string("special 0 guid=") + "01020304-0506-0708-090A-0B0C0D0E0F10" + " kind=14\n";
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  numeric varid = E.U8, ") + kPH + ", minimum = 0, maximum = 9, endnumeric;\n"
                        "  suppressif ideqval E.U8 == 0xFFFF;\n    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_T);\n  endif;\n"
                        "  grayoutif ideqvallist E.U8 == 0xFFFF 5 6;\n    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_C);\n  endif;\n"
                        "  suppressif TRUE;\n    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_E);\n  endif;\n"
                        "endform;",
            listed);
  // The first text compares with ideqval, the second with ideqvallist. Of the list 0xFFFF, 5, 6
  // the first value is the one reported and replaced.
  for (size_t Index : {size_t(0), size_t(1)}) {
    SCOPED_TRACE(Index);
    CONTROL_RECORD* text = ControlOfType(ControlType::Text, Index);
    ASSERT_NE(text, nullptr);
    // 99 is a marker that no expected result has, so a variable index left unset would show.
    UINTN variable = 99;
    const SPECIAL_CONTROL_RECORD* record = ControlSpecialList(text, &variable);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Kind, 14u);
    EXPECT_EQ(variable, UINTN(E_));
    EXPECT_FALSE(ControlConditionSetValue(text, 3)) << "the forms package is never written";
    EXPECT_EQ(ControlConditionValue(text, nullptr), 0xFFFF);
    // Copies the record only: its opcode and condition pointers still lead into the forms package
    // until ControlExpandOpcodes moves the copy to a block of its own. Setting the value has to
    // wait for that.
    CONTROL_RECORD copy = *text;
    ASSERT_NE(ControlExpandOpcodes(0, &copy), nullptr);
    EXPECT_TRUE(ControlConditionSetValue(&copy, 3));
    EXPECT_EQ(ControlConditionValue(&copy, nullptr), 3);
    EXPECT_EQ(ControlConditionValue(text, nullptr), 0xFFFF) << "the original keeps its value";
    // The new block begins with the conditions and the question opcode comes after them, so this
    // address, not ControlOpcode, is the one to free.
    const UINT8* block = ControlConditions(&copy);
    // Unregistered while the memory is still valid; freeing first would leave the registration
    // pointing at released memory.
    IfrUnregisterExpressionBlock(block);
    PoolFree(const_cast<UINT8*>(block));
  }
  CONTROL_RECORD* plain = ControlOfType(ControlType::Text, 2);
  ASSERT_NE(plain, nullptr);
  // Seeded with 99 again, so the 0 expected below must have been written by the call that finds no
  // list.
  UINTN variable = 99;
  EXPECT_EQ(ControlSpecialList(plain, &variable), nullptr);
  EXPECT_EQ(variable, 0u);
  // The variable index is optional; asking for the list alone is allowed.
  EXPECT_EQ(ControlSpecialList(plain, nullptr), nullptr);
  CONTROL_RECORD copy = *plain;
  // Expanded first, so that the refusal below is due to the missing comparison and not to the
  // conditions lying in the forms package.
  ASSERT_NE(ControlExpandOpcodes(0, &copy), nullptr);
  EXPECT_FALSE(ControlConditionSetValue(&copy, 3)) << "a condition without comparison";
  const UINT8* block = ControlConditions(&copy);
  IfrUnregisterExpressionBlock(block);
  PoolFree(const_cast<UINT8*>(block));
}

// No special entry is described here. The condition's variable is still found, but the comparison
// itself is given only for listed variables, so the operator is null and the value is
// kNoConditionValue.
TEST_F(ParsedPathsTest, AnUnlistedVariableGivesNoComparison) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  numeric varid = E.U8, ") + kPH + ", minimum = 0, maximum = 9, endnumeric;\n"
                        "  suppressif ideqval E.U8 == 3;\n    text help = STRING_TOKEN(STR_H), text = STRING_TOKEN(STR_T);\n  endif;\n"
                        "endform;");
  CONTROL_RECORD* text = ControlOfType(ControlType::Text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ControlConditionVariable(text), UINTN(E_));
  UINTN variable = E_;
  const SPECIAL_CONTROL_RECORD* entry = nullptr;
  EXPECT_EQ(ControlConditionCompareOp(text, &variable, &entry), nullptr);
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(ControlConditionValue(text, nullptr), kNoConditionValue);
}

// The expanded copy: conditions and question opcode in a new block with
// room for the options to come, the control pointing at it, the conditions
// still weighed the same.
TEST_F(ParsedPathsTest, ExpandedOpcodesCarryTheConditionsAlong) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n"
                        "  numeric varid = E.U8, ") + kPH + ", minimum = 0, maximum = 9, endnumeric;\n"
                        "  suppressif ideqval E.U8 == 3;\n"
                        "    oneof varid = E.U16, " + kPH + ",\n"
                        "      option text = STRING_TOKEN(STR_T), value = 1, flags = DEFAULT;\n"
                        "    endoneof;\n"
                        "  endif;\n"
                        "endform;");
  CONTROL_RECORD* oneOf = ControlOfType(ControlType::OneOf);
  ASSERT_NE(oneOf, nullptr);
  const UINT8* oldOp = ControlOpcode(oneOf);
  const UINT8* oldConditions = ControlConditions(oneOf);
  // Checked before the byte ranges below are built, as these subtract one pointer from the other.
  ASSERT_NE(oldConditions, nullptr);
  // The second byte of an IFR opcode holds its length in the low seven bits and the scope flag in
  // the top bit, so the mask leaves the length of the question opcode alone.
  Bytes question(oldOp, oldOp + (oldOp[1] & 0x7F));
  // In the package the conditions end where the question opcode begins, so the range between the
  // two pointers is exactly the condition bytes.
  Bytes conditions(oldConditions, oldOp);
  // 3 satisfies the suppressif; the control is hidden before the expansion, so the same answer
  // afterwards can be compared with it.
  UINT8 value = 3;
  ASSERT_EQ(WriteVariableSlice(E_, 0, 1, &value), EFI_SUCCESS);
  ASSERT_EQ(ControlEvalConditions(oneOf), kConditionHidden);
  // Asks for room for 4 options; the returned pointer is the question opcode inside the new block,
  // not the block's start.
  UINT8* copy = ControlExpandOpcodes(4, oneOf);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ControlOpcode(oneOf), copy);
  EXPECT_EQ(Bytes(copy, copy + question.size()), question);
  const UINT8* block = ControlConditions(oneOf);
  ASSERT_NE(block, nullptr);
  // The new block keeps the package's layout, conditions directly before the question, so block to
  // copy spans the same bytes as before.
  EXPECT_EQ(Bytes(block, static_cast<const UINT8*>(copy)), conditions);
  // 4 * 28 + 40 = 152 bytes after the question opcode must be zero, ready for options to be
  // written there.
  for (UINTN i = 0; i < 4 * 28 + 40; i++) ASSERT_EQ(copy[question.size() + i], 0) << "room for the options";
  EXPECT_EQ(ControlEvalConditions(oneOf), kConditionHidden) << "the copy's condition is weighed";
  // 2 no longer matches the suppressif; the changed answer shows that the copied condition is
  // evaluated against the current value, not remembered.
  value = 2;
  ASSERT_EQ(WriteVariableSlice(E_, 0, 1, &value), EFI_SUCCESS);
  EXPECT_EQ(ControlEvalConditions(oneOf), kConditionShown);
  IfrUnregisterExpressionBlock(block);
  PoolFree(const_cast<UINT8*>(block));
  // The control belongs to the loaded database, so its pointers go back to the package; otherwise
  // it would keep the address of the freed block. Nothing reads the control between the free and
  // this.
  oneOf->Condition = reinterpret_cast<UINT64>(oldConditions);
  oneOf->Opcode = reinterpret_cast<UINT64>(oldOp);
}

// Title and help come back as string ids, which mean something only together with the formset's
// handle, so the test fetches both texts through Handle_ and compares those.
TEST_F(ParsedPathsTest, TheFormsetsTitleAndHelpByHandle) {
  LoadForms(std::string("form formid = 1, title = STRING_TOKEN(STR_T);\n  subtitle text = STRING_TOKEN(STR_T);\nendform;"));
  EFI_STRING_ID title = 0, help = 0;
  ASSERT_EQ(FormsetGetTitleAndHelp(Handle_, &title, &help), EFI_SUCCESS);
  CHAR16* titleText = HiiFetchString(Handle_, title, nullptr);
  CHAR16* helpText = HiiFetchString(Handle_, help, nullptr);
  ASSERT_NE(titleText, nullptr);
  ASSERT_NE(helpText, nullptr);
  EXPECT_EQ(std::u16string(titleText), u"T");
  EXPECT_EQ(std::u16string(helpText), u"H");
  // HiiFetchString returns buffers that the caller owns.
  PoolFree(titleText);
  PoolFree(helpText);
  // A made-up value that was not published as a package list. An unknown handle and a null output
  // pointer give the same error, EFI_INVALID_PARAMETER.
  EFI_HII_HANDLE other = reinterpret_cast<EFI_HII_HANDLE>(0x1234);
  EXPECT_EQ(FormsetGetTitleAndHelp(other, &title, &help), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FormsetGetTitleAndHelp(Handle_, nullptr, &help), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace ifrtest
