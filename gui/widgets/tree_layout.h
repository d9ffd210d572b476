// CTreeLayout: an indented column: every visible child 20 pixels right of
// the left margin, one below the other with a vertical gap, and the height
// of what it holds (the tree node container).
#pragma once

#include "gui/widgets/margin_layout.h"

constexpr INT32 kTreeLayoutIndent = 20;  // not scaled

class CTreeLayout : public CMarginLayout {
 public:
  CTreeLayout() = default;

  VOID Arrange(CView* View) override;
  // Records and arranges, then counts the child.
  VOID ChildAdded(CView* View, CView* Child) override;
  // Arranges, then counts the child off.
  VOID ChildRemoved(CView* View, CView* Child) override;
  // GapX is kept and not used.

  UINT32 ChildCount = 0;
  UINT32 FocusedIndex = 0;   // written by the tree node container
};
