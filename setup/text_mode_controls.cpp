// The text-mode controls under the graphical setup: see text_mode_controls.h.
#include "setup/text_mode_controls.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/date_time_control.h"
#include "engine/browser/numeric_control.h"
#include "engine/browser/text_control_family.h"
#include "engine/core/stub_routines.h"

namespace {

// The two shapes of operation this code swaps in the control method tables; a replacement must
// have exactly the type of the slot it goes into.
typedef EFI_STATUS (*DRAW_OPERATION)(CONTROL_OBJECT* Control);
typedef EFI_STATUS (*ACTION_OPERATION)(CONTROL_OBJECT* Control, ACTION_READER* Reader);

// The tables' own operations, kept by the first patch.
struct SAVED_OPERATIONS {
  DRAW_OPERATION DateDraw;
  DRAW_OPERATION NumericDraw;
  ACTION_OPERATION DateAction;
  ACTION_OPERATION TimeAction;
  ACTION_OPERATION NumericAction;
  // TRUE from the first patch until the unpatch; while it is set, the pointers above are the
  // tables' own operations and must not be overwritten.
  BOOLEAN Saved;
};
// DateTimeAction's callers read the editors from here on every action, so input reaches an editor
// only between the patch and the unpatch.
SAVED_OPERATIONS gSaved = {};

// Ignores its argument and answers with the stub's EFI_UNSUPPORTED, not EFI_SUCCESS.
EFI_STATUS DrawNothing(CONTROL_OBJECT*) { return ReturnUnsupported(); }

BOOLEAN IsTick(const ACTION_READER* Reader) { return Reader->Action.Kind == ACTION_KIND_TIMER; }
BOOLEAN IsInput(const ACTION_READER* Reader) {
  return Reader->Action.Kind == ACTION_KIND_KEY || Reader->Action.Kind == ACTION_KIND_POINTER;
}

// The date and time controls: the tick and, while active, the editor.
EFI_STATUS DateTimeAction(CONTROL_OBJECT* Control, ACTION_READER* Reader, ACTION_OPERATION Editor) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (IsTick(Reader)) {
    // A tick during an edit leaves the countdown where it is, so a refresh cannot replace the
    // value being typed.
    if (Control->Editing) return EFI_UNSUPPORTED;
    // The cast needs the CONTROL_OBJECT to be the first member of DATE_TIME_CONTROL. The counter
    // goes by address because the tick counts it down in place, for example from 3 to 2.
    return TextControlRefreshValueTick(Control, &reinterpret_cast<DATE_TIME_CONTROL*>(Control)->RefreshCounter);
  }
  // Editor is null while nothing is saved. Editing is not tested here, so keys still reach the
  // editor in the middle of an edit.
  if (!IsInput(Reader) || !Control->Focused || Editor == nullptr) return EFI_UNSUPPORTED;
  return Editor(Control, Reader);
}

}  // namespace

EFI_STATUS DateControlHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  return DateTimeAction(Control, Reader, gSaved.DateAction);
}

EFI_STATUS TimeControlHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  return DateTimeAction(Control, Reader, gSaved.TimeAction);
}

EFI_STATUS NumericControlHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  // Keys and clicks stop here even when the control is focused; no saved editor is consulted.
  if (!IsTick(Reader) || Control->Editing) return EFI_UNSUPPORTED;
  return TextControlRefreshValueTick(Control, &reinterpret_cast<NUMERIC_CONTROL*>(Control)->RefreshCounter);
}

UINTN PatchTextModeControls() {
  // Saving again on a second run would store DateControlHandleAction as the date control's own
  // editor, and its next key would then call itself without end.
  if (!gSaved.Saved) {
    // The values follow the field order of SAVED_OPERATIONS. Neighbours share a type, so a swapped
    // pair would still compile and restore the wrong operation.
    gSaved = {gDateControlMethods.Draw,         gNumericControlMethods.Draw,        gDateControlMethods.HandleAction,
              gTimeControlMethods.HandleAction, gNumericControlMethods.HandleAction, TRUE};
  }
  gDateControlMethods.Draw = &DrawNothing;
  gDateControlMethods.HandleAction = &DateControlHandleAction;
  gTimeControlMethods.HandleAction = &TimeControlHandleAction;
  gNumericControlMethods.Draw = &DrawNothing;
  gNumericControlMethods.HandleAction = &NumericControlHandleAction;
  return EFI_SUCCESS;
}

VOID UnpatchTextModeControls() {
  // Without a patch the saved pointers are null, and copying them back would wipe the tables.
  if (!gSaved.Saved) return;
  gDateControlMethods.Draw = gSaved.DateDraw;
  gNumericControlMethods.Draw = gSaved.NumericDraw;
  gDateControlMethods.HandleAction = gSaved.DateAction;
  gTimeControlMethods.HandleAction = gSaved.TimeAction;
  gNumericControlMethods.HandleAction = gSaved.NumericAction;
  // Clears Saved as well, so the next patch saves the tables afresh.
  gSaved = {};
}
