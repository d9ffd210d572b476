// Question rows: the widget class, value kind, holder kind and element of
// each control type's value node (numeric by width and display), the rows
// that hold the prompt only (a REF, a subtitle), the two options of a
// check box, the page lookup by id and the language snapshot put back.
#include "setup/question_rows.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "setup/setup_node_tree.h"
#include "setup/testing/setup_test_support.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/testing/forms_test_fixture.h"

namespace {

class QuestionRows : public setuptest::PlatformTest {};

CONTROL_RECORD Control(ControlType Type, const std::vector<UINT8>* Opcode = nullptr) {
  CONTROL_RECORD C = {};
  C.Type = static_cast<UINT16>(Type);
  C.HiiHandle = 0x1234;
  if (Opcode != nullptr) C.Opcode = reinterpret_cast<UINT64>(Opcode->data());
  return C;
}

// A NUMERIC opcode with its flags byte (size code and display) at 13,
// after the opcode and question headers, and a minimum whose low byte
// (at 14) reads as other flags: the kinds come from byte 13.
std::vector<UINT8> Numeric(UINT8 Flags) {
  std::vector<UINT8> Op(0x1A, 0);
  Op[0] = 0x07;
  Op[1] = 0x1A;
  Op[13] = Flags;
  Op[14] = 0x28;  // the low byte of 9000 (0x2328): size 0 and hexadecimal, read as flags
  return Op;
}

TEST_F(QuestionRows, EachControlTypeGetsItsWidgetAndValueKind) {
  std::vector<UINT8> U8Dec = Numeric(0x10), U16Hex = Numeric(0x21), S32 = Numeric(0x02), U64Dec = Numeric(0x13),
                     S8 = Numeric(0x00), Sub = {0x02, 0x07, 0, 0, 0, 0, 0};
  struct Case {
    ControlType Type;
    const std::vector<UINT8>* Opcode;
    UINT32 Format, Source, Kind, Element;
    UINT8 Callback;
  } Cases[] = {
      {ControlType::Goto, nullptr, 105, 201, kKindStaticText, 0x10002, 1},
      {ControlType::Action, nullptr, 105, 201, kKindStaticText, 0x10002, 1},
      {ControlType::Label, nullptr, 105, 201, kKindStaticText, 0x10001, 0},
      {ControlType::Text, nullptr, 105, 0, kKindStaticText, 0x10007, 0},
      {ControlType::Date, nullptr, 108, 201, kKindDateEdit, 0x1000F, 0},
      {ControlType::Time, nullptr, 109, 201, kKindTimeEdit, 0x10010, 0},
      {ControlType::OneOf, nullptr, 106, 202, kKindPopupSelector, 0x1000A, 1},
      {ControlType::CheckBox, nullptr, 107, 0, kKindCheckBox, 0x10004, 1},
      {ControlType::Numeric, &U8Dec, 101, 208, kKindEditBox, 0x10012, 1},
      {ControlType::Numeric, &U16Hex, 102, 209, kKindEditBox, 0x10012, 1},
      {ControlType::Numeric, &S32, 112, 206, kKindEditBox, 0x10012, 1},
      {ControlType::Numeric, &U64Dec, 104, 211, kKindEditBox, 0x10012, 1},
      {ControlType::Numeric, &S8, 110, 204, kKindEditBox, 0x10012, 1},
      {ControlType::Numeric, &Sub, 101, 208, kKindEditBox, 0x10012, 1},  // not NUMERIC: hexadecimal, by its width
      {ControlType::Password, nullptr, 114, 201, kKindEditBox, 0x1000C, 1},
      {ControlType::String, nullptr, 105, 201, kKindEditBox, 0x10012, 1},
  };
  for (const Case& C : Cases) {
    CONTROL_RECORD Record = Control(C.Type, C.Opcode);
    SETUP_NODE Value = {};
    SetWidgetTypeForQuestion(&Value, &Record);
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(C.Type) << " flags "
                                    << (C.Opcode != nullptr && C.Opcode->size() > 13 ? int((*C.Opcode)[13]) : -1));
    EXPECT_EQ(Value.ValueFormat, C.Format);
    EXPECT_EQ(Value.ValueSource, C.Source);
    EXPECT_EQ(Value.Kind, C.Kind);
    EXPECT_EQ(Value.ElementId, C.Element);
    EXPECT_EQ(Value.HasCallback, C.Callback);
  }
  SETUP_NODE Untouched = {};
  Untouched.Kind = 77;
  CONTROL_RECORD Rule = Control(ControlType::Rule);
  SetWidgetTypeForQuestion(&Untouched, &Rule);
  EXPECT_EQ(Untouched.Kind, 77u) << "a type without a widget leaves the node";
}

TEST_F(QuestionRows, RowsHoldPromptAndValueButARefOrSubtitleOnlyItsPrompt) {
  std::vector<UINT8> Sub = {0x02, 0x07, 0, 0, 0, 0, 0};
  std::vector<UINT8> TextOp = {0x03, 0x08, 0, 0, 0, 0, 0, 0};
  struct Case {
    ControlType Type;
    const std::vector<UINT8>* Opcode;
    UINT32 PromptKind, PromptElement;
    bool HasValue;
  } Cases[] = {
      {ControlType::Goto, nullptr, kKindButton, 0x10002, false},
      {ControlType::Subtitle, &Sub, kKindStaticText, 0x10005, false},
      {ControlType::Text, &TextOp, kKindStaticText, 0x10006, true},
      {ControlType::CheckBox, nullptr, kKindStaticText, 0x10009, true},
      {ControlType::Numeric, nullptr, kKindStaticText, 0x10001, true},
  };
  SETUP_NODE List = {};
  std::vector<CONTROL_RECORD> Records;
  Records.reserve(8);
  for (const Case& C : Cases) {
    Records.push_back(Control(C.Type, C.Opcode));
    SETUP_NODE* Row = SetupNodeBuildQuestionRow(&List, &Records.back());
    ASSERT_NE(Row, nullptr);
    SCOPED_TRACE(static_cast<int>(C.Type));
    EXPECT_EQ(Row->Parent, &List);
    EXPECT_EQ(Row->Kind, static_cast<UINT32>(kKindItemRow));
    EXPECT_EQ(Row->ElementId, kElementQuestionRow);
    EXPECT_EQ(Row->Item->ItemKind, kItemQuestionRow);
    EXPECT_EQ(Row->Item->Origin, kItemOriginEngine);
    EXPECT_EQ(Row->Item->Data, &Records.back());
    SETUP_NODE* Prompt = Row->FirstChild;
    ASSERT_NE(Prompt, nullptr);
    EXPECT_EQ(Prompt->Item->ItemKind, kItemPrompt);
    EXPECT_EQ(Prompt->Kind, C.PromptKind);
    EXPECT_EQ(Prompt->ElementId, C.PromptElement);
    EXPECT_EQ(Prompt->ValueFormat, 105u);
    EXPECT_EQ(Prompt->Next != nullptr, C.HasValue);
    if (C.HasValue) {
      EXPECT_EQ(Prompt->Next->Item->ItemKind, kItemValue);
      EXPECT_EQ(Prompt->Next->Dirty, kDirtyValue);
    }
  }
  UINTN Rows = 0;
  for (SETUP_NODE* Row = List.FirstChild; Row != nullptr; Row = Row->Next) Rows++;
  EXPECT_EQ(Rows, sizeof Cases / sizeof Cases[0]);
  for (SETUP_NODE* Row = List.FirstChild; Row != nullptr;) {
    SETUP_NODE* Next = Row->Next;
    SetupNodeReleaseTree(Row);  // the items (the tree's free takes the nodes only)
    SetupNodeFreeTree(Row);
    Row = Next;
  }
}

TEST_F(QuestionRows, ACheckBoxGetsTheOptionsZeroAndOne) {
  CONTROL_RECORD Record = Control(ControlType::CheckBox);
  SETUP_NODE_ITEM Item = {};
  Item.Origin = kItemOriginEngine;
  Item.Data = &Record;
  ASSERT_EQ(BuildOneOfOptionList(&Item), EFI_SUCCESS);
  ASSERT_NE(Item.Options, nullptr);
  EXPECT_EQ(Item.Options->Count, 2);
  UINT64 First = Item.Options->Entries[0].Value;  // packed entries: read by value
  UINT64 Second = Item.Options->Entries[1].Value;
  EXPECT_EQ(First, 0u);
  EXPECT_EQ(Second, 1u);
  EXPECT_EQ(Item.Options->HiiHandle, reinterpret_cast<VOID*>(0x1234));
  ASSERT_EQ(BuildOneOfOptionList(&Item), EFI_SUCCESS) << "the old vector is freed, not leaked";
  PoolFree(Item.Options);
  SETUP_NODE_ITEM Empty = {};
  EXPECT_EQ(BuildOneOfOptionList(&Empty), EFI_INVALID_PARAMETER);
}

TEST_F(QuestionRows, TheLanguageSnapshotComesBackOnlyWhenItChanged) {
  MemCopy(gPlatformLangCache, "en-US", 6);
  TakeEntrySnapshot();
  MemCopy(gPlatformLangCache, "fr-FR", 6);
  RestoreEntrySnapshot();
  EXPECT_STREQ(reinterpret_cast<char*>(gPlatformLangCache), "en-US");
  RestoreEntrySnapshot();
  EXPECT_STREQ(reinterpret_cast<char*>(gPlatformLangCache), "en-US");
}

}  // namespace

namespace {

// Pages of two formsets (class 1 the setup's own, class 2 another) and of
// one without formset GUID are found by id, by form id in the setup's
// formset, and by form id and GUID; pages without HII handle are passed over.
class PageLookups : public formstest::FormsTest {};

TEST_F(PageLookups, PagesAreFoundByIdFormIdAndFormsetGuid) {
  const std::string Pages =
      "class 1 guid=7B59104A-C00D-4158-87FF-F04D6396A915\n"
      "class 2 guid=A4C1D36E-58B2-4F07-9B3E-610D7C2AE495\n"
      "page 0 class=0\n"
      "page 1 class=2 form=5\n"
      "page 2 class=1 form=5\n"
      "page 3 class=1 form=6\n"
      "page 4 class=2 form=6\n"
      "page 5 class=1 form=7\n";
  ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(1, 4), Pages)), EFI_SUCCESS);
  for (UINTN Id = 1; Id <= 5; Id++) {
    PAGE_RECORD* Page = nullptr;
    ASSERT_EQ(GetPageRecord(Id, &Page), EFI_SUCCESS);
    Page->HiiHandle = Id == 5 ? kPageHandleNone : 0x100 + Id;
  }
  const EFI_GUID Other = {0xA4C1D36E, 0x58B2, 0x4F07, {0x9B, 0x3E, 0x61, 0x0D, 0x7C, 0x2A, 0xE4, 0x95}};
  struct Case {
    PAGE_RECORD* Found;
    UINT16 PageId;  // 0: none
  } Cases[] = {
      {FindFormById(3), 3},
      {FindFormById(5), 0},  // no HII handle
      {FindFormByQuestionKey(5), 2},
      {FindFormByQuestionKey(6), 3},
      {FindFormByQuestionKey(7), 0},
      {FindFormByKeyAndGuid(6, &Other), 4},
      {FindFormByKeyAndGuid(5, &gSetupOwnFormsetGuid), 2},
      {FindFormByKeyAndGuid(9, &Other), 0},
  };
  for (UINTN I = 0; I < sizeof Cases / sizeof Cases[0]; I++) {
    EXPECT_EQ(Cases[I].Found != nullptr ? Cases[I].Found->PageId : 0, Cases[I].PageId) << "case " << I;
  }
}

}  // namespace
