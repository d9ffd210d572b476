// The rows of the Advanced frame's built form pages after a reload of the
// forms, over the reference board's forms: every question row (and each of
// its children) of every built page points at the record of its position
// again, the rows themselves stay, and a page whose node was built for
// another form is left alone.
#include <gtest/gtest.h>

#include <vector>

#include "engine/forms/setup_pages.h"
#include "setup/form_page_builder.h"
#include "setup/form_page_records.h"
#include "setup/question_list_rows.h"
#include "setup/setup_node_values.h"
#include "setup/testing/form_area_fixture.h"

namespace {

using formareatest::FormAreaTest;

class QuestionRowsRebind : public FormAreaTest {
 protected:
  // The question rows of a page node, in order.
  static std::vector<SETUP_NODE*> QuestionRows(SETUP_NODE* Page) {
    std::vector<SETUP_NODE*> Out;
    for (SETUP_NODE* Row : Rows(Page)) {
      if (SetupItemPresent(Row->Item) && Row->Item->Origin == kItemOriginEngine && Row->Item->ItemKind == kItemQuestionRow)
        Out.push_back(Row);
    }
    return Out;
  }
  // The payload of a page's back row (the header of its question list).
  static FORM_BACK_PAYLOAD* BackPayload(SETUP_NODE* Page) {
    std::vector<SETUP_NODE*> All = Rows(Page);
    if (All.empty() || All.front()->ElementId != kElementBackRow) return nullptr;
    for (SETUP_NODE* Child = All.front()->FirstChild; Child != nullptr; Child = Child->Next) {
      if (SetupItemPresent(Child->Item) && Child->Item->ItemKind == kItemPagePath)
        return static_cast<FORM_BACK_PAYLOAD*>(Child->Item->Data);
    }
    return nullptr;
  }
  // Points Row and its children at Record.
  static void PointAt(SETUP_NODE* Row, VOID* Record) {
    Row->Item->Data = Record;
    for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr; Child = Child->Next) {
      if (SetupItemPresent(Child->Item) && Child->Item->Origin == kItemOriginEngine) Child->Item->Data = Record;
    }
  }
};

TEST_F(QuestionRowsRebind, AReloadPointsTheRowsOfEveryBuiltPageAtTheNewRecords) {
  const UINT16 Forms[] = {10003, 10009, 10601};
  std::vector<std::vector<SETUP_NODE*>> Before;
  // Rows that point at records of an earlier load (copies that go away).
  std::vector<std::vector<uint8_t>> Stale;
  Stale.reserve(256);
  for (UINT16 Form : Forms) {
    SETUP_NODE* Page = FindPageNodeByIndex(Form);
    ASSERT_NE(Page, nullptr) << Form;
    if (FORM_BACK_PAYLOAD* Back = BackPayload(Page)) Back->Page = nullptr;
    Before.push_back(QuestionRows(Page));
    ASSERT_FALSE(Before.back().empty()) << Form;
    for (SETUP_NODE* Row : Before.back()) {
      CONTROL_RECORD* C = SetupItemControl(Row->Item);
      ASSERT_NE(C, nullptr);
      const uint8_t* Bytes = reinterpret_cast<const uint8_t*>(C);
      Stale.emplace_back(Bytes, Bytes + kControlRecordHeaderSize);
      PointAt(Row, Stale.back().data());
    }
  }
  RebindFormQuestions(0);
  UINTN BackRows = 0;
  for (size_t F = 0; F < sizeof Forms / sizeof Forms[0]; F++) {
    SCOPED_TRACE(Forms[F]);
    SETUP_NODE* Page = FindPageNodeByIndex(Forms[F]);
    std::vector<SETUP_NODE*> After = QuestionRows(Page);
    EXPECT_EQ(After, Before[F]) << "the same rows";
    PAGE_RECORD* Record = FormPageRecord(Page);
    ASSERT_NE(Record, nullptr);
    UINTN Count = 0;
    ASSERT_EQ(GetPageControlCount(Record->PageId, &Count), EFI_SUCCESS);
    ASSERT_LE(After.size(), Count);
    if (FORM_BACK_PAYLOAD* Back = BackPayload(Page)) {
      EXPECT_EQ(Back->Page, Record) << "the back row's path takes the new record";
      BackRows++;
    }
    for (size_t I = 0; I < After.size(); I++) {
      CONTROL_RECORD* Expected = nullptr;
      ASSERT_EQ(GetPageControl(Record->PageId, I, &Expected), EFI_SUCCESS);
      EXPECT_EQ(After[I]->Item->Data, Expected) << "row " << I;
      for (SETUP_NODE* Child = After[I]->FirstChild; Child != nullptr; Child = Child->Next) {
        if (SetupItemPresent(Child->Item) && Child->Item->Origin == kItemOriginEngine) {
          EXPECT_EQ(Child->Item->Data, Expected) << "row " << I << " child " << Child->ElementId;
        }
      }
    }
  }
  EXPECT_GT(BackRows, 0u) << "a page below a tab has its back row";
  // A node built for another form keeps its rows' records.
  SETUP_NODE* Page = FindPageNodeByIndex(Forms[0]);
  UINT16 Form = Page->Item->FormId;
  Page->Item->FormId = 1;
  SETUP_NODE* Row = QuestionRows(Page).front();
  PointAt(Row, Stale.front().data());
  RebindFormQuestions(0);
  EXPECT_EQ(Row->Item->Data, Stale.front().data());
  Page->Item->FormId = Form;
  RebindFormQuestions(0);
  EXPECT_NE(Row->Item->Data, Stale.front().data());
}

}  // namespace
