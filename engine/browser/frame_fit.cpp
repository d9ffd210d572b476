// The visible window of a frame's controls.
#include "engine/browser/frame_fit.h"

#include "engine/forms/question_conditions.h"

namespace {

// Rows a control takes; 0 for a hidden one (FALSE).
BOOLEAN ControlRows(CONTROL_OBJECT* Control, const FRAME_LAYOUT_ENTRY* Layout, UINT16* Rows) {
  UINT8 condition = ControlEvalConditions(&Control->ControlData);
  if (condition != kConditionShown && condition != kConditionGrayedOut) return FALSE;
  *Rows = 1;
  if (EFI_ERROR(Control->Methods->GetControlHeight(Control, Layout, Rows))) *Rows = 1;
  return TRUE;
}

}  // namespace

UINT32 FrameFitControls(const FRAME_OBJECT* Frame, FRAME_FIT_END End) {
  if (Frame == nullptr || Frame->Controls == nullptr || Frame->ControlCount == 0) return 0;
  UINT32 count = Frame->ControlCount;
  UINTN taken = 0;
  if (End == FRAME_FIT_END::Last) {
    UINT32 result = Frame->FirstVisible < count ? Frame->FirstVisible : count - 1;
    for (UINT32 i = result; i < count; ++i) {
      UINT16 rows = 0;
      if (!ControlRows(Frame->Controls[i], &Frame->Layout, &rows)) {
        result = i;
        continue;
      }
      if (taken + rows >= Frame->Layout.Height) break;
      taken += rows;
      result = i;
    }
    return result;
  }
  UINT32 result = Frame->LastVisible < count ? Frame->LastVisible : count - 1;
  for (UINT32 i = result + 1; i-- > 0;) {
    UINT16 rows = 0;
    if (!ControlRows(Frame->Controls[i], &Frame->Layout, &rows)) {
      result = i;
      continue;
    }
    if (taken + rows >= Frame->Layout.Height) break;
    taken += rows;
    result = i;
  }
  return result;
}
