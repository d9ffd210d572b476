// Test support of a form page's rows: the rows the form page builder gives
// a page record, one per entry of its list-type questions and, when asked,
// one per control of the page's own.
#pragma once

#include <gtest/gtest.h>

#include "engine/forms/control_condition.h"
#include "engine/forms/setup_pages.h"
#include "setup/question_list_rows.h"
#include "setup/question_rows.h"

namespace setuptest {

// Appends to List, in the page's order, the entries of every list-type
// control of Page and, with OwnRows, a row for each of its other controls.
inline void BuildPageRows(SETUP_NODE* List, PAGE_RECORD* Page, bool OwnRows) {
  ASSERT_NE(Page, nullptr);
  UINTN Count = 0;
  ASSERT_EQ(GetPageControlCount(Page->PageId, &Count), EFI_SUCCESS);
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* C = nullptr;
    ASSERT_EQ(GetPageControl(Page->PageId, I, &C), EFI_SUCCESS);
    const SPECIAL_CONTROL_RECORD* Special = nullptr;
    if (ControlConditionValue(C, &Special) == kListControlCondition) {
      ExpandQuestionControls(List, C, Special, TRUE);
    } else if (OwnRows) {
      ASSERT_NE(SetupNodeBuildQuestionRow(List, C), nullptr);
    }
  }
}

}  // namespace setuptest
