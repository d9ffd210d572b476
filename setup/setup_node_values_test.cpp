// What nodes show and what edits write, on engine questions of a test
// formset: the one-of index with its repair (standard default, smallest
// option, the deletion lists, the width of the repaired write), the option
// number of an edit checked against the options, the reset-on-exit flag of
// reset-required questions, and the days of a month.
#include "setup/setup_node_values.h"

#include <gtest/gtest.h>

#include "engine/forms/testing/question_value_test_support.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/question_data.h"
#include "setup/setup_widget_event.h"

namespace {

using qtest::Bytes;
using qtest::ControlDef;
using qtest::Ifr;
using qtest::kVarEfi;
using qtest::kVarStoreEfi;
using qtest::operator+;

constexpr UINTN kOffset = 1;  // the one-of's byte in "Efi"

class NodeValues : public qtest::QuestionWorld {
 protected:
  // A 1-byte one-of at offset 1 of "Efi" with the options 5, 3 and 9, and a
  // 2-byte numeric at offset 4 and a text statement, both with the
  // reset-required flag.
  void BuildOneOf(UINT32 Variable = kVarEfi) {
    Ifr ifr;
    size_t oneOf = ifr.Number(EFI_IFR_ONE_OF_OP, 2, kVarStoreEfi, kOffset, 0, 0, 0, 0, 0, true);
    ifr.Option(1, EFI_IFR_TYPE_NUM_SIZE_8, 5);
    ifr.Option(1, EFI_IFR_TYPE_NUM_SIZE_8, 3);
    ifr.Option(1, EFI_IFR_TYPE_NUM_SIZE_8, 9);
    ifr.End();
    size_t numeric = ifr.Number(EFI_IFR_NUMERIC_OP, 3, kVarStoreEfi, 4, 0, 1, 0, 100, 1, false);
    size_t text = ifr.Op(EFI_IFR_TEXT_OP, qtest::Le16(1) + qtest::Le16(1) + qtest::Le16(1));
    ControlDef a, b, c;
    a.Type = ControlType::OneOf, a.Opcode = oneOf, a.QuestionId = 2, a.Variable = Variable;
    a.Flags = CONTROL_FLAG_RESET_REQUIRED;
    b.Type = ControlType::Numeric, b.Opcode = numeric, b.QuestionId = 3, b.Flags = CONTROL_FLAG_RESET_REQUIRED;
    c.Type = ControlType::Text, c.Opcode = text, c.Flags = CONTROL_FLAG_RESET_REQUIRED, c.Variable = 0;
    Build(ifr, {{a, b, c}});
    for (int Index = 0; Index < 3; Index++) {
      Items[Index].Origin = kItemOriginEngine;
      Items[Index].ItemKind = kItemValue;
      Items[Index].Data = Control(1, Index);
    }
  }
  void TearDown() override {
    for (SETUP_NODE_ITEM& Item : Items) {
      PoolFree(Item.Options);
      Item = {};
    }
    gResetOnExit = FALSE;
    QuestionWorld::TearDown();
  }
  VOID Activate(SETUP_NODE_ITEM* Item, const VOID* Data) {
    CONTROL_EVENT Event = {kEventActivate};
    SetupWidgetEvent(reinterpret_cast<UINT64>(Item), &Event, const_cast<VOID*>(Data));
  }
  SETUP_NODE_ITEM Items[3] = {};
};

TEST_F(NodeValues, OneOfIndexRepairsAValueOutsideItsOptions) {
  struct Case {
    const char* Name;
    UINT32 Variable;
    UINT8 Current, StdDefault;
    UINT64 Index;
    UINT8 Stored;  // the current value afterwards
  } cases[] = {
      {"an option", kVarEfi, 9, 5, 2, 9},
      {"to the standard default", kVarEfi, 7, 5, 0, 5},
      {"to the smallest option", kVarEfi, 7, 8, 1, 3},
      {"the deletion list shows 0", 9, 9, 5, 0, 9},
  };
  bool First = true;
  for (const Case& c : cases) {
    if (!First) {
      TearDown();
      SetUp();
    }
    First = false;
    BuildOneOf(c.Variable);
    SetCached(c.Variable, 0, {0x11, c.Current, 0xAA, 0x22});
    UINT8 StdDefault = c.StdDefault;
    ASSERT_EQ(AccessVariableSlice(TRUE, gStdDefaultValues, c.Variable, kOffset, 1, &StdDefault), EFI_SUCCESS);
    UINT64 Index = 99;
    ASSERT_TRUE(SetupOneOfCurrentIndex(&Items[0], &Index)) << c.Name;
    EXPECT_EQ(Index, c.Index) << c.Name;
    EXPECT_EQ(Slice(c.Variable, 0, 4), Bytes({0x11, c.Stored, 0xAA, 0x22}))
        << c.Name << ": only the question's own byte may change";
    VOID* Text = nullptr;
    UINT32 Length = 0;
    SetupNodeComputeText(&Items[0], &Text, &Length);
    ASSERT_EQ(Length, 8u) << c.Name;
    EXPECT_EQ(*static_cast<UINT64*>(Text), c.Index) << c.Name;
    PoolFree(Text);
  }
}

TEST_F(NodeValues, OneOfEditChecksTheOptionNumberAndSetsResetOnExit) {
  BuildOneOf();
  SetCached(kVarEfi, kOffset, {5});
  struct Case {
    UINT32 Option;
    UINT8 Stored;
    BOOLEAN Reset;
  } cases[] = {{3, 5, FALSE}, {0xFFFFFFFF, 5, FALSE}, {2, 9, TRUE}, {1, 3, TRUE}};
  for (const Case& c : cases) {
    gResetOnExit = FALSE;
    Activate(&Items[0], &c.Option);
    EXPECT_EQ(Slice(kVarEfi, kOffset, 1), Bytes({c.Stored})) << c.Option;
    EXPECT_EQ(gResetOnExit, c.Reset) << c.Option;
  }
}

TEST_F(NodeValues, NumericWithResetRequiredSetsTheFlagAndATextStatementNever) {
  BuildOneOf();
  SetCached(kVarEfi, 0, Bytes(8, 0));
  UINT16 Value = 42;
  Activate(&Items[2], &Value);
  EXPECT_FALSE(gResetOnExit) << "a text statement";
  EXPECT_EQ(Slice(kVarEfi, 4, 2), Bytes({0, 0})) << "a text statement writes nothing";
  Activate(&Items[1], &Value);
  EXPECT_TRUE(gResetOnExit);
  EXPECT_EQ(Slice(kVarEfi, 4, 2), Bytes({42, 0}));
}

TEST_F(NodeValues, NumericValueRecordCarriesWidthBoundsAndDisplay) {
  BuildOneOf();
  SETUP_NODE Node = {};
  Node.Item = &Items[1];
  Node.ValueSource = kQuestionDataSigned16;
  VOID* Record = SetupNodeComputeValue(&Node);
  ASSERT_NE(Record, nullptr);
  const QUESTION_DATA_NUMERIC16* Numeric = static_cast<const QUESTION_DATA_NUMERIC16*>(Record);
  EXPECT_EQ(Numeric->Kind, kQuestionDataSigned16);
  EXPECT_EQ(Numeric->Minimum, 0);
  EXPECT_EQ(Numeric->Maximum, 100);
  EXPECT_EQ(Numeric->Step, 1);
  SetupFreeValueRecord(Record);
  Node.Item = &Items[0];
  Record = SetupNodeComputeValue(&Node);
  ASSERT_NE(Record, nullptr);
  const QUESTION_DATA_OPTIONS* Options = static_cast<const QUESTION_DATA_OPTIONS*>(Record);
  EXPECT_EQ(Options->Kind, kQuestionDataOptions);
  EXPECT_EQ(Options->OptionCount, 3);
  SetupFreeValueRecord(Record);
}

// A numeric cut short before its flags byte, with its scope bit set: the
// display comes from the opcode's own bytes only, never from the END that
// follows it (0x29, whose bits would read as hexadecimal).
TEST_F(NodeValues, NumericCutBeforeItsFlagsReadsNoDisplayFromTheNextOpcode) {
  Ifr ifr;
  size_t numeric = ifr.Op(EFI_IFR_NUMERIC_OP,
                          qtest::Le16(1) + qtest::Le16(1) + qtest::Le16(3) + qtest::Le16(kVarStoreEfi) +
                              qtest::Le16(4) + Bytes{0},
                          true);
  ifr.End();
  ControlDef def;
  def.Type = ControlType::Numeric, def.Opcode = numeric, def.QuestionId = 3;
  Build(ifr, {{def}});
  Items[0].Origin = kItemOriginEngine;
  Items[0].ItemKind = kItemValue;
  Items[0].Data = Control(1, 0);
  SETUP_NODE Node = {};
  Node.Item = &Items[0];
  Node.ValueSource = kQuestionDataSigned8;
  VOID* Record = SetupNodeComputeValue(&Node);
  ASSERT_NE(Record, nullptr);
  const QUESTION_DATA_NUMERIC8* Numeric = static_cast<const QUESTION_DATA_NUMERIC8*>(Record);
  EXPECT_EQ(Numeric->DisplayFlags, 0);
  EXPECT_EQ(Numeric->Kind, kQuestionDataSigned8);
  SetupFreeValueRecord(Record);
}

TEST(NodeDays, DaysOfTheMonthWithTheLeapYears) {
  struct Case {
    UINT16 Year;
    UINT8 Month, Days;
  } cases[] = {{2000, 2, 29}, {2024, 2, 29}, {1900, 2, 28}, {2023, 2, 28}, {2023, 4, 30},
               {2023, 12, 31}, {2023, 0, 0}, {2023, 13, 0}};
  for (const Case& c : cases) EXPECT_EQ(SetupDaysInMonth(c.Year, c.Month), c.Days) << c.Year << "-" << (int)c.Month;
}

}  // namespace
