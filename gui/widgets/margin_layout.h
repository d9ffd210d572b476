// CMarginLayout: the part of the two-dimensional layouts (tree and flow):
// margins, gaps and the height of the content they arranged last.
#pragma once

#include "gui/widgets/ordered_layout.h"

class CMarginLayout : public COrderedLayout {
 public:
  VOID SetMarginX(INT32 Value) override { MarginX = Value; }
  VOID SetMarginY(INT32 Value) override { MarginY = Value; }
  VOID SetGapX(INT32 Value) override { GapX = Value; }
  VOID SetGapY(INT32 Value) override { GapY = Value; }

  INT32 MarginX = 0;
  INT32 MarginY = 0;
  INT32 GapX = 0;
  INT32 GapY = 0;
  INT32 ContentHeight = -1;  // -1 until the first arrangement

 protected:
  CMarginLayout() = default;
  // ContentHeight from the extents of the visible children in sibling
  // order, seeded by the first child when it is visible: 0 when the bottom
  // equals the top, else their distance plus twice MarginY. With
  // StopAtHidden the scan ends at the first hidden child.
  VOID MeasureContentHeight(CView* View, BOOLEAN StopAtHidden);
};
