// The hover mark of the controls that only follow the pointer.
#include "gui/widgets/hover_mark.h"

// Applies the base pointer handling and sets or clears Hovered, for controls that are neither
// disabled nor hidden. A repeated enter is refused, while a repeated leave is handled again and
// answers TRUE.
BOOLEAN MarkHoverEntered(CControl* Control, INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  UINT32 State = Control->GetState();
  if (State == kControlStateDisabled || State == kControlStateHidden || Control->Hovered == 1) {
    return FALSE;
  }
  // The qualified call bypasses virtual dispatch, so a control's own OnPointerEnter can use this
  // helper without calling itself.
  Control->CControl::OnPointerEnter(X, Y, Buttons, Hit);
  Control->Hovered = 1;
  return TRUE;
}

BOOLEAN MarkHoverLeft(CControl* Control, INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  UINT32 State = Control->GetState();
  if (State == kControlStateDisabled || State == kControlStateHidden) {
    return FALSE;
  }
  Control->CControl::OnPointerLeave(X, Y, Buttons, Hit);
  Control->Hovered = 0;
  return TRUE;
}
