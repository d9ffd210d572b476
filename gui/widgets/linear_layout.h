// CLinearLayout: stacks a view's visible children along one axis from a
// start position with a fixed spacing (the list containers, the list box,
// the slide-out container).
#pragma once

#include "gui/widgets/ordered_layout.h"

class CLinearLayout : public COrderedLayout {
 public:
  // Orientation 0 lays the children out along x, any other value along y;
  // start and spacing 0, one reference (the creator's).
  explicit CLinearLayout(UINT32 Orientation);

  // Each visible child that is not layout-exempt is put at the running
  // position along the axis, which then advances by its size and the
  // spacing; the other coordinate is left alone.
  VOID Arrange(CView* View) override;
  VOID SetOrientation(INT32 Value) override { Orientation = static_cast<UINT32>(Value); }
  VOID SetStart(INT32 Value) override { Start = Value; }
  VOID SetSpacing(INT32 Value) override { Spacing = Value; }

  UINT32 GetOrientation() const { return Orientation; }
  INT32 GetStart() const { return Start; }
  INT32 GetSpacing() const { return Spacing; }

 private:
  UINT32 Orientation;
  INT32 Start = 0;
  INT32 Spacing = 0;
};
