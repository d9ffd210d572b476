// CMarginLayout: the content height of the tree and flow layouts.
#include "gui/widgets/margin_layout.h"

#include "gui/runtime/view/view.h"

// Finds the vertical span of the visible children in 64-bit arithmetic, so adding a position and a
// height cannot overflow, and stores it with both margins in ContentHeight.
VOID CMarginLayout::MeasureContentHeight(CView* View, BOOLEAN StopAtHidden) {
  CView* First = View->GetFirstChild();
  INT64 Top = 0;
  INT64 Bottom = 0;
  if (First != nullptr && First->GetVisible()) {
    Top = First->GetY();
    Bottom = static_cast<INT64>(First->GetY()) + First->GetHeight();
  }
  for (CView* Child = First; Child != nullptr; Child = Child->GetNextSibling()) {
    if (!Child->GetVisible()) {
      if (StopAtHidden) {
        break;
      }
      continue;
    }
    INT64 ChildTop = Child->GetY();
    INT64 ChildBottom = ChildTop + Child->GetHeight();
    Top = ChildTop < Top ? ChildTop : Top;
    Bottom = ChildBottom > Bottom ? ChildBottom : Bottom;
  }
  // Children spanning 5 to 45 with MarginY 3 give 40 + 6 = 46; an empty span gets no margins.
  ContentHeight = Bottom == Top ? 0 : static_cast<INT32>(Bottom - Top + 2 * static_cast<INT64>(MarginY));
}
