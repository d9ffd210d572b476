// Tests of question conditions: the condition classes of nested
// conditions, access-level overrides, the bound on open scopes, the
// inconsistent-if and no-submit-if checks with their message boxes, and
// defaults from default stores.
#include "engine/forms/question_conditions.h"

#include "engine/core/post_manager_protocol.h"
#include "engine/forms/testing/question_value_test_support.h"

namespace qtest {
namespace {

// Emit turns a value into opcodes. Q1IsOne reads question 1, so one stream gives different results
// as the cached byte changes; Broken makes the evaluation fail.
enum class Expr { True, False, Q1IsOne, Broken };

struct Box {
  std::u16string Title, Message;
  UINT8 Type;
};
// RecordBox is a bare function pointer in a protocol table and gets no context, so it reaches the
// running fixture's Boxes_ through this pointer. It is set from SetUp to TearDown and null
// outside.
std::vector<Box>* gBoxes = nullptr;
EFI_STATUS EFIAPI RecordBox(CHAR16* Title, CHAR16* Message, UINT8 BoxType, UINT8* Button) {
  gBoxes->push_back({Title, Message, BoxType});
  return EFI_SUCCESS;
}

class QuestionConditionsTest : public QuestionWorld {
 protected:
  void SetUp() override {
    QuestionWorld::SetUp();
    gBoxes = &Boxes_;
  }
  void TearDown() override {
    // The handle is null unless InstallPostManager ran and the test did not uninstall by itself.
    // The protocol entry points at the member Post_, so it has to go before the fixture is
    // destroyed.
    if (PostHandle_ != nullptr)
      gBS->UninstallMultipleProtocolInterfaces(PostHandle_, GuidPtr(gPostManagerProtocolGuid), &Post_, nullptr);
    gBoxes = nullptr;
    QuestionWorld::TearDown();
  }
  void InstallPostManager() {
    Post_ = {};
    Post_.PostMessageBox = RecordBox;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&PostHandle_, GuidPtr(gPostManagerProtocolGuid), &Post_, nullptr),
              EFI_SUCCESS);
  }
  static void Emit(Ifr& ifr, Expr e) {
    switch (e) {
      case Expr::True: ifr.True(); break;
      case Expr::False: ifr.False(); break;
      case Expr::Q1IsOne: ifr.EqIdVal(1, 1); break;
      case Expr::Broken: ifr.Op(EFI_IFR_AND_OP); break;  // no operands
    }
  }
  // The question that EQ_ID_VAL tests: NUMERIC q1, byte 0 of the EFI store.
  static ControlDef Q1(size_t at) {
    ControlDef c;
    c.Opcode = at;
    c.QuestionId = 1;
    return c;
  }
  std::vector<Box> Boxes_;
  POST_MANAGER_PROTOCOL Post_{};
  EFI_HANDLE PostHandle_ = nullptr;
};

TEST_F(QuestionConditionsTest, NestedConditionsGiveOneClass) {
  struct Case {
    const char* Name;
    std::vector<std::pair<uint8_t, Expr>> Conditions;  // outermost first
    uint8_t Q1;
    UINT8 Class;
  } cases[] = {
      {"none", {}, 0, kConditionShown},
      {"suppress true", {{EFI_IFR_SUPPRESS_IF_OP, Expr::True}}, 0, kConditionHidden},
      {"suppress false", {{EFI_IFR_SUPPRESS_IF_OP, Expr::False}}, 0, kConditionShown},
      {"disable true", {{EFI_IFR_DISABLE_IF_OP, Expr::True}}, 0, kConditionHidden},
      {"gray true", {{EFI_IFR_GRAY_OUT_IF_OP, Expr::True}}, 0, kConditionGrayedOut},
      {"gray true in suppress false",
       {{EFI_IFR_SUPPRESS_IF_OP, Expr::False}, {EFI_IFR_GRAY_OUT_IF_OP, Expr::True}}, 0, kConditionGrayedOut},
      {"gray true in suppress true",
       {{EFI_IFR_SUPPRESS_IF_OP, Expr::True}, {EFI_IFR_GRAY_OUT_IF_OP, Expr::True}}, 0, kConditionHidden},
      {"gray false in suppress true",
       {{EFI_IFR_SUPPRESS_IF_OP, Expr::True}, {EFI_IFR_GRAY_OUT_IF_OP, Expr::False}}, 0, kConditionHidden},
      {"suppress true in gray true",
       {{EFI_IFR_GRAY_OUT_IF_OP, Expr::True}, {EFI_IFR_SUPPRESS_IF_OP, Expr::True}}, 0, kConditionHidden},
      {"question value holds", {{EFI_IFR_SUPPRESS_IF_OP, Expr::Q1IsOne}}, 1, kConditionHidden},
      {"question value does not hold", {{EFI_IFR_SUPPRESS_IF_OP, Expr::Q1IsOne}}, 2, kConditionShown},
      {"gray on question value", {{EFI_IFR_GRAY_OUT_IF_OP, Expr::Q1IsOne}}, 1, kConditionGrayedOut},
      {"failed expression counts as false", {{EFI_IFR_SUPPRESS_IF_OP, Expr::Broken}}, 0, kConditionShown},
  };
  Ifr ifr;
  ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
  size_t q1 = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreEfi, 0, 0, 0, 0, 255, 1, false);
  std::vector<ControlDef> page = {Q1(q1)};
  for (size_t i = 0; i < std::size(cases); i++) {
    ControlDef c;
    c.Type = ControlType::OneOf;
    c.QuestionId = uint16_t(10 + i);
    for (const auto& [op, e] : cases[i].Conditions) {
      size_t at = ifr.Cond(op);
      // Conditions are emitted from the outermost inward and the record keeps the first one, so
      // the evaluation starts outside and meets the nested scopes on its way to the opcode.
      if (c.Condition == kNone) c.Condition = at;
      Emit(ifr, e);
    }
    c.Opcode = ifr.Number(EFI_IFR_ONE_OF_OP, c.QuestionId, kVarStoreEfi, uint16_t(1 + i), 0, 0, 0, 0, 0, true);
    ifr.Option(0x20, EFI_IFR_TYPE_NUM_SIZE_8, 0);
    ifr.End();
    // One END for each opened condition; the END above closed the one-of itself. A missing one
    // would nest the next case inside this one.
    for (size_t k = 0; k < cases[i].Conditions.size(); k++) ifr.End();
    page.push_back(c);
  }
  ifr.End();
  Build(ifr, {page});
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].Name);
    // q1 is control 0 of the page, so case i is control 1 + i. The cached byte is set anew per
    // case: with Q1IsOne under SUPPRESS_IF, 1 hides the control and 2 shows it.
    SetCached(kVarEfi, 0, {cases[i].Q1});
    EXPECT_EQ(ControlEvalConditions(Control(1, 1 + i)), cases[i].Class);
  }
}

// In these rows attribute 0 leaves the class to the conditions, while a nonzero attribute replaces
// them. At level 1 the attribute 1 shows, 2 grays out and 3 hides; at levels 0 and 2 the control
// is shown. So {2, 1, true} is grayed out and {2, 2, true} is shown, although the SUPPRESS_IF
// around both is true.
TEST_F(QuestionConditionsTest, AccessAttributeOverridesConditionsAtUserLevel) {
  struct Case {
    UINT32 Attribute;
    UINT8 Level;
    bool Suppressed;
    UINT8 Class;
  } cases[] = {
      {2, 1, false, kConditionGrayedOut}, {3, 1, false, kConditionHidden}, {1, 1, true, kConditionShown},
      {2, 2, true, kConditionShown},      {3, 2, false, kConditionShown},  {3, 0, true, kConditionShown},
      {0, 1, true, kConditionHidden},     {0, 1, false, kConditionShown},  {2, 1, true, kConditionGrayedOut},
  };
  Ifr ifr;
  ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
  size_t plain = ifr.Number(EFI_IFR_NUMERIC_OP, 5, kVarStoreEfi, 0, 0, 0, 0, 9, 1, false);
  size_t suppress = ifr.Cond(EFI_IFR_SUPPRESS_IF_OP);
  ifr.True();
  size_t hidden = ifr.Number(EFI_IFR_NUMERIC_OP, 6, kVarStoreEfi, 0, 0, 0, 0, 9, 1, false);
  ifr.End();
  ifr.End();
  std::vector<ControlDef> page;
  for (const Case& c : cases) {
    ControlDef s;
    s.Opcode = c.Suppressed ? hidden : plain;
    s.Condition = c.Suppressed ? suppress : kNone;
    s.Flags = c.Attribute << CONTROL_FLAG_ACCESS_SHIFT;
    page.push_back(s);
  }
  Build(ifr, {page});
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE("case " + std::to_string(i));
    AccessLevel = cases[i].Level;
    EXPECT_EQ(ControlEvalConditions(Control(1, i)), cases[i].Class);
  }
}

// Depths 49 and 60 lie on either side of the bound of 50. Each SUPPRESS_IF is false, so the
// conditions alone would show the control, and a hidden result at 60 can come only from the bound.
TEST_F(QuestionConditionsTest, ScopesBeyondTheBoundHideTheControl) {
  for (size_t depth : {kMaxConditionScopes - 1, kMaxConditionScopes + 10}) {
    SCOPED_TRACE(depth);
    Ifr ifr;
    size_t first = kNone;
    for (size_t i = 0; i < depth; i++) {
      size_t at = ifr.Cond(EFI_IFR_SUPPRESS_IF_OP);
      if (first == kNone) first = at;
      ifr.False();
    }
    size_t q = ifr.Number(EFI_IFR_NUMERIC_OP, 7, kVarStoreEfi, 0, 0, 0, 0, 9, 1, false);
    for (size_t i = 0; i < depth; i++) ifr.End();
    ControlDef c;
    c.Opcode = q;
    c.Condition = first;
    // Each depth needs a fresh world. The framework has already called SetUp once, so the pair
    // runs in this order, and the framework's own TearDown then matches the last SetUp.
    TearDown();
    SetUp();
    Build(ifr, {{c}});
    EXPECT_EQ(ControlEvalConditions(Control(1, 0)),
              depth > kMaxConditionScopes ? kConditionHidden : kConditionShown);
  }
}

TEST_F(QuestionConditionsTest, InconsistentAndNoSubmitChecksShowTheirText) {
  Ifr ifr;
  ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
  size_t q1 = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreEfi, 0, 0, 0, 0, 255, 1, true);
  // The last argument is a string id: 2 selects "Values do not agree" and 3 below selects "Cannot
  // submit now", as ids count from 1 in the list given to Build.
  size_t inconsistent = ifr.Check(EFI_IFR_INCONSISTENT_IF_OP, 2);
  ifr.EqIdVal(1, 3);
  ifr.End();
  ifr.End();
  ifr.End();
  ifr.Op(EFI_IFR_FORM_OP, Le16(2) + Le16(1), true);
  size_t q2 = ifr.Number(EFI_IFR_NUMERIC_OP, 2, kVarStoreEfi, 1, 0, 0, 0, 255, 1, true);
  size_t nosubmit = ifr.Check(EFI_IFR_NO_SUBMIT_IF_OP, 3);
  ifr.Op(EFI_IFR_EQ_ID_VAL_OP, Le16(2) + Le16(4));
  ifr.End();
  ifr.End();
  ifr.End();
  // A check is a control without a question: QuestionId is 0, and Condition points at the check
  // opcode, from which its class is evaluated.
  ControlDef check9;
  check9.Type = ControlType::InconsistentIf;
  check9.Condition = inconsistent;
  check9.QuestionId = 0;
  ControlDef check22 = check9;
  check22.Type = ControlType::NoSubmitIf;
  check22.Condition = nosubmit;
  ControlDef second = Q1(q2);
  second.QuestionId = 2;
  Build(ifr, {{Q1(q1), check9}, {second, check22}}, {u"one", u"Values do not agree", u"Cannot submit now"});
  InstallPostManager();

  // q1 = 3 makes the check on page 1 hold, while q2 = 0 leaves the one on page 2 false, so one box
  // appears and submitting is still allowed.
  SetCached(kVarEfi, 0, {3, 0});
  EXPECT_EQ(ControlEvalConditions(Control(1, 1)), kConditionInconsistent);
  EXPECT_TRUE(PageCheckInconsistent(1));
  ASSERT_EQ(Boxes_.size(), 1u);
  EXPECT_EQ(Boxes_[0].Message, u"Values do not agree");
  EXPECT_EQ(Boxes_[0].Type, 1);
  EXPECT_FALSE(SetupCheckSubmitAllowed()) << "q2 is not 4";
  EXPECT_EQ(Boxes_.size(), 1u);

  SetCached(kVarEfi, 0, {0, 4});
  EXPECT_FALSE(PageCheckInconsistent(1));
  EXPECT_EQ(ControlEvalConditions(Control(2, 1)), kConditionSubmitRefused);
  EXPECT_TRUE(SetupCheckSubmitAllowed()) << "a failing check on any page refuses the submit";
  ASSERT_EQ(Boxes_.size(), 2u);
  EXPECT_EQ(Boxes_[1].Message, u"Cannot submit now");

  // Without a box to show it in, the refusal still stands.
  gBS->UninstallMultipleProtocolInterfaces(PostHandle_, GuidPtr(gPostManagerProtocolGuid), &Post_, nullptr);
  PostHandle_ = nullptr;
  EXPECT_TRUE(SetupCheckSubmitAllowed());
  EXPECT_EQ(Boxes_.size(), 2u);
}

TEST_F(QuestionConditionsTest, DefaultStoreWritesMatchingDefaults) {
  Ifr ifr;
  ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
  size_t a = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreEfi, 4, 0, 1, 0, 0xFFFF, 1, false);
  size_t b = ifr.Number(EFI_IFR_NUMERIC_OP, 2, kVarStoreEfi, 8, 0, 0, 0, 0xFF, 1, true);
  // The type OTHER means that the default is not stored in the opcode but computed by the VALUE
  // expression nested in its scope, here the constant 0x42.
  ifr.Op(EFI_IFR_DEFAULT_OP, Le16(0) + Bytes{EFI_IFR_TYPE_OTHER}, true);
  ifr.Op(EFI_IFR_VALUE_OP, {}, true);
  ifr.Op(EFI_IFR_UINT8_OP, {0x42});
  ifr.End();
  ifr.End();
  ifr.End();
  ifr.End();
  ControlDef ca = Q1(a);
  ca.Mfg = {0, 0};
  ca.Std = {0, 0};
  // Pairs of a default store id and its little-endian bytes: store 0x10 gives 0x1234 and store
  // 0x20 gives 0x5678.
  ca.Extra = {{0x10, {0x34, 0x12}}, {0x20, {0x78, 0x56}}};
  ControlDef cb = Q1(b);
  cb.QuestionId = 2;
  // The flag has PageApplyDefaultStore evaluate the DEFAULT expression for this control, which has
  // no entry for store 0x20.
  cb.Flags = CONTROL_FLAG_DEFAULT_EXPRESSION;
  Build(ifr, {{ca, cb}});
  // Control 0 merely names the page: control 1 on it is written by the same call.
  EXPECT_EQ(PageApplyDefaultStore(Control(1, 0), 0x20), EFI_SUCCESS);
  EXPECT_EQ(Slice(kVarEfi, 4, 2), (Bytes{0x78, 0x56}));
  EXPECT_EQ(Slice(kVarEfi, 8, 1), (Bytes{0x42})) << "the expression default of a flagged control";
  EXPECT_EQ(PageApplyDefaultStore(Control(1, 0), 0x10), EFI_SUCCESS);
  EXPECT_EQ(Slice(kVarEfi, 4, 2), (Bytes{0x34, 0x12}));
  UINT8 value[128] = {};
  EXPECT_EQ(ControlEvalDefaultExpression(Control(1, 1), value), 1u);
  EXPECT_EQ(value[0], 0x42);
  EXPECT_EQ(ControlEvalDefaultExpression(Control(1, 0), value), 0u) << "no DEFAULT in its scope";
}

}  // namespace
}  // namespace qtest
