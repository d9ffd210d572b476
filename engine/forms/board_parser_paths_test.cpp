// The board's parser-paths form set loaded through the engine beside the
// board's own forms, as a board that published it would load it: the
// opcode kinds the board's pages do not use are all in it, the parser makes
// their records (passwords and strings, the rule, the form map, the refresh
// group, the REF forms) and the evaluator answers through them (the checks
// with THIS, the rule, the form map's READ, the expression defaults and
// the custom default store).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/forms/formset_loader.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "hosttools/setupdb/engine_tables.h"
#include "uefi/hii/ifr.h"

namespace {

using Bytes = std::vector<uint8_t>;

#if defined(VELK_FORMS_REFERENCE_PAGES_DB)

constexpr EFI_GUID kParserPathsGuid = {0x6C2E90A4, 0x3B17, 0x4F58, {0x9D, 0x61, 0x0A, 0x7E, 0x24, 0xB8, 0xC3, 0x5F}};

Bytes ReadAll(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return out;
  for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

std::string FormsFile(const char* name) { return std::string(VELK_BINARY_DIR) + "/boards/reference/forms/" + name; }

std::vector<std::string> BoardListsWithParserPaths() {
  return {FormsFile("reference_setup_forms.hii"), FormsFile("reference_storage_security_forms.hii"),
          FormsFile("reference_network_device_forms.hii"), FormsFile("reference_parser_paths_forms.hii")};
}

class BoardParserPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Session_.Load(ReadAll(VELK_FORMS_REFERENCE_PAGES_DB), BoardListsWithParserPaths(), &error)) << error;
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    for (UINTN id = 1; id < gSetupPageTable->Count; id++) {
      PAGE_RECORD* page = nullptr;
      if (EFI_ERROR(GetPageRecord(id, &page)) || page->HiiHandle == kPageHandleNone) continue;
      UINTN count = 0;
      if (EFI_ERROR(GetPageControlCount(id, &count))) continue;
      for (UINTN i = 0; i < count; i++) {
        CONTROL_RECORD* c = nullptr;
        if (EFI_ERROR(GetPageControl(id, i, &c))) continue;
        const UINT8* at = c->Opcode != 0 ? ControlOpcode(c) : ControlConditions(c);  // checks have no opcode
        if (at == nullptr || !OurPackage(at)) continue;
        Controls_.push_back(c);
        if (std::find(Pages_.begin(), Pages_.end(), id) == Pages_.end()) Pages_.push_back(id);
      }
    }
  }
  // True when Op lies in the parser-paths forms package.
  static bool OurPackage(const UINT8* Op) {
    for (UINTN f = 0; f + 1 < gFormsetCount; f++) {
      const UINT8* p = gFormsets[f].FormsPackage;
      UINT32 length = p[0] | p[1] << 8 | p[2] << 16;
      EFI_GUID g;
      memcpy(&g, p + 4 + 2, sizeof g);
      if (memcmp(&g, &kParserPathsGuid, sizeof g) == 0 && Op >= p && Op < p + length) return true;
    }
    return false;
  }
  CONTROL_RECORD* OfType(ControlType type, size_t n = 0) {
    for (CONTROL_RECORD* c : Controls_)
      if (ControlTypeOf(c) == type && n-- == 0) return c;
    ADD_FAILURE() << "no control of type " << static_cast<int>(type);
    return nullptr;
  }
  static void Put16(CONTROL_RECORD* c, uint16_t v) {
    ASSERT_EQ(WriteVariableSlice(c->VariableIndex, ControlVarOffset(c), 2, &v), EFI_SUCCESS);
  }
  static uint16_t Get16(CONTROL_RECORD* c) {
    uint16_t v = 0;
    EXPECT_EQ(ReadVariableSlice(c->VariableIndex, ControlVarOffset(c), 2, &v, FALSE), EFI_SUCCESS);
    return v;
  }

  setupdb::EngineSession Session_;
  std::vector<CONTROL_RECORD*> Controls_;
  std::vector<UINTN> Pages_;
};

// Every opcode kind the form set exists for is in its package.
TEST_F(BoardParserPaths, ThePackageHoldsTheOpcodeKindsTheBoardsPagesLack) {
  EXPECT_EQ(Session_.ParsedFormsets(), 1u) << "the database does not know the form set: it is parsed";
  const UINT8* package = nullptr;
  for (UINTN f = 0; f + 1 < gFormsetCount; f++)
    if (OurPackage(gFormsets[f].FormsPackage + 4)) package = gFormsets[f].FormsPackage;
  ASSERT_NE(package, nullptr);
  UINT32 length = package[0] | package[1] << 8 | package[2] << 16;
  std::set<UINT8> kinds;
  std::set<UINT8> refSizes;
  for (UINT32 at = 4; at + 2 <= length && (package[at + 1] & 0x7F) >= 2; at += package[at + 1] & 0x7F) {
    kinds.insert(package[at]);
    if (package[at] == EFI_IFR_REF_OP) refSizes.insert(package[at + 1] & 0x7F);
  }
  const UINT8 wanted[] = {EFI_IFR_PASSWORD_OP,     EFI_IFR_STRING_OP,       EFI_IFR_RULE_OP,      EFI_IFR_FORM_MAP_OP,
                          EFI_IFR_READ_OP,         EFI_IFR_WRITE_OP,        EFI_IFR_REFRESH_ID_OP, EFI_IFR_DEFAULTSTORE_OP,
                          EFI_IFR_INCONSISTENT_IF_OP, EFI_IFR_NO_SUBMIT_IF_OP, EFI_IFR_WARNING_IF_OP, EFI_IFR_DISABLE_IF_OP,
                          EFI_IFR_THIS_OP,         EFI_IFR_RULE_REF_OP,     EFI_IFR_AND_OP,       EFI_IFR_OR_OP,
                          EFI_IFR_NOT_OP,          EFI_IFR_EQ_ID_VAL_LIST_OP, EFI_IFR_MODULO_OP,  EFI_IFR_CONDITIONAL_OP,
                          EFI_IFR_DEFAULT_OP,      EFI_IFR_VALUE_OP};
  for (UINT8 k : wanted) EXPECT_EQ(kinds.count(k), 1u) << "opcode 0x" << std::hex << int(k);
  // REF2 (question, 17 bytes), REF3 (form set, 33), REF4 (device path, 35),
  // REF5 (no target, 13).
  EXPECT_EQ(refSizes, (std::set<UINT8>{13, 17, 33, 35}));
}

TEST_F(BoardParserPaths, TheParserMakesTheirRecords) {
  ASSERT_NE(OfType(ControlType::Password), nullptr);
  ASSERT_NE(OfType(ControlType::String), nullptr);
  ASSERT_NE(OfType(ControlType::Rule), nullptr);
  CONTROL_RECORD* limit = OfType(ControlType::Numeric, 0);
  ASSERT_NE(limit, nullptr);
  EXPECT_NE(limit->Flags & CONTROL_FLAG_REFRESH_ID, 0u) << "the refresh group";
  EXPECT_EQ(ControlStorageWidth(OfType(ControlType::String)), 24u);
  EXPECT_EQ(ControlStorageWidth(OfType(ControlType::Password)), 40u);
  size_t formMapPages = 0;
  for (UINTN id : Pages_) {
    PAGE_RECORD* page = nullptr;
    ASSERT_EQ(GetPageRecord(id, &page), EFI_SUCCESS);
    formMapPages += (page->Flags & PAGE_FLAG_FORM_MAP) != 0;
  }
  EXPECT_EQ(formMapPages, 1u);
}

// The checks of the Limit question test its own value (THIS), with the
// mode, the rule and the common operators.
TEST_F(BoardParserPaths, TheChecksWeighTheirQuestionsValue) {
  CONTROL_RECORD* mode = OfType(ControlType::OneOf);
  CONTROL_RECORD* limit = OfType(ControlType::Numeric, 0);
  CONTROL_RECORD* inconsistent = OfType(ControlType::InconsistentIf);
  CONTROL_RECORD* noSubmit = OfType(ControlType::NoSubmitIf);
  ASSERT_TRUE(mode && limit && inconsistent && noSubmit);
  struct Row {
    uint8_t Mode;
    uint16_t Limit;
    UINT8 Inconsistent, NoSubmit;
  };
  const Row rows[] = {
      {1, 950, kConditionInconsistent, kConditionShown}, {0, 950, kConditionShown, kConditionShown},
      {1, 7, kConditionShown, kConditionSubmitRefused},  {2, 7, kConditionShown, kConditionShown},
      {0, 7, kConditionShown, kConditionShown},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.Mode) + "/" + std::to_string(r.Limit));
    ASSERT_EQ(WriteVariableSlice(mode->VariableIndex, ControlVarOffset(mode), 1, &r.Mode), EFI_SUCCESS);
    Put16(limit, r.Limit);
    EXPECT_EQ(ControlEvalConditions(inconsistent), r.Inconsistent);
    EXPECT_EQ(ControlEvalConditions(noSubmit), r.NoSubmit);
  }
}

// The form map's READ stores (THIS * 2) + 1; the defaults: a constant
// expression default, a computed one, and the custom store's.
TEST_F(BoardParserPaths, FormMapReadsAndDefaultsTakeTheirPaths) {
  CONTROL_RECORD* limit = OfType(ControlType::Numeric, 0);
  CONTROL_RECORD* mapped = OfType(ControlType::Numeric, 1);
  CONTROL_RECORD* written = OfType(ControlType::Numeric, 2);
  ASSERT_TRUE(limit && mapped && written);
  ASSERT_NE(mapped->Flags & CONTROL_FLAG_MAP_OPCODES, 0u);
  Put16(mapped, 5);
  ControlEvalConditions(mapped);
  EXPECT_EQ(Get16(mapped), 11);
  ASSERT_EQ(limit->Width, 2);
  EXPECT_EQ(ControlStdDefault(limit)[0], 7) << "default value = 7";
  EXPECT_NE(written->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION, 0u) << "40 + 2 is computed when defaults load";
  UINT8 value[128] = {};
  EXPECT_NE(ControlEvalDefaultExpression(written, value), 0u);
  EXPECT_EQ(value[0] | value[1] << 8, 42);
  Put16(limit, 1);
  EXPECT_EQ(PageApplyDefaultStore(limit, 5), EFI_SUCCESS);
  EXPECT_EQ(Get16(limit), 500) << "the Factory store";
}

// REF2 and REF3 lead to the form map's question; REF4 names a device path
// no driver has (its own page); REF5 leads nowhere.
TEST_F(BoardParserPaths, TheRefFormsFindTheirDestinations) {
  UINTN formMap = 0;
  for (UINTN id : Pages_) {
    PAGE_RECORD* page = nullptr;
    ASSERT_EQ(GetPageRecord(id, &page), EFI_SUCCESS);
    if ((page->Flags & PAGE_FLAG_FORM_MAP) != 0) formMap = id;
  }
  ASSERT_NE(formMap, 0u);
  std::vector<CONTROL_RECORD*> refs;
  for (CONTROL_RECORD* c : Controls_)
    if (c->Opcode != 0 && ControlOpcode(c)[0] == EFI_IFR_REF_OP) refs.push_back(c);
  ASSERT_EQ(refs.size(), 4u);
  EXPECT_EQ(refs[0]->DestinationPageId, formMap) << "REF2";
  EXPECT_EQ(refs[1]->DestinationPageId, formMap) << "REF3";
}

#endif

}  // namespace
