// CFlowLayout: the obstacle search of both placement modes and the
// leading-run content height.
#include "gui/widgets/flow_layout.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/view/view.h"

namespace {

// A candidate moves at most this many times; a child that still overlaps
// then (only possible with negative gaps) stays where the search stopped.
constexpr UINT32 kMaxPlacementSteps = 100000;

// Edges in the parent view's coordinates, as floats. Right and Bottom are exclusive: a child at x
// 0 with width 40 ends at 40, and a neighbour starting at 40 does not overlap it.
struct FLOW_RECT {
  float Left;
  float Top;
  float Right;
  float Bottom;
};

FLOW_RECT RectOf(CView* View) {
  float Left = static_cast<float>(View->GetX());
  float Top = static_cast<float>(View->GetY());
  return {Left, Top, Left + static_cast<float>(View->GetWidth()), Top + static_cast<float>(View->GetHeight())};
}

// A child with zero width or height is empty, so it takes the start corner at once and never
// pushes another child away.
BOOLEAN IsEmpty(const FLOW_RECT& R) { return !(R.Left < R.Right && R.Top < R.Bottom); }

// Both non-empty and sharing more than an edge.
BOOLEAN Overlap(const FLOW_RECT& A, const FLOW_RECT& B) {
  return !IsEmpty(A) && !IsEmpty(B) && A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

}  // namespace

VOID CFlowLayout::Arrange(CView* View) {
  if (View == nullptr) {
    return;
  }
  // The extra slot keeps the allocation above zero bytes when OrderCapacity is 0. Room also bounds
  // both loops below: a child past it is still placed, but later children do not avoid it.
  UINT64 Room = OrderCapacity + 1;
  CView** Obstacles = static_cast<CView**>(PoolAllocZeroed(Room * sizeof(CView*)));
  // Without the array nothing is moved and ContentHeight keeps its last value.
  if (Obstacles == nullptr) {
    return;
  }
  BOOLEAN Reverse = Mode == kFlowModeBottomRight;
  UINT64 Count = 0;
  // The exempt children are collected before anything is placed, so a child also avoids an
  // obstacle that comes after it in the sibling order.
  for (CView* Child = Reverse ? View->GetLastChild() : View->GetFirstChild(); Child != nullptr;
       Child = Reverse ? Child->GetPrevSibling() : Child->GetNextSibling()) {
    if (Child->GetLayoutExcluded() && Count < Room) {
      Obstacles[Count++] = Child;
    }
  }
  for (CView* Child = Reverse ? View->GetLastChild() : View->GetFirstChild(); Child != nullptr;
       Child = Reverse ? Child->GetPrevSibling() : Child->GetNextSibling()) {
    if (Child->GetLayoutExcluded()) {
      continue;
    }
    Place(View, Child, Obstacles, Count);
    // Each placed child becomes an obstacle for the ones after it, which is what makes the row
    // advance.
    if (Count < Room) {
      Obstacles[Count++] = Child;
    }
  }
  PoolFree(Obstacles);
  MeasureContentHeight(View, TRUE);  // the leading run of visible children
}

VOID CFlowLayout::Place(CView* View, CView* Child, CView** Obstacles, UINT64 Count) {
  INT32 W = Child->GetWidth();
  INT32 H = Child->GetHeight();
  BOOLEAN Reverse = Mode == kFlowModeBottomRight;
  INT32 X = Reverse ? View->GetWidth() - kFlowRightMargin - W : MarginX;
  INT32 Y = Reverse ? View->GetHeight() - H : MarginY;
  // Every child starts at the corner and is pushed past one obstacle per step. After each move the
  // search begins again at index 0, because the new position may touch an obstacle that was
  // already passed.
  for (UINT32 Step = 0; Step < kMaxPlacementSteps; Step++) {
    FLOW_RECT Candidate = {static_cast<float>(X), static_cast<float>(Y), static_cast<float>(X) + static_cast<float>(W),
                           static_cast<float>(Y) + static_cast<float>(H)};
    CView* Hit = nullptr;
    for (UINT64 Index = 0; Index < Count && Hit == nullptr; Index++) {
      if (Overlap(Candidate, RectOf(Obstacles[Index]))) {
        Hit = Obstacles[Index];
      }
    }
    if (Hit == nullptr) {
      break;
    }
    FLOW_RECT O = RectOf(Hit);
    if (Reverse) {
      // Mode 3 moves left of the obstacle: with one at x 240, a width of 50 and the gap of 15, X
      // becomes 175.
      X = static_cast<INT32>(O.Left - static_cast<float>(W) - static_cast<float>(kFlowRightGap));
      if (X < 0) {
        X = MarginX;
        Y = static_cast<INT32>(static_cast<float>(GapY) + O.Bottom);
      }
    } else {
      X = static_cast<INT32>(static_cast<float>(GapX) + O.Right);
      // The fit is tested only after a hit, so a child wider than the view stays in the start
      // corner if that is free. The sum is taken in 64 bits so that a large X plus W cannot
      // overflow.
      if (static_cast<INT64>(X) + W > View->GetWidth()) {
        X = MarginX;
        // The new row starts below the obstacle just hit, not below the tallest child of the row.
        // If a taller one still reaches down there, the next step moves the candidate again.
        Y = static_cast<INT32>(static_cast<float>(GapY) + O.Bottom);
      }
    }
  }
  Child->SetX(X);
  Child->SetY(Y);
}
