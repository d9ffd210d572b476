// CTreeLayout: the indented column and its full-scan content height.
#include "gui/widgets/tree_layout.h"

#include "gui/runtime/view/view.h"

// Stacks the visible children in sibling order in one indented column, then measures the content
// height. Adding and removing run the ordered layout first and adjust ChildCount afterwards, with
// hidden children counted too.
VOID CTreeLayout::ChildAdded(CView* View, CView* Child) {
  COrderedLayout::ChildAdded(View, Child);
  ChildCount++;
}

VOID CTreeLayout::ChildRemoved(CView* View, CView* Child) {
  COrderedLayout::ChildRemoved(View, Child);
  if (ChildCount != 0) {
    ChildCount--;
  }
}

VOID CTreeLayout::Arrange(CView* View) {
  if (View == nullptr) {
    return;
  }
  INT64 Y = MarginY;
  for (CView* Child = View->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    if (!Child->GetVisible()) {
      continue;
    }
    Child->SetX(MarginX + kTreeLayoutIndent);
    Child->SetY(static_cast<INT32>(Y));
    // With margin 6, height 10 and gap 2 the next child starts at 18.
    Y += static_cast<INT64>(Child->GetHeight()) + GapY;
  }
  MeasureContentHeight(View, FALSE);
}
