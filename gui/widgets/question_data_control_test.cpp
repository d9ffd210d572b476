// A control's value data and question-data holder: each replaced one is
// freed, a one-of holder with its options and texts, and removing the
// control leaves no pool block.
#include "engine/core/pool_memory.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/control/testing/control_test_support.h"
#include "gui/widgets/question_data.h"

namespace {

using ControlTest = controltest::ControlFixture;

TEST_F(ControlTest, ValueDataAndHoldersAreReplacedAndFreed) {
  CControl* C = Make();
  C->SetValueData(PoolAllocZeroed(8), 8);
  EXPECT_EQ(C->ValueSize, 8u);
  C->SetValueData(PoolAllocZeroed(4), 4);  // the first buffer is freed
  EXPECT_EQ(C->ValueSize, 4u);
  C->SetQuestionDataKind(kQuestionDataOptions);
  auto* Options = static_cast<QUESTION_DATA_OPTIONS*>(PoolAllocZeroed(sizeof(QUESTION_DATA_OPTIONS)));
  Options->Kind = kQuestionDataOptions;
  Options->OptionCount = 2;
  Options->Options = static_cast<OPTION_ENTRY*>(PoolAllocZeroed(2 * sizeof(OPTION_ENTRY)));
  Options->Options[0].Value = static_cast<CHAR16*>(PoolAllocZeroed(8));
  C->SetQuestionData(Options);
  auto* Second = static_cast<QUESTION_DATA_OPTIONS*>(PoolAllocZeroed(sizeof(QUESTION_DATA_OPTIONS)));
  Second->Kind = kQuestionDataOptions;
  Second->DisplayText = static_cast<CHAR16*>(PoolAllocZeroed(8));
  C->SetQuestionData(Second);  // the first holder goes with its options
  C->SetNormalImage(16, &gGuiImagePackageGuid, 0);
  C->SetPressedImage(16, &gGuiImagePackageGuid, 0);
  C->SetFocusImage(16, &gGuiImagePackageGuid, 0);
  C->SetFontGuid(16, &gGuiImagePackageGuid);
  // The fixture checks that removing the control leaves no pool block.
  BoxView->RemoveChild(C->GetView());
}

}  // namespace
