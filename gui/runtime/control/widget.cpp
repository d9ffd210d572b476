// CWidget: construction of its two views, the box drawing, the pointer
// modes (move, drag, fling, or bubbling to the parent) and the content
// view following the widget's size.
#include "gui/runtime/control/widget.h"

#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_mask_filter.h"
#include "gui/gfx/gfx_paint.h"
#include "gui/runtime/view/view.h"

namespace {

// A blur given by its radius, as the widget and label drawing specify it.
float BlurSigmaForRadius(INT32 Radius) { return Radius > 0 ? 0.57735f * static_cast<float>(Radius) + 0.5f : 0.0f; }

// One radius serves both axes; zero or a negative value selects the plain rectangle.
VOID DrawBox(GfxCanvas* Canvas, const GfxRect& Box, INT32 Radius, const GfxPaint& Paint) {
  if (Radius > 0) {
    Canvas->DrawRoundRect(Box, static_cast<float>(Radius), static_cast<float>(Radius), Paint);
  } else {
    Canvas->DrawRect(Box, Paint);
  }
}

}  // namespace

CWidget::CWidget(CView* Parent) {
  CView* Own = new CView(Parent);
  if (Own == nullptr) {
    return;
  }
  Own->SetListener(this);
  Own->SetHasContent(TRUE);
  if (Parent != nullptr) {
    Parent->NotifyLayoutChildAdded(Own);
  }
  ContentView = new CView(Own);
  if (ContentView != nullptr) {
    ContentView->SetClipChildren(TRUE);
    ContentView->SetX(ContentInsetX);
    ContentView->SetY(ContentInsetY);
  }
  // Runs last because the companions copy the View pointer when they are created; one made before
  // View is set would stay aimed at null.
  CreateCompanions();
}

// The deletes sit beside the code that creates the companions, where their classes are complete;
// here they are only forward declarations, through which delete could not run their destructors
// properly.
CWidget::~CWidget() { DestroyCompanions(); }

// Paints back to front with one shared Paint: glow, frame, fill. The fill comes last, so it also
// covers the inner half of the frame's stroke. A 100 x 60 view with inset 10 gets a box from
// (10,10) to (90,50).
VOID CWidget::OnDraw(GfxCanvas* Canvas) {
  if (Canvas == nullptr || View == nullptr) {
    return;
  }
  GfxRect Box = GfxRect::Make(static_cast<float>(BoxInset), static_cast<float>(BoxInset),
                              static_cast<float>(View->GetWidth() - BoxInset),
                              static_cast<float>(View->GetHeight() - BoxInset));
  GfxPaint Paint;
  Paint.SetAntiAlias(TRUE);
  if (View->GetBoxGlow()) {
    // The blur radius is tied to the inset so the glow fits the margin around the box: inset 10
    // gives radius 8 and sigma 0.57735 * 8 + 0.5 = 5.12. At inset 2 or less sigma is 0.
    GfxMaskFilter* Glow = GfxMaskFilter::CreateBlur(BlurSigmaForRadius(BoxInset - 2), GfxBlurStyle::Outer);
    Paint.SetMaskFilter(Glow);
    if (Glow != nullptr) {
      // Drops the creation reference; the paint keeps the filter alive for the drawing below.
      Glow->Release();
    }
    Paint.SetColor(GlowColour);
    Paint.SetStyle(GfxPaintStyle::Fill);
    DrawBox(Canvas, Box, CornerRadius, Paint);
    // Without this the frame and fill, drawn with the same Paint, would be blurred too.
    Paint.SetMaskFilter(nullptr);
  }
  if (View->GetBoxFrame()) {
    Paint.SetColor(FrameColour);
    Paint.SetStrokeWidth(1.0f);
    Paint.SetStyle(GfxPaintStyle::Stroke);
    DrawBox(Canvas, Box, CornerRadius, Paint);
  }
  if (View->GetBoxFill()) {
    Paint.SetColor(FillColour);
    Paint.SetStyle(GfxPaintStyle::Fill);
    DrawBox(Canvas, Box, CornerRadius, Paint);
  }
}

VOID CWidget::OnPointerDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (MoveEnabled) {
    if (View != nullptr) {
      View->BringToFront();
    }
    PassToCompanion(kCompanionTracker, TRUE);
    return;
  }
  if (DragEnabled) {
    PassToCompanion(kCompanionDrag, TRUE);
    return;
  }
  if (FlingEnabled) {
    PassToCompanion(kCompanionFling, TRUE);
    return;
  }
  CGuiObject::OnPointerDown(X, Y, Buttons, Hit);
}

VOID CWidget::OnPointerUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // Tests the flags in the same order as OnPointerDown, so press and release reach the same
  // companion as long as the flags don't change in between.
  if (MoveEnabled) {
    PassToCompanion(kCompanionTracker, FALSE);
    // Move is the one mode that also passes the release on, so the parent sees a release whose
    // press it never got.
    CGuiObject::OnPointerUp(X, Y, Buttons, Hit);
    return;
  }
  if (DragEnabled) {
    PassToCompanion(kCompanionDrag, FALSE);
    return;
  }
  if (FlingEnabled) {
    PassToCompanion(kCompanionFling, FALSE);
    return;
  }
  CGuiObject::OnPointerUp(X, Y, Buttons, Hit);
}

VOID CWidget::OnWidthChanged() {
  // The constructor sets the listener before it creates the content view, so a size change may
  // find ContentView still null.
  if (View != nullptr && ContentView != nullptr) {
    ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  }
}

VOID CWidget::OnHeightChanged() {
  if (View != nullptr && ContentView != nullptr) {
    ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  }
}
