// The rectangle union and overlap of the view tree's geometry.
#include "gui/runtime/view/gui_geometry.h"

// Combines edges pairwise: the union takes the outermost ones, the overlap the innermost. For
// 0..10 and 5..20 on one axis, that gives 0..20 and 5..10.
GUI_RECT GuiRectUnion(const GUI_RECT& A, const GUI_RECT& B) {
  if (A.IsEmpty()) {
    return B;
  }
  if (B.IsEmpty()) {
    return A;
  }
  GUI_RECT Out;
  Out.Left = A.Left < B.Left ? A.Left : B.Left;
  Out.Top = A.Top < B.Top ? A.Top : B.Top;
  Out.Right = A.Right > B.Right ? A.Right : B.Right;
  Out.Bottom = A.Bottom > B.Bottom ? A.Bottom : B.Bottom;
  return Out;
}

BOOLEAN GuiRectIntersect(const GUI_RECT& A, const GUI_RECT& B, GUI_RECT* Out) {
  if (!A.Intersects(B)) {
    return FALSE;
  }
  // Each edge is read before it is written, so Out may be A or B.
  Out->Left = A.Left > B.Left ? A.Left : B.Left;
  Out->Top = A.Top > B.Top ? A.Top : B.Top;
  Out->Right = A.Right < B.Right ? A.Right : B.Right;
  Out->Bottom = A.Bottom < B.Bottom ? A.Bottom : B.Bottom;
  return TRUE;
}
