// CLinearLayout: the arrangement along one axis.
#include "gui/widgets/linear_layout.h"

#include "gui/runtime/view/view.h"

// Places the children in one pass over the sibling list, reading their current sizes, so a later
// size change needs another call.
CLinearLayout::CLinearLayout(UINT32 Orientation) : Orientation(Orientation) {}

VOID CLinearLayout::Arrange(CView* View) {
  if (View == nullptr) {
    return;
  }
  // Summed in 64 bits, so adding sizes and spacing cannot overflow before the cast to a
  // coordinate.
  INT64 Position = Start;
  for (CView* Child = View->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    if (!Child->GetVisible() || Child->GetLayoutExcluded()) {
      continue;
    }
    if (Orientation == 0) {
      Child->SetX(static_cast<INT32>(Position));
      Position += static_cast<INT64>(Child->GetWidth()) + Spacing;
    } else {
      Child->SetY(static_cast<INT32>(Position));
      Position += static_cast<INT64>(Child->GetHeight()) + Spacing;
    }
  }
}
