// CView: alignment in the parent, auto-size to the visible children,
// keeping a view inside its viewport, and the layout manager hook.
#include "gui/runtime/view/layout.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"
#include "gui/runtime/view/view_subscriber.h"

namespace {

// Where an alignment puts a view of Size in a parent of ParentSize; false
// when the alignment leaves the position alone.
BOOLEAN AlignedPosition(INT32 Align, INT32 Margin, INT32 Size, CView* Parent, INT32 ParentSize, INT64* Position) {
  switch (Align) {
    case kViewAlignStart:
      *Position = Margin;
      return TRUE;
    case kViewAlignCentre:
      if (Parent == nullptr) {
        return FALSE;
      }
      *Position = (static_cast<INT64>(ParentSize) - Size) / 2;
      return TRUE;
    case kViewAlignEnd:
      if (Parent == nullptr) {
        return FALSE;
      }
      *Position = static_cast<INT64>(ParentSize) - Margin - Size;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// The view's own alignment, then that of every child's subtree in order.
VOID CView::ApplyAlignment() {
  INT64 Position = 0;
  if (AlignedPosition(HAlign, AlignMarginX, Width, Parent, Parent != nullptr ? Parent->Width : 0, &Position)) {
    SetX(GuiClampSigned(Position, kGuiCoordinateLimit));
  }
  if (AlignedPosition(VAlign, AlignMarginY, Height, Parent, Parent != nullptr ? Parent->Height : 0, &Position)) {
    SetY(GuiClampSigned(Position, kGuiCoordinateLimit));
  }
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->ApplyAlignment();
  }
}

// The extents are the largest right and bottom edges of the visible
// children (0 without any). The width takes both paddings on top of the
// extent, and is compared with that padded value, so that a view already
// at its size is not set again.
// A size change that AutoSize makes can come back to it (a child aligned
// to this view's right or bottom edge moves, and its move asks this view to
// size itself again): that inner call does nothing, so that contradictory
// rules settle after one round instead of recursing without end.
VOID CView::AutoSize() {
  if ((!AutoSizeEnabled && !AutoWidth && !AutoHeight) || AutoSizing) {
    return;
  }
  AutoSizing = TRUE;
  INT64 ExtentX = 0;
  INT64 ExtentY = 0;
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (!Child->Visible) {
      continue;
    }
    INT64 Right = static_cast<INT64>(Child->X) + Child->Width;
    INT64 Bottom = static_cast<INT64>(Child->Y) + Child->Height;
    ExtentX = Right > ExtentX ? Right : ExtentX;
    ExtentY = Bottom > ExtentY ? Bottom : ExtentY;
  }
  INT32 TargetWidth = GuiClampSize(ExtentX + PaddingX + PaddingY);
  INT32 TargetHeight = GuiClampSize(ExtentY);
  if (TargetWidth != Width && (AutoSizeEnabled || AutoWidth)) {
    SetWidth(TargetWidth);
  }
  if (TargetHeight != Height && (AutoSizeEnabled || AutoHeight)) {
    SetHeight(TargetHeight);
  }
  AutoSizing = FALSE;
}

VOID CView::AutoSizeAndRelayout(BOOLEAN Relayout) {
  AutoSize();
  if (Relayout) {
    RunLayout();
  }
}

VOID CView::RunLayout() {
  if (Layout != nullptr) {
    Layout->Arrange(this);
  }
  Notify(kViewNotifyLayoutRerun);
}

CLayout* CView::GetLayout() { return Layout; }

// Null changes nothing. A replaced layout gets the view's reference back.
CLayout* CView::SetLayout(CLayout* NewLayout) {
  if (NewLayout == nullptr) {
    return Layout;
  }
  NewLayout->AddRef();
  CLayout* Old = Layout;
  Layout = NewLayout;
  if (Old != nullptr) {
    Old->Release();
  }
  NewLayout->Arrange(this);
  return Layout;
}

CView* CView::FindViewport() {
  for (CView* Above = Parent; Above != nullptr; Above = Above->Parent) {
    if (Above->ClipChildren) {
      return Above;
    }
  }
  CViewRenderHost* Host = GetViewRenderHost();
  return Host != nullptr ? Host->GetRootView() : nullptr;
}

VOID CView::MoveIntoViewport() {
  CView* Viewport = FindViewport();
  if (Viewport == nullptr || Viewport == this) {
    return;
  }
  GUI_RECT Mine;
  GUI_RECT Port;
  GetBounds(&Mine);
  Viewport->GetBounds(&Port);
  if (!Mine.IsEmpty() && !Port.IsEmpty() && Port.Contains(Mine)) {
    return;
  }
  INT64 ShiftX = 0;
  if (Mine.Left < Port.Left) {
    ShiftX = static_cast<INT64>(Port.Left - Mine.Left);
  } else if (Mine.Right > Port.Right) {
    ShiftX = static_cast<INT64>(Port.Right - Mine.Right);
  }
  INT64 ShiftY = 0;
  if (Mine.Top < Port.Top) {
    ShiftY = static_cast<INT64>(Port.Top - Mine.Top);
  } else if (Mine.Bottom > Port.Bottom) {
    ShiftY = static_cast<INT64>(Port.Bottom - Mine.Bottom);
  }
  SetX(GuiClampSigned(X + ShiftX, kGuiCoordinateLimit));
  SetY(GuiClampSigned(Y + ShiftY, kGuiCoordinateLimit));
}
