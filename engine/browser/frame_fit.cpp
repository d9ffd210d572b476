// The visible window of a frame's controls.
#include "engine/browser/frame_fit.h"

#include "engine/forms/question_conditions.h"

namespace {

// Rows a control takes; 0 for a hidden one (FALSE).
BOOLEAN ControlRows(CONTROL_OBJECT* Control, const FRAME_LAYOUT_ENTRY* Layout, UINT16* Rows) {
  UINT8 condition = ControlEvalConditions(&Control->ControlData);
  if (condition != kConditionShown && condition != kConditionGrayedOut) return FALSE;
  *Rows = 1;
  // A failed height call may have left any value in Rows, so the one row is set again.
  if (EFI_ERROR(Control->Methods->GetControlHeight(Control, Layout, Rows))) *Rows = 1;
  return TRUE;
}

}  // namespace

UINT32 FrameFitControls(const FRAME_OBJECT* Frame, FRAME_FIT_END End) {
  if (Frame == nullptr || Frame->Controls == nullptr || Frame->ControlCount == 0) return 0;
  UINT32 count = Frame->ControlCount;
  BOOLEAN forward = End == FRAME_FIT_END::Last;
  UINT32 from = forward ? Frame->FirstVisible : Frame->LastVisible;
  // A stale index past the array is clamped: 12 with 5 controls starts at 4.
  UINT32 result = from < count ? from : count - 1;
  UINTN taken = 0;
  for (UINT32 i = result, steps = forward ? count - result : result + 1; steps != 0; --steps) {
    UINT16 rows = 0;
    if (ControlRows(Frame->Controls[i], &Frame->Layout, &rows)) {
      // With Height 20 and one-row controls the twentieth would make 20, so 19 fit.
      if (taken + rows >= Frame->Layout.Height) break;
      taken += rows;
    }
    result = i;
    // Going backward from index 0 wraps i, but steps reaches 0 then and ends the loop before i is
    // used.
    i = forward ? i + 1 : i - 1;
  }
  return result;
}
