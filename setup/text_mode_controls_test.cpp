// The text-mode date, time and numeric controls under the graphical setup:
// their tables patched once (a second patch keeps the first one's
// originals, the unpatch puts them back), nothing drawn, the tick counting
// down outside an edit, the numeric control refusing every key and click,
// the date and time editors reached only while their control is active.
#include "setup/text_mode_controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/browser/action_reader.h"
#include "engine/browser/date_time_control.h"
#include "engine/browser/numeric_control.h"

namespace {

UINTN gEditorRuns = 0;
// Fits the HandleAction slot. Its EFI_SUCCESS differs from the EFI_UNSUPPORTED of a refusal, so
// the status as well as the count shows whether input got through.
EFI_STATUS CountingEditor(CONTROL_OBJECT*, ACTION_READER*) {
  gEditorRuns++;
  return EFI_SUCCESS;
}

class TextModeControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // A graphical-setup start earlier in this process may have patched them.
    UnpatchTextModeControls();
    // Whole tables are copied, after the unpatch above, so the copies hold the tables' own
    // operations and not the replacements.
    Date = gDateControlMethods;
    Time = gTimeControlMethods;
    Numeric = gNumericControlMethods;
    // The editors the replacements hand input to: stand-ins that count.
    gDateControlMethods.HandleAction = &CountingEditor;
    gTimeControlMethods.HandleAction = &CountingEditor;
    gEditorRuns = 0;
  }
  void TearDown() override {
    UnpatchTextModeControls();
    gDateControlMethods = Date;
    gTimeControlMethods = Time;
    gNumericControlMethods = Numeric;
  }
  CONTROL_METHODS Date, Time, Numeric;
};

TEST_F(TextModeControls, ThePatchReplacesDrawAndActionsOnceAndIsUndone) {
  auto OwnNumericAction = gNumericControlMethods.HandleAction;
  auto OwnDateDraw = gDateControlMethods.Draw;
  auto OwnTimeDraw = gTimeControlMethods.Draw;
  EXPECT_EQ(PatchTextModeControls(), EFI_SUCCESS);
  EXPECT_EQ(gDateControlMethods.HandleAction, &DateControlHandleAction);
  EXPECT_EQ(gTimeControlMethods.HandleAction, &TimeControlHandleAction);
  EXPECT_EQ(gNumericControlMethods.HandleAction, &NumericControlHandleAction);
  EXPECT_EQ(gTimeControlMethods.Draw, OwnTimeDraw) << "the time control keeps its Draw";
  // Zeroed controls are enough here, since the replaced Draw never looks at its argument.
  DATE_TIME_CONTROL DateControl = {};
  DateControl.Control.Methods = &gDateControlMethods;
  NUMERIC_CONTROL NumericControl = {};
  NumericControl.Edit.Control.Methods = &gNumericControlMethods;
  EXPECT_EQ(gDateControlMethods.Draw(&DateControl.Control), EFI_UNSUPPORTED) << "nothing is drawn";
  EXPECT_EQ(gNumericControlMethods.Draw(&NumericControl.Edit.Control), EFI_UNSUPPORTED);
  // Had this second call saved again, the unpatch would put the replacements back and the
  // comparisons below would fail.
  PatchTextModeControls();
  UnpatchTextModeControls();
  EXPECT_EQ(gNumericControlMethods.HandleAction, OwnNumericAction) << "a second patch kept the first originals";
  EXPECT_EQ(gDateControlMethods.Draw, OwnDateDraw);
  EXPECT_EQ(gDateControlMethods.HandleAction, &CountingEditor);
}

TEST_F(TextModeControls, OnlyTicksReachANumericAndInputReachesAnActiveDateOrTime) {
  PatchTextModeControls();
  enum Kind { kDate, kTime, kNumeric };
  // One action sent to one control. CounterAfter stays 3 when no tick is taken and is 2 after one.
  // The kTime key case has Editing set and still reaches the editor, as editing holds back only
  // ticks; ACTION_KIND_NONE is neither tick nor input and is refused even when focused.
  struct Case {
    Kind Control;
    UINT16 Action;
    UINT8 Focused, Editing;
    EFI_STATUS Status;
    UINTN EditorRuns;
    UINT8 CounterAfter;  // from 3, with a refresh count of 5
  } Cases[] = {
      {kNumeric, ACTION_KIND_KEY, 1, 0, EFI_UNSUPPORTED, 0, 3},
      {kNumeric, ACTION_KIND_POINTER, 1, 0, EFI_UNSUPPORTED, 0, 3},
      {kNumeric, ACTION_KIND_TIMER, 0, 0, EFI_UNSUPPORTED, 0, 2},
      {kNumeric, ACTION_KIND_TIMER, 1, 1, EFI_UNSUPPORTED, 0, 3},  // typed into: no refresh
      {kDate, ACTION_KIND_KEY, 1, 0, EFI_SUCCESS, 1, 3},
      {kDate, ACTION_KIND_KEY, 0, 0, EFI_UNSUPPORTED, 0, 3},
      {kDate, ACTION_KIND_POINTER, 1, 0, EFI_SUCCESS, 1, 3},
      {kDate, ACTION_KIND_TIMER, 1, 0, EFI_UNSUPPORTED, 0, 2},
      {kDate, ACTION_KIND_NONE, 1, 0, EFI_UNSUPPORTED, 0, 3},
      {kTime, ACTION_KIND_KEY, 1, 1, EFI_SUCCESS, 1, 3},
      {kTime, ACTION_KIND_POINTER, 0, 0, EFI_UNSUPPORTED, 0, 3},
      {kTime, ACTION_KIND_TIMER, 0, 0, EFI_UNSUPPORTED, 0, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "control " << C.Control << " action " << C.Action << " focused "
                                    << int(C.Focused) << " editing " << int(C.Editing));
    DATE_TIME_CONTROL DateTime = {};
    NUMERIC_CONTROL Number = {};
    // Both control types are built for each case and only the one under test is used, through its
    // embedded CONTROL_OBJECT.
    CONTROL_OBJECT* Control = C.Control == kNumeric ? &Number.Edit.Control : &DateTime.Control;
    Control->Methods = C.Control == kDate ? &gDateControlMethods
                       : C.Control == kTime ? &gTimeControlMethods
                                            : &gNumericControlMethods;
    // The refresh count 5 differs from the starting counter 3, so a counter reloaded from the
    // flags could not pass for one left alone or counted down once.
    Control->ControlData.Flags = 5u << CONTROL_FLAG_REFRESH_SHIFT;
    Control->Focused = C.Focused;
    Control->Editing = C.Editing;
    // Starting at 3, a single tick gives 2 and does not reach zero.
    DateTime.RefreshCounter = Number.RefreshCounter = 3;
    ACTION_READER Reader = {};
    Reader.Action.Kind = C.Action;
    // The count is global, so it starts again for each case.
    gEditorRuns = 0;
    // Calling through the table, not by function name, also proves that the patch put the right
    // handler into each table.
    EXPECT_EQ(Control->Methods->HandleAction(Control, &Reader), C.Status);
    EXPECT_EQ(gEditorRuns, C.EditorRuns);
    EXPECT_EQ(C.Control == kNumeric ? Number.RefreshCounter : DateTime.RefreshCounter, C.CounterAfter);
  }
  // The null check comes before either argument is read. The time handler has no line of its own
  // here, as it shares DateTimeAction with the date handler.
  EXPECT_EQ(NumericControlHandleAction(nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(DateControlHandleAction(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
