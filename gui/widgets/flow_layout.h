// CFlowLayout: places a view's children one after the other without
// overlap, wrapping onto a new row when a child does not fit, around
// children that keep their own position (the setup item row, the date and
// time editors). Mode 3 fills from the bottom-right corner leftwards (the
// right-aligned button bars).
#pragma once

#include "gui/widgets/margin_layout.h"

constexpr UINT32 kFlowModeBottomRight = 3;
constexpr INT32 kFlowRightMargin = 10;  // mode 3, not scaled
constexpr INT32 kFlowRightGap = 15;     // mode 3, not scaled

class CFlowLayout : public CMarginLayout {
 public:
  CFlowLayout() = default;

  // Layout-exempt children are obstacles that are not moved; every other
  // child (hidden ones too) takes the first place from the start corner
  // that overlaps no obstacle and becomes one. Then ContentHeight is
  // measured over the leading run of visible children.
  VOID Arrange(CView* View) override;
  UINT32 Mode = 0;

 private:
  VOID Place(CView* View, CView* Child, CView** Obstacles, UINT64 Count);
};
