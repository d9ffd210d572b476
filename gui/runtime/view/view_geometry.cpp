// CView: position and size: the absolute position pushed down the subtree,
// the X/Y/Width/Height setters with their notifications, bounds and the
// point and screen tests.
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/layout.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"
#include "gui/runtime/view/view_subscriber.h"

INT32 CView::GetAbsX() { return AbsX; }
INT32 CView::GetAbsY() { return AbsY; }
INT32 CView::CompareX(CView* Other) { return Other != nullptr ? Other->AbsX - AbsX : 0; }
INT32 CView::CompareY(CView* Other) { return Other != nullptr ? Other->AbsY - AbsY : 0; }

VOID CView::RecomputeAbsX() {
  INT64 Base = Origin != nullptr ? Origin->AbsX : 0;
  AbsX = GuiClampSigned(Base + X, kGuiAbsoluteLimit);
}

VOID CView::RecomputeAbsY() {
  INT64 Base = Origin != nullptr ? Origin->AbsY : 0;
  AbsY = GuiClampSigned(Base + Y, kGuiAbsoluteLimit);
}

// The view's absolute x, then every child's subtree; a view waiting for a
// re-render that is (back) on the screen asks for its layout pass.
VOID CView::UpdateSubtreeAbsX() {
  RecomputeAbsX();
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->UpdateSubtreeAbsX();
  }
  if (LayoutPending && !CullIfOffScreen()) {
    RequestLayout();
  }
}

VOID CView::UpdateSubtreeAbsY() {
  RecomputeAbsY();
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->UpdateSubtreeAbsY();
  }
  if (LayoutPending && !CullIfOffScreen()) {
    RequestLayout();
  }
}

// Each view from From upward that caches its subtree drops the cache.
VOID CView::ClearCachesUpward(CView* From) {
  for (CView* Walk = From; Walk != nullptr; Walk = Walk->Parent) {
    if (Walk->CacheEnabled) {
      Walk->ClearCacheValid();
    }
  }
}

INT32 CView::GetX() { return X; }

VOID CView::SetX(INT32 Value) {
  INT32 Old = X;
  Invalidate();
  X = GuiClampSigned(Value, kGuiCoordinateLimit);
  RecomputeAbsX();
  Invalidate();
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->UpdateSubtreeAbsX();
  }
  ClearCachesUpward(Parent);
  Notify(kViewNotifyX);
  if (Listener != nullptr) {
    Listener->OnXChanged();
  }
  if (X != Old && Parent != nullptr) {
    Parent->AutoSizeAndRelayout(!LayoutExcluded);
  }
}

INT32 CView::GetY() { return Y; }

VOID CView::SetY(INT32 Value) {
  INT32 Old = Y;
  Invalidate();
  Y = GuiClampSigned(Value, kGuiCoordinateLimit);
  RecomputeAbsY();
  Invalidate();
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->UpdateSubtreeAbsY();
  }
  ClearCachesUpward(Parent);
  Notify(kViewNotifyY);
  if (Listener != nullptr) {
    Listener->OnYChanged();
  }
  if (Y != Old && Parent != nullptr) {
    Parent->AutoSizeAndRelayout(!LayoutExcluded);
  }
}

INT32 CView::GetWidth() { return Width; }

VOID CView::SetWidth(INT32 Value) {
  INT32 Old = Width;
  Invalidate();
  Width = GuiClampSize(Value);
  AfterSizeChanged(Width != Old, kViewNotifyWidth, &CGuiObject::OnWidthChanged);
}

INT32 CView::GetHeight() { return Height; }

VOID CView::SetHeight(INT32 Value) {
  INT32 Old = Height;
  Invalidate();
  Height = GuiClampSize(Value);
  AfterSizeChanged(Height != Old, kViewNotifyHeight, &CGuiObject::OnHeightChanged);
}

// The side effects of a size change, in their order: the view's own layout,
// the parent's, the surface dropped, alignment, a layout pass, subscribers,
// the listener, the parent's auto-size (only for a real change), viewport.
VOID CView::AfterSizeChanged(BOOLEAN Changed, UINT32 Notification, VOID (CGuiObject::*ListenerHook)()) {
  if (Layout != nullptr) {
    Layout->Arrange(this);
  }
  if (Parent != nullptr) {
    Parent->RunLayout();
  }
  if (Surface != nullptr) {
    FreeSurface();
    LayoutPending = TRUE;
  }
  ApplyAlignment();
  RequestLayout();
  Notify(Notification);
  if (Listener != nullptr) {
    (Listener->*ListenerHook)();
  }
  if (Changed && Parent != nullptr) {
    Parent->AutoSizeAndRelayout(!LayoutExcluded);
  }
  if (KeepInViewport) {
    MoveIntoViewport();
  }
}

CView* CView::GetOrigin() { return Origin; }

// The new origin gives a new absolute position: SetX and SetY with the
// current values recompute it (and push it down the subtree).
VOID CView::SetOrigin(CView* Value) {
  Origin = Value == this ? nullptr : Value;
  RequestLayout();
  SetX(X);
  SetY(Y);
}

GUI_RECT* CView::GetBounds(GUI_RECT* Bounds) {
  if (Bounds == nullptr) {
    return nullptr;
  }
  Bounds->Left = static_cast<float>(AbsX);
  Bounds->Top = static_cast<float>(AbsY);
  Bounds->Right = static_cast<float>(static_cast<INT64>(AbsX) + Width);
  Bounds->Bottom = static_cast<float>(static_cast<INT64>(AbsY) + Height);
  return Bounds;
}

BOOLEAN CView::ContainsPoint(INT32 PX, INT32 PY) {
  return AbsX <= PX && static_cast<INT64>(PX) < static_cast<INT64>(AbsX) + Width && AbsY <= PY &&
         static_cast<INT64>(PY) < static_cast<INT64>(AbsY) + Height;
}

BOOLEAN CView::IntersectsScreen() {
  CViewRenderHost* Host = GetViewRenderHost();
  CView* Root = Host != nullptr ? Host->GetRootView() : nullptr;
  if (Root == nullptr) {
    return FALSE;
  }
  GUI_RECT Mine;
  GUI_RECT Screen;
  GetBounds(&Mine);
  Root->GetBounds(&Screen);
  return Mine.Intersects(Screen);
}

VOID CView::Invalidate() {
  CViewRenderHost* Host = GetViewRenderHost();
  if (Host != nullptr) {
    Host->InvalidateView(this);
  }
}

VOID CView::RequestLayout() {
  LayoutPending = TRUE;
  OnLayoutRequested();
  CViewRenderHost* Host = GetViewRenderHost();
  if (Host != nullptr) {
    Host->ScheduleLayoutPass(this);
  }
}

VOID CView::OnLayoutRequested() {
  Notify(kViewNotifyLayoutPass);
  LayoutPending = TRUE;
}

BOOLEAN CView::IsLayoutPending() { return LayoutPending; }
VOID CView::ClearCacheValid() { CacheValid = FALSE; }

UINT8 CView::GetEffectiveAlpha() {
  UINT32 Result = Alpha;
  for (CView* Above = Parent; Above != nullptr; Above = Above->Parent) {
    Result = Result * Above->Alpha / 255;
  }
  return static_cast<UINT8>(Result);
}
