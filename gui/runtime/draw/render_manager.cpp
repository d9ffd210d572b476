// CRenderManager: the root view and its back buffer, the dirty areas of
// views (shadow and rotation included), the one-shot layout and paint
// requests, and the two listener events that render, paint and copy.
#include "gui/runtime/draw/render_manager.h"

#include "engine/core/cxx_runtime.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/view/view.h"

namespace {

// Gathers what views report between frames and turns it into one layout pass and one paint pass.
// Reports arrive through CHost or directly at the singleton: Invalidate puts a screen area into
// Dirty and raises the paint event, RequestLayout raises the layout event, and a flag for each
// holds back repeats until OnEvent has served it. PaintFrame then takes the dirty list, paints the
// root view into the back buffer and hands the same rectangles to the screen buffer. A root view
// must be installed first, since it sets the buffer size and ScreenRect.
alignas(CRenderManager) UINT8 gRenderManagerStorage[sizeof(CRenderManager)];
CRenderManager* gRenderManager = nullptr;

// Truncation toward zero of a finite value cut to the coordinate range.
float Truncated(double Value) {
  // Only a NaN differs from itself; it gives 0.
  if (!(Value == Value)) {
    return 0.0f;
  }
  // The cut comes before the cast, because converting a double that INT64 cannot hold is
  // undefined.
  if (Value > kGuiAbsoluteLimit) {
    Value = kGuiAbsoluteLimit;
  } else if (Value < -kGuiAbsoluteLimit) {
    Value = -kGuiAbsoluteLimit;
  }
  return static_cast<float>(static_cast<INT64>(Value));
}

// The rotations of View and its ancestors, the innermost applied first.
BOOLEAN RotationOf(CView* View, GfxMatrix* Out) {
  GfxMatrix Total = GfxMatrix::Identity();
  BOOLEAN Rotated = FALSE;
  for (CView* Walk = View; Walk != nullptr; Walk = Walk->GetParent()) {
    if (Walk->GetRotation() != 0) {
      // The pivot is relative to the view, so its absolute position is added: a view at 100 with
      // pivot 50 turns about 150.
      GfxMatrix Own = GfxMatrix::RotationAbout(Walk->GetRotation(),
                                               static_cast<double>(Walk->GetAbsX()) + Walk->GetPivotX(),
                                               static_cast<double>(Walk->GetAbsY()) + Walk->GetPivotY());
      Total = GfxMatrix::Concat(Own, Total);
      Rotated = TRUE;
    }
  }
  *Out = Total;
  return Rotated;
}

}  // namespace

CRenderManager* GetRenderManager() {
  if (gRenderManager == nullptr) {
    gRenderManager = new (gRenderManagerStorage, CxxPlacement{}) CRenderManager();
  }
  return gRenderManager;
}

CRenderManager* PeekRenderManager() { return gRenderManager; }

CRenderManager::CRenderManager() {
  // gRenderManager is still null while this constructor runs, so neither call may lead back into
  // GetRenderManager.
  SetViewRenderHost(&Host);
  AddViewReleaseHook(ForgetView);
}

VOID CRenderManager::CHost::InvalidateView(CView* View) { GetRenderManager()->Invalidate(View); }

// View is not used: this only raises the event, while RequestLayout first calls the view's
// OnLayoutRequested.
VOID CRenderManager::CHost::ScheduleLayoutPass(CView* View) { GetRenderManager()->RaiseLayout(); }

CView* CRenderManager::CHost::GetRootView() { return GetRenderManager()->RootView; }

VOID CRenderManager::ForgetView(CView* Dying) {
  // Peek rather than Get, so that a dying view does not create the manager.
  CRenderManager* Manager = PeekRenderManager();
  if (Manager == nullptr) {
    return;
  }
  if (Manager->RootView == Dying) {
    Manager->InstallRootView(nullptr);
  }
  if (Manager->CursorView == Dying) {
    Manager->CursorView = nullptr;
  }
  if (Manager->TooltipView == Dying) {
    Manager->TooltipView = nullptr;
  }
  if (Manager->DefaultKeyView == Dying) {
    Manager->DefaultKeyView = nullptr;
  }
}

VOID CRenderManager::FreeBackBuffer() {
  // The canvas was created on the bitmap, so it goes before it.
  delete Canvas;
  Canvas = nullptr;
  delete BackBuffer;
  BackBuffer = nullptr;
}

EFI_STATUS CRenderManager::InstallRootView(CView* Root) {
  if (Root == nullptr) {
    FreeBackBuffer();
    RootView = nullptr;
    ScreenRect = GUI_RECT{0, 0, 0, 0};
    Dirty.Clear();
    return EFI_SUCCESS;
  }
  if (Root->GetWidth() <= 0 || Root->GetHeight() <= 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The new pair is complete before the old one is freed, so a failure leaves the installed root
  // and its buffer working. The root itself is only pointed to, not owned; ForgetView drops it
  // when it dies.
  GfxBitmap* Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, Root->GetWidth(), Root->GetHeight());
  GfxCanvas* NewCanvas = Bitmap != nullptr ? GfxCanvas::Create(Bitmap) : nullptr;
  if (NewCanvas == nullptr) {
    delete Bitmap;
    return EFI_OUT_OF_RESOURCES;
  }
  FreeBackBuffer();
  Bitmap->Erase(kGfxColorBlack);
  Bitmap->SetOpaque(TRUE);
  BackBuffer = Bitmap;
  Canvas = NewCanvas;
  RootView = Root;
  Root->GetBounds(&ScreenRect);
  Dirty.Clear();
  return EFI_SUCCESS;
}

VOID CRenderManager::RaiseLayout() {
  // The flag is set before the handler runs, so a request made from inside it raises no second
  // event. Without a handler the flag is still set, and only OnEvent or Reset clears it.
  if (!LayoutRequested) {
    LayoutRequested = TRUE;
    if (EventHandler != nullptr) {
      EventHandler(kRenderEventLayout);
    }
  }
}

VOID CRenderManager::RaisePaint() {
  if (!PaintRequested) {
    PaintRequested = TRUE;
    if (EventHandler != nullptr) {
      EventHandler(kRenderEventPaint);
    }
  }
}

VOID CRenderManager::RequestLayout(CView* View) {
  if (View != nullptr) {
    View->OnLayoutRequested();
  }
  RaiseLayout();
}

VOID CRenderManager::Invalidate(CView* View) {
  if (RootView == nullptr || View == nullptr) {
    return;
  }
  GUI_RECT Area;
  View->GetBounds(&Area);
  if (View->GetShadowEnabled()) {
    float Radius = static_cast<float>(View->GetShadowRadius());
    Area = GUI_RECT{Area.Left - Radius, Area.Top - Radius, Area.Right + Radius, Area.Bottom + Radius};
  }
  GfxMatrix Rotation;
  if (RotationOf(View, &Rotation)) {
    GfxRect Box = Rotation.MapRect(GfxRect{Area.Left, Area.Top, Area.Right, Area.Bottom});
    // Truncation goes toward zero, so the extra pixel keeps the box covered on both sides of 0: a
    // left edge of -3.7 becomes -3, then -4, and a right edge of 220.71 becomes 220, then 221.
    GUI_RECT Grown = {Truncated(Box.Left) - 1, Truncated(Box.Top) - 1, Truncated(Box.Right) + 1,
                      Truncated(Box.Bottom) + 1};
    Area = GuiRectUnion(Area, Grown);
  }
  if (Dirty.Add(Area, ScreenRect)) {
    RaisePaint();
  }
}

namespace {

BOOLEAN IsWholePixels(const GUI_RECT& R) {
  return R.Left == static_cast<float>(static_cast<INT32>(R.Left)) &&
         R.Top == static_cast<float>(static_cast<INT32>(R.Top)) &&
         R.Right == static_cast<float>(static_cast<INT32>(R.Right)) &&
         R.Bottom == static_cast<float>(static_cast<INT32>(R.Bottom));
}

}  // namespace

VOID CRenderManager::PaintFrame() {
  if (RootView == nullptr || Canvas == nullptr) {
    Dirty.Clear();
    return;
  }
  // A blurred backdrop shows what lies under it: the whole frame is painted
  // fresh before the blur, so it never blurs an older composite.
  if (SubtreeWantsBackdropBlur(RootView)) {
    // This makes one entry even when nothing was dirty, so a paint event with a visible blur
    // always redraws the whole screen.
    Dirty.CollapseTo(ScreenRect);
  }
  CDirtyRectList Frame = Dirty;
  Dirty.Clear();
  // A root that paints its opaque colour over a dirty rectangle leaves
  // nothing of the black under it: that rectangle is not erased first.
  GUI_RECT RootArea;
  RootView->GetBounds(&RootArea);
  // RootArea is in screen coordinates and tells where the root paints only under an identity
  // matrix. The intersection stands last and cuts RootArea in place; the loop reads it only when
  // all the conditions held.
  BOOLEAN RootCovers = CView::GetSkipCoveredPaint() && RootView->PaintsOpaqueColour() &&
                       Canvas->GetTotalMatrix().IsIdentity() && !SubtreeWantsBackdropBlur(RootView) &&
                       GuiRectIntersect(RootArea, ScreenRect, &RootArea);
  for (UINT32 Index = 0; Index < Frame.GetCount(); Index++) {
    GUI_RECT R = Frame.Get(Index);
    // A fractional rectangle is still erased: 10.5 casts to 10 and does not compare equal.
    // Contains is tested first, which keeps the edges within the root before they are cast.
    if (RootCovers && RootArea.Contains(R) && IsWholePixels(R)) {
      continue;
    }
    if (!R.IsEmpty()) {
      BackBuffer->EraseArea(kGfxColorBlack, GfxIRect{static_cast<INT32>(R.Left), static_cast<INT32>(R.Top),
                                                     static_cast<INT32>(R.Right), static_cast<INT32>(R.Bottom)});
    }
  }
  // Paint works on this copy while the blit below reads Frame, so the rectangles copied to the
  // screen are those taken at the start.
  GUI_RECT Rects[kMaxDirtyRects];
  for (UINT32 Index = 0; Index < Frame.GetCount(); Index++) {
    Rects[Index] = Frame.Get(Index);
  }
  GUI_RECT Clip = ScreenRect;
  RootView->Paint(Canvas, Frame.GetCount(), Rects, &Clip, 0, 0);
  GetScreenBuffer()->BlitRects(Frame.GetCount(), Frame.GetRects(), BackBuffer);
}

VOID CRenderManager::OnEvent(UINT32 Event, UINT32 Param) {
  if (Event == kRenderEventLayout) {
    if (RootView != nullptr) {
      RootView->Render();
    }
    LayoutRequested = FALSE;
  } else if (Event == kRenderEventPaint) {
    PaintFrame();
    PaintRequested = FALSE;
  }
}

VOID CRenderManager::Reset() {
  InstallRootView(nullptr);
  CursorView = nullptr;
  TooltipView = nullptr;
  DefaultKeyView = nullptr;
  PaintRequested = FALSE;
  LayoutRequested = FALSE;
  LayoutListenerIndex = -1;
  PaintListenerIndex = -1;
  EventHandler = nullptr;
  SetViewRenderHost(&Host);
  AddViewReleaseHook(ForgetView);
}

// Searches depth first and stops at the first hit. A hidden view ends the search of its branch, so
// a blur below it does not count. Only View and what lies under it are examined, which is why
// PaintFrame starts at the root.
BOOLEAN SubtreeWantsBackdropBlur(CView* View) {
  if (View == nullptr || !View->GetVisible()) {
    return FALSE;
  }
  if (View->GetBlurBackdrop()) {
    return TRUE;
  }
  for (CView* Child = View->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    if (SubtreeWantsBackdropBlur(Child)) {
      return TRUE;
    }
  }
  return FALSE;
}
