// CView drawing: the render pass (each changed view redraws its content
// into its own surface), the paint pass (surfaces copied into the target for
// the dirty rectangles, with alpha, rotation, clipping, colour matrix, the
// subtree cache and the backdrop blur), and what the tree keeps for drawing:
// surfaces, the cache bitmap, culling, images and the colour matrix.
#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_blur.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_canvas_guard.h"
#include "gui/gfx/gfx_color_filter.h"
#include "gui/gfx/gfx_paint.h"
#include "engine/core/pool_memory.h"
#include "gui/runtime/view/gui_geometry.h"
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_direct_paint.h"
#include "gui/runtime/view/view_services.h"

namespace {

constexpr UINT32 kBackdropBlurRadius = 10;

// The view whose cache is being rebuilt: alphas are taken relative to it,
// since the cache is drawn with its own alpha afterwards.
CView* gCacheAlphaBase = nullptr;

UINT8 PaintAlpha(CView* View) {
  if (View == gCacheAlphaBase) {
    return 255;
  }
  UINT32 Result = View->GetAlpha();
  for (CView* Above = View->GetParent(); Above != nullptr && Above != gCacheAlphaBase; Above = Above->GetParent()) {
    Result = Result * Above->GetAlpha() / 255;
  }
  return static_cast<UINT8>(Result);
}

GfxRect Shifted(const GUI_RECT& R, INT32 Dx, INT32 Dy) {
  return GfxRect{R.Left + Dx, R.Top + Dy, R.Right + Dx, R.Bottom + Dy};
}

BOOLEAN gSkipCoveredPaint = TRUE;
BOOLEAN gPaintDirect = TRUE;

// Dirty parts a view paints straight at most; beyond, it paints from a
// surface.
constexpr UINT32 kMaxDirtyParts = 64;

// R as whole pixels; FALSE when an edge is not on a pixel boundary (or
// out of range).
BOOLEAN WholePixels(const GfxRect& R, GfxIRect* Out) {
  const float Limit = 1073741824.0f;
  if (!(R.Left > -Limit && R.Right < Limit && R.Top > -Limit && R.Bottom < Limit)) {
    return FALSE;
  }
  GfxIRect I = {static_cast<INT32>(R.Left), static_cast<INT32>(R.Top), static_cast<INT32>(R.Right),
                static_cast<INT32>(R.Bottom)};
  if (static_cast<float>(I.Left) != R.Left || static_cast<float>(I.Top) != R.Top ||
      static_cast<float>(I.Right) != R.Right || static_cast<float>(I.Bottom) != R.Bottom) {
    return FALSE;
  }
  *Out = I;
  return TRUE;
}

// Device rectangles of the children that paint their opaque colour over
// all of them (whole pixels only): what a fill under them need not cover.
struct OPAQUE_COVERS {
  GfxIRect* Rects;  // sorted by left edge
  UINTN Count;
};

// Shell sort (the driver has no library sort): the values, or the
// rectangles by their left edge.
VOID SortValues(INT32* Values, UINTN Count) {
  for (UINTN Gap = Count / 2; Gap > 0; Gap /= 2) {
    for (UINTN I = Gap; I < Count; I++) {
      INT32 V = Values[I];
      UINTN J = I;
      for (; J >= Gap && Values[J - Gap] > V; J -= Gap) Values[J] = Values[J - Gap];
      Values[J] = V;
    }
  }
}

VOID SortByLeft(GfxIRect* Rects, UINTN Count) {
  for (UINTN Gap = Count / 2; Gap > 0; Gap /= 2) {
    for (UINTN I = Gap; I < Count; I++) {
      GfxIRect V = Rects[I];
      UINTN J = I;
      for (; J >= Gap && Rects[J - Gap].Left > V.Left; J -= Gap) Rects[J] = Rects[J - Gap];
      Rects[J] = V;
    }
  }
}

// Fills Area (inside Clip) with Colour straight into Target, except where
// the covers lie: band by band between the covers' top and bottom edges,
// the gaps the covers spanning the band leave. Ys holds room for twice the
// covers and two more.
VOID FillUncovered(GfxBitmap* Target, const GfxIRect& Clip, GfxIRect Area, GfxColor Colour,
                   const OPAQUE_COVERS& Covers, INT32* Ys) {
  if (!Area.Intersect(Clip)) {
    return;
  }
  UINTN YCount = 0;
  Ys[YCount++] = Area.Top;
  Ys[YCount++] = Area.Bottom;
  for (UINTN I = 0; I < Covers.Count; I++) {
    const GfxIRect& C = Covers.Rects[I];
    if (C.Right <= Area.Left || C.Left >= Area.Right || C.Bottom <= Area.Top || C.Top >= Area.Bottom) {
      continue;
    }
    if (C.Top > Area.Top) Ys[YCount++] = C.Top;
    if (C.Bottom < Area.Bottom) Ys[YCount++] = C.Bottom;
  }
  SortValues(Ys, YCount);
  for (UINTN B = 0; B + 1 < YCount; B++) {
    INT32 Top = Ys[B];
    INT32 Bottom = Ys[B + 1];
    if (Bottom <= Top) {
      continue;
    }
    INT32 X = Area.Left;
    for (UINTN I = 0; I < Covers.Count && X < Area.Right; I++) {
      const GfxIRect& C = Covers.Rects[I];
      if (C.Top > Top || C.Bottom < Bottom || C.Right <= X || C.Left >= Area.Right) {
        continue;
      }
      if (C.Left > X) {
        Target->EraseArea(Colour, GfxIRect{X, Top, C.Left, Bottom});
      }
      X = C.Right;
    }
    if (X < Area.Right) {
      Target->EraseArea(Colour, GfxIRect{X, Top, Area.Right, Bottom});
    }
  }
}

// Draws Bitmap (the view's pixels, at the view's place) into Canvas for every
// dirty rectangle that meets Area. Under an identity matrix only the dirty
// part is copied; under a rotation the whole bitmap is drawn, clipped to
// each dirty rectangle on the target.
// Copies Source of Bitmap to the place it has under a plain matrix, less
// Clear (bitmap coordinates: pixels that are all transparent, which leave
// the target as it is): the bands above and below it and the strips beside.
VOID DrawAroundClear(GfxCanvas* Canvas, const GfxBitmap& Bitmap, const GfxPaint* Paint, const GfxIRect& Source,
                     const GfxIRect& Clear, INT32 Dx, INT32 Dy) {
  GfxIRect Inner = Clear;
  if (!Inner.Intersect(Source)) {
    Inner = GfxIRect{Source.Left, Source.Top, Source.Left, Source.Top};
  }
  GfxIRect Pieces[4] = {
      {Source.Left, Source.Top, Source.Right, Inner.Top},
      {Source.Left, Inner.Bottom, Source.Right, Source.Bottom},
      {Source.Left, Inner.Top, Inner.Left, Inner.Bottom},
      {Inner.Right, Inner.Top, Source.Right, Inner.Bottom},
  };
  if (Inner.IsEmpty()) {
    Pieces[0] = Source;
    Pieces[1] = Pieces[2] = Pieces[3] = GfxIRect{0, 0, 0, 0};
  }
  for (const GfxIRect& P : Pieces) {
    if (P.IsEmpty()) {
      continue;
    }
    Canvas->DrawBitmapRect(Bitmap, &P,
                           GfxRect{static_cast<float>(P.Left + Dx), static_cast<float>(P.Top + Dy),
                                   static_cast<float>(P.Right + Dx), static_cast<float>(P.Bottom + Dy)},
                           Paint);
  }
}

VOID DrawDirtyParts(GfxCanvas* Canvas, const GfxBitmap& Bitmap, const GfxPaint* Paint, UINT32 Count,
                    const GUI_RECT* Rects, const GUI_RECT& Area, INT32 AbsX, INT32 AbsY, INT32 OriginX,
                    INT32 OriginY, const GfxIRect* Clear = nullptr) {
  GfxMatrix Matrix = Canvas->GetTotalMatrix();
  BOOLEAN Plain = Matrix.IsIdentity();
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (!(Rects[Index].Right - Rects[Index].Left > 0)) {
      continue;
    }
    GUI_RECT D;
    if (!GuiRectIntersect(Rects[Index], Area, &D)) {
      continue;
    }
    if (Plain) {
      INT32 Left = static_cast<INT32>(D.Left - AbsX);
      INT32 Top = static_cast<INT32>(D.Top - AbsY);
      GfxIRect Source = {Left, Top, Left + static_cast<INT32>(D.Right - D.Left),
                         Top + static_cast<INT32>(D.Bottom - D.Top)};
      GfxIRect Whole;
      if (Clear != nullptr && !Clear->IsEmpty() && WholePixels(Shifted(D, -AbsX, -AbsY), &Whole)) {
        DrawAroundClear(Canvas, Bitmap, Paint, Whole, *Clear, AbsX - OriginX, AbsY - OriginY);
        continue;
      }
      Canvas->DrawBitmapRect(Bitmap, &Source, Shifted(D, -OriginX, -OriginY), Paint);
      continue;
    }
    INT32 Saved = Canvas->Save();
    Canvas->ResetMatrix();
    Canvas->ClipRect(Shifted(Rects[Index], -OriginX, -OriginY));
    Canvas->SetMatrix(Matrix);
    Canvas->DrawBitmap(Bitmap, static_cast<float>(AbsX - OriginX), static_cast<float>(AbsY - OriginY), Paint);
    Canvas->RestoreToCount(Saved);
  }
}

}  // namespace

// --- Render pass. -------------------------------------------------------------

VOID CView::Render() {
  if (CullIfOffScreen()) {
    return;
  }
  if (LayoutPending && HasContent) {
    RenderContent();
  }
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->Render();
  }
}

// A view whose content is an opaque background colour alone, or nothing
// visible at all: no listener drawing, no image, no kept contents.
BOOLEAN CView::DrawsColourOnly() const {
  UINT32 Alpha = BackgroundColour >> 24;
  return Listener == nullptr && !(BackgroundImageEnabled && Image != nullptr) && !KeepContents &&
         (Alpha == 0xFF || (Alpha == 0 && !Opaque));
}

// The listener's direct drawing, while the one who gave it listens.
CViewDirectPaint* CView::DirectPainter() const {
  return Listener != nullptr && DirectPaintOwner == Listener ? DirectPaint : nullptr;
}

// A view whose content is its listener's drawing alone (which the listener
// can lay straight): no background, no image, no kept contents, no scale;
// and not faded, filtered or turned itself, which the paint pass would
// draw from a surface anyway.
BOOLEAN CView::DrawsListenerOnly() const {
  return DirectPainter() != nullptr && (BackgroundColour >> 24) == 0 && !(BackgroundImageEnabled && Image != nullptr) &&
         !KeepContents && Scale == 1.0f && Alpha == 255 && !UseColorMatrix && Rotation == 0;
}

// Draws the listener into the surface as the render pass would for such a
// view (for a paint that cannot take its drawing straight).
BOOLEAN CView::RenderListenerSurface() {
  if (Listener == nullptr || EnsureSurface() == nullptr || SurfaceCanvas == nullptr) {
    return FALSE;
  }
  Surface->SetOpaque(Opaque);
  EraseSurface(kGfxColorTransparent);
  {
    GfxCanvasGuard Guard(SurfaceCanvas);
    Listener->OnDraw(SurfaceCanvas);
  }
  NoteClearPart();
  return TRUE;
}

// Fills the surface as the render pass would for a colour-only view.
BOOLEAN CView::RenderColourSurface() {
  if (EnsureSurface() == nullptr || SurfaceCanvas == nullptr) {
    return FALSE;
  }
  Surface->SetOpaque(Opaque);
  EraseSurface((BackgroundColour >> 24) == 0xFF ? BackgroundColour : kGfxColorTransparent);
  ClearLeft = ClearTop = ClearRight = ClearBottom = 0;
  SurfaceOpaque = (BackgroundColour >> 24) == 0xFF;
  SurfaceOpaqueUnread = FALSE;
  return TRUE;
}

// Redraws background colour, background image and the listener's drawing
// into the surface. Without a surface (no area, no memory) nothing changes.
// A colour-only view gives its surface back: the paint pass fills it; so
// does a view of nothing but a listener's drawing that the listener lays
// straight into the target when painted.
VOID CView::RenderContent() {
  BOOLEAN HasArea = Width > 0 && Height > 0;
  BOOLEAN Colour = HasArea && DrawsColourOnly();
  ColourOnly = FALSE;
  DirectContent = FALSE;
  if (Colour || (HasArea && gPaintDirect && DrawsListenerOnly() && DirectPainter()->RenderDirect())) {
    HasContent = TRUE;
    FreeSurface();
    ColourOnly = Colour;
    DirectContent = !Colour;
    Invalidate();
    LayoutPending = FALSE;
    ClearCachesUpward(this);
    return;
  }
  if (EnsureSurface() == nullptr || SurfaceCanvas == nullptr) {
    return;
  }
  Surface->SetOpaque(Opaque);
  // An opaque background covers the whole surface: erased to it straight.
  BOOLEAN ErasedToColour = !KeepContents && (BackgroundColour >> 24) == 0xFF;
  if (!KeepContents) {
    EraseSurface(ErasedToColour ? BackgroundColour : kGfxColorTransparent);
  }
  {
    GfxCanvasGuard Guard(SurfaceCanvas);
    if (Scale != 1.0f) {
      SurfaceCanvas->Scale(Scale, Scale);
    }
    if (BackgroundColour != 0 && !ErasedToColour) {
      SurfaceCanvas->DrawColor(BackgroundColour);
    }
    if (BackgroundImageEnabled && Image != nullptr) {
      GfxIRect Source = {0, 0, static_cast<INT32>(ImageWidth), static_cast<INT32>(ImageHeight)};
      SurfaceCanvas->DrawBitmapRect(*Image, &Source,
                                    GfxRect{0, 0, static_cast<float>(Width), static_cast<float>(Height)}, nullptr);
    }
    if (Listener != nullptr) {
      Listener->OnDraw(SurfaceCanvas);
    }
  }
  // Kept contents are drawn over without an erase.
  SurfaceClear = FALSE;
  NoteClearPart();
  Invalidate();
  LayoutPending = FALSE;
  ClearCachesUpward(this);
}

// --- Paint pass. --------------------------------------------------------------

VOID CView::SetSkipCoveredPaint(BOOLEAN Skip) { gSkipCoveredPaint = Skip; }

VOID CView::SetPaintDirect(BOOLEAN Direct) { gPaintDirect = Direct; }

BOOLEAN CView::GetSkipCoveredPaint() { return gSkipCoveredPaint; }

// As Paint decides it: the colour-only fill at full alpha, unfiltered, not
// turned, cached or blurring (the canvas is not turned either: checked by
// the caller).
BOOLEAN CView::PaintsOpaqueColour() {
  return Visible && Surface == nullptr && ColourOnly && (BackgroundColour >> 24) == 0xFF && Rotation == 0 &&
         !BlurBackdrop && !CacheEnabled && !UseColorMatrix && Width > 0 && Height > 0 && PaintAlpha(this) == 255;
}

// Surfaces smaller than this are copied whole: looking for a clear part
// costs more than it saves.
constexpr INT32 kMinClearSearchArea = 4096;

VOID CView::NoteClearPart() {
  GfxIRect Clear = {0, 0, 0, 0};
  if (gSkipCoveredPaint && Surface != nullptr && static_cast<INT64>(Width) * Height >= kMinClearSearchArea) {
    Surface->FindClearRect(&Clear);
  }
  ClearLeft = Clear.Left;
  ClearTop = Clear.Top;
  ClearRight = Clear.Right;
  ClearBottom = Clear.Bottom;
  // A surface with no clear part may have no see-through pixel at all: what
  // lies under it then need not be painted first (see FindCovers). Its
  // pixels are read when a paint first asks.
  SurfaceOpaque = FALSE;
  SurfaceOpaqueUnread = gSkipCoveredPaint && Surface != nullptr && Clear.IsEmpty() &&
                        static_cast<INT64>(Width) * Height >= kMinClearSearchArea;
}

// What the paint pass lays from this view's own content (its children
// aside) has full alpha over all of its bounds: an opaque colour filled,
// or a surface of opaque pixels copied as it is.
BOOLEAN CView::CoversOwnArea() {
  if (Width <= 0 || Height <= 0) {
    return FALSE;
  }
  if (Surface == nullptr) {
    return PaintsOpaqueColour();
  }
  if (UseColorMatrix || PaintAlpha(this) != 255) {
    return FALSE;
  }
  if (SurfaceOpaqueUnread) {
    SurfaceOpaque = Surface->AllPixelsOpaque();
    SurfaceOpaqueUnread = FALSE;
  }
  return SurfaceOpaque;
}

BOOLEAN CView::SubtreeBlursBackdrop() {
  if (!Visible) {
    return FALSE;
  }
  if (BlurBackdrop) {
    return TRUE;
  }
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    if (Child->SubtreeBlursBackdrop()) {
      return TRUE;
    }
  }
  return FALSE;
}

// The opaque background colour of a colour-only view over the dirty parts
// of PaintArea, as its surface would have been copied there. On a plain
// target with a rectangular clip the colour is written straight into its
// pixels (what the fill gives for an opaque colour on whole pixels), and
// not where a child paints its own opaque colour right after (unless a
// blur below would read what lies there first).
VOID CView::FillDirtyParts(GfxCanvas* Canvas, UINT32 Count, const GUI_RECT* Rects, const GUI_RECT& PaintArea,
                           INT32 OriginX, INT32 OriginY) {
  GfxPaint Fill;
  Fill.SetColor(BackgroundColour);
  GfxIRect Clip;
  GfxBitmap* Target = Canvas->Target();
  BOOLEAN Direct = gSkipCoveredPaint && Target != nullptr && Canvas->GetTotalMatrix().IsIdentity() &&
                   Canvas->GetDeviceClipRect(&Clip);
  OPAQUE_COVERS Covers = {nullptr, 0};
  INT32* Ys = nullptr;
  if (Direct && FirstChild != nullptr) {
    UINTN Children = 0;
    for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) Children++;
    Covers.Rects = static_cast<GfxIRect*>(PoolAlloc(Children * sizeof(GfxIRect)));
    Ys = static_cast<INT32*>(PoolAlloc((2 * Children + 2) * sizeof(INT32)));
    for (CView* Child = FirstChild; Covers.Rects != nullptr && Ys != nullptr && Child != nullptr;
         Child = Child->NextSibling) {
      GUI_RECT Bounds;
      GfxIRect Pixels;
      if (Child->PaintsOpaqueColour() && WholePixels(Shifted(*Child->GetBounds(&Bounds), -OriginX, -OriginY), &Pixels)) {
        Covers.Rects[Covers.Count++] = Pixels;
      }
    }
    if (Covers.Count != 0 && SubtreeBlursBackdrop()) {
      Covers.Count = 0;
    }
    SortByLeft(Covers.Rects, Covers.Count);
  }
  INT32 OneBand[2];
  for (UINT32 Index = 0; Index < Count; Index++) {
    GUI_RECT D;
    if (!(Rects[Index].Right - Rects[Index].Left > 0 && GuiRectIntersect(Rects[Index], PaintArea, &D))) {
      continue;
    }
    GfxRect Device = Shifted(D, -OriginX, -OriginY);
    GfxIRect Pixels;
    if (Direct && WholePixels(Device, &Pixels)) {
      FillUncovered(Target, Clip, Pixels, BackgroundColour, Covers, Ys != nullptr ? Ys : OneBand);
    } else {
      Canvas->DrawRect(Device, Fill);
    }
  }
  PoolFree(Covers.Rects);
  PoolFree(Ys);
}

// The listener's own drawing over the dirty parts of PaintArea, laid
// straight into the target where its surface would have been copied. FALSE
// (nothing drawn) when a dirty part is not whole pixels.
BOOLEAN CView::PaintDirectParts(GfxCanvas* Canvas, UINT32 Count, const GUI_RECT* Rects, const GUI_RECT& PaintArea,
                                INT32 OriginX, INT32 OriginY) {
  GfxIRect Parts[kMaxDirtyParts];
  UINT32 PartCount = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    GUI_RECT D;
    if (!(Rects[Index].Right - Rects[Index].Left > 0 && GuiRectIntersect(Rects[Index], PaintArea, &D))) {
      continue;
    }
    if (PartCount == kMaxDirtyParts || !WholePixels(Shifted(D, -OriginX, -OriginY), &Parts[PartCount])) {
      return FALSE;
    }
    PartCount++;
  }
  CViewDirectPaint* Painter = DirectPainter();
  for (UINT32 Index = 0; Index < PartCount && Painter != nullptr; Index++) {
    Painter->PaintDirect(Canvas, AbsX - OriginX, AbsY - OriginY, Parts[Index]);
  }
  return TRUE;
}

// --- Views under an opaque one are not painted. -------------------------------
//
// Before a tree is painted, each dirty rectangle (whole pixels) is given the
// last view in paint order that lays opaque pixels over all of it (see
// CoversOwnArea): nothing painted there earlier can show. The tree is
// painted with a copy of the rectangles in which those are empty until the
// view that covers them is reached; there each is put back. Faded, turned,
// cached and filtered views and their subtrees cover nothing, and a tree with
// a blurred backdrop (which reads what lies under it) is painted in full.

namespace {

constexpr UINT32 kMaxCoveredRects = 64;

struct COVERED_PAINT {
  GUI_RECT* Rects;  // the copy being painted; null while no such paint runs
  GUI_RECT Real[kMaxCoveredRects];
  CView* Cover[kMaxCoveredRects];
  UINT32 Count;
  UINT32 Pending;  // covers not reached yet
};

COVERED_PAINT gCovered = {};

BOOLEAN WholeGuiRect(const GUI_RECT& R) {
  GfxIRect Unused;
  return WholePixels(Shifted(R, 0, 0), &Unused);
}

}  // namespace

// Notes this view as the cover of every rectangle its own paint lays opaque
// pixels over, then the views of its subtree (painted after it). Clip is
// what the view's paint can reach: the paint's clip (PaintClip) and the
// bounds of the ancestors that clip their children. A view whose bounds
// miss the paint's clip is not painted, nor its subtree.
VOID CView::FindCovers(const GUI_RECT& PaintClip, GUI_RECT Clip, UINT32 Count, const GUI_RECT* Rects,
                       CView** Cover) {
  if (!Visible || Alpha != 255 || Rotation != 0 || CacheEnabled || BlurBackdrop) {
    return;
  }
  GUI_RECT Bounds;
  GetBounds(&Bounds);
  GUI_RECT Area;
  if (!GuiRectIntersect(Bounds, PaintClip, &Area)) {
    return;
  }
  BOOLEAN Meets = GuiRectIntersect(Bounds, Clip, &Area);
  // Asked only of a view that would cover a rectangle whole.
  INT32 Covers = -1;
  for (UINT32 Index = 0; Meets && Index < Count; Index++) {
    if (Rects[Index].Right - Rects[Index].Left > 0 && Rects[Index].Bottom - Rects[Index].Top > 0 &&
        Area.Contains(Rects[Index]) && WholeGuiRect(Rects[Index])) {
      if (Covers < 0) {
        Covers = CoversOwnArea() ? 1 : 0;
      }
      if (Covers == 1) {
        Cover[Index] = this;
      }
    }
  }
  if (ClipChildren) {
    if (!Meets) {
      return;
    }
    Clip = Area;
  }
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->FindCovers(PaintClip, Clip, Count, Rects, Cover);
  }
}

// True when a rectangle held empty waits for a view of this subtree.
BOOLEAN CView::CoverPendingInside() {
  for (UINT32 Index = 0; Index < gCovered.Count && gCovered.Pending != 0; Index++) {
    if (gCovered.Cover[Index] != nullptr && IsInSubtree(gCovered.Cover[Index])) {
      return TRUE;
    }
  }
  return FALSE;
}

VOID CView::Paint(GfxCanvas* Canvas, UINT32 Count, GUI_RECT* Rects, const GUI_RECT* Clip, INT32 OriginX,
                  INT32 OriginY) {
  if (!Visible || Canvas == nullptr || Clip == nullptr || (Count > 0 && Rects == nullptr)) {
    return;
  }
  if (gCovered.Rects != nullptr || gCacheAlphaBase != nullptr || !gSkipCoveredPaint || Count == 0 ||
      Count > kMaxCoveredRects || !Canvas->GetTotalMatrix().IsIdentity() || SubtreeBlursBackdrop()) {
    PaintView(Canvas, Count, Rects, Clip, OriginX, OriginY);
    return;
  }
  CView* Cover[kMaxCoveredRects];
  for (UINT32 Index = 0; Index < Count; Index++) Cover[Index] = nullptr;
  FindCovers(*Clip, *Clip, Count, Rects, Cover);
  GUI_RECT Held[kMaxCoveredRects];
  UINT32 Pending = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    gCovered.Real[Index] = Rects[Index];
    gCovered.Cover[Index] = Cover[Index];
    // A rectangle whose cover is the first view painted loses nothing.
    if (Cover[Index] == this || Cover[Index] == nullptr) {
      gCovered.Cover[Index] = nullptr;
      Held[Index] = Rects[Index];
    } else {
      Held[Index] = GUI_RECT{0, 0, 0, 0};
      Pending++;
    }
  }
  if (Pending == 0) {
    PaintView(Canvas, Count, Rects, Clip, OriginX, OriginY);
    return;
  }
  gCovered.Rects = Held;
  gCovered.Count = Count;
  gCovered.Pending = Pending;
  PaintView(Canvas, Count, Held, Clip, OriginX, OriginY);
  // A cover the paint did not reach left its rectangle untouched: painted
  // in full.
  BOOLEAN Missed = gCovered.Pending != 0;
  gCovered.Rects = nullptr;
  gCovered.Count = 0;
  gCovered.Pending = 0;
  for (UINT32 Index = 0; Missed && Index < Count; Index++) {
    if (Cover[Index] != nullptr && Cover[Index] != this && Held[Index].Right - Held[Index].Left <= 0) {
      GUI_RECT One = Rects[Index];
      PaintView(Canvas, 1, &One, Clip, OriginX, OriginY);
    }
  }
}

VOID CView::PaintView(GfxCanvas* Canvas, UINT32 Count, GUI_RECT* Rects, const GUI_RECT* Clip, INT32 OriginX,
                      INT32 OriginY) {
  if (!Visible || Canvas == nullptr || Clip == nullptr || (Count > 0 && Rects == nullptr)) {
    return;
  }
  if (gCovered.Pending != 0 && Rects == gCovered.Rects) {
    // The view that covers a held rectangle: it and what follows paint it.
    for (UINT32 Index = 0; Index < gCovered.Count; Index++) {
      if (gCovered.Cover[Index] == this) {
        Rects[Index] = gCovered.Real[Index];
        gCovered.Cover[Index] = nullptr;
        gCovered.Pending--;
      }
    }
  }
  if (Rotation == 0 && !BlurBackdrop && !CacheEnabled && Canvas->GetTotalMatrix().IsIdentity()) {
    // Without a turn the view covers its bounds: a view that no dirty
    // rectangle meets draws nothing, and changes no canvas state for it.
    GUI_RECT Bounds;
    GetBounds(&Bounds);
    GUI_RECT PaintArea;
    if (!GuiRectIntersect(Bounds, *Clip, &PaintArea)) {
      return;
    }
    BOOLEAN Touched = FALSE;
    for (UINT32 Index = 0; Index < Count && !Touched; Index++) {
      GUI_RECT D;
      Touched = Rects[Index].Right - Rects[Index].Left > 0 && GuiRectIntersect(Rects[Index], PaintArea, &D);
    }
    // A held rectangle waiting for a view inside is painted on as if it
    // touched this view (its children clipped as ever).
    if (!Touched && !(gCovered.Pending != 0 && Rects == gCovered.Rects && CoverPendingInside())) {
      if (!ClipChildren) {
        for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
          Child->Paint(Canvas, Count, Rects, Clip, OriginX, OriginY);
        }
      }
      return;
    }
  }
  GUI_RECT Whole;
  if (BlurBackdrop && Canvas->Target() != nullptr) {
    // What lies under the view is blurred in place; the view and its subtree
    // then repaint all of the target.
    GfxBlur::Box(Canvas->Target(), nullptr, kBackdropBlurRadius, 1, GfxBlurEdge::Clamp);
    Whole = GUI_RECT{static_cast<float>(OriginX), static_cast<float>(OriginY),
                     static_cast<float>(OriginX + Canvas->Target()->Width()),
                     static_cast<float>(OriginY + Canvas->Target()->Height())};
    Rects = &Whole;
    Count = 1;
  }
  GUI_RECT Bounds;
  GetBounds(&Bounds);
  GfxCanvasGuard Guard(Canvas);
  if (Rotation != 0) {
    Canvas->RotateAbout(static_cast<float>(Rotation), static_cast<float>(PivotX + AbsX - OriginX),
                        static_cast<float>(PivotY + AbsY - OriginY));
  }
  // The area the view covers on the target, in screen coordinates.
  GUI_RECT Area = Bounds;
  if (!Canvas->GetTotalMatrix().IsIdentity()) {
    GfxRect Box = Canvas->GetTotalMatrix().MapRect(Shifted(Bounds, -OriginX, -OriginY));
    Area = GUI_RECT{Box.Left + OriginX, Box.Top + OriginY, Box.Right + OriginX, Box.Bottom + OriginY};
  }
  GUI_RECT PaintArea;
  if (!GuiRectIntersect(Area, *Clip, &PaintArea)) {
    return;
  }
  if (ClipChildren) {
    if (Canvas->GetTotalMatrix().IsIdentity()) {
      Canvas->ClipRect(Shifted(PaintArea, -OriginX, -OriginY));
    } else {
      Canvas->ClipRect(Shifted(Bounds, -OriginX, -OriginY));
    }
  }
  if (CacheEnabled) {
    if (!CacheValid) {
      RebuildCache();
    }
    if (CacheBitmap != nullptr) {
      UINT8 A = PaintAlpha(this);
      GfxPaint Fade;
      Fade.SetColor(static_cast<UINT32>(A) << 24);
      DrawDirtyParts(Canvas, *CacheBitmap, A == 255 ? nullptr : &Fade, Count, Rects, PaintArea, AbsX, AbsY,
                     OriginX, OriginY);
      return;
    }
  }
  if (Surface == nullptr && ColourOnly && (BackgroundColour >> 24) == 0xFF) {
    UINT8 A = PaintAlpha(this);
    if (A == 255 && !UseColorMatrix && Canvas->GetTotalMatrix().IsIdentity()) {
      FillDirtyParts(Canvas, Count, Rects, PaintArea, OriginX, OriginY);
    } else {
      // Faded, filtered or turned: drawn from a surface as any view.
      RenderColourSurface();
    }
  }
  if (Surface == nullptr && DirectContent && DirectPainter() != nullptr) {
    BOOLEAN Plain = PaintAlpha(this) == 255 && !UseColorMatrix && Canvas->GetTotalMatrix().IsIdentity();
    if (!Plain || !PaintDirectParts(Canvas, Count, Rects, PaintArea, OriginX, OriginY)) {
      RenderListenerSurface();
    }
  }
  if (Surface != nullptr) {
    UINT8 A = PaintAlpha(this);
    GfxPaint Fade;
    Fade.SetColor(static_cast<UINT32>(A) << 24);
    GfxColorFilter* Filter = UseColorMatrix ? GfxColorFilter::CreateMatrix(ColorMatrix) : nullptr;
    if (Filter != nullptr) {
      Fade.SetColorFilter(Filter);
      Filter->Release();
    }
    BOOLEAN Plain = A == 255 && !UseColorMatrix;
    // Transparent pixels stay transparent unless a colour matrix turns them.
    GfxIRect Clear = {ClearLeft, ClearTop, ClearRight, ClearBottom};
    DrawDirtyParts(Canvas, *Surface, Plain ? nullptr : &Fade, Count, Rects, PaintArea, AbsX, AbsY, OriginX,
                   OriginY, UseColorMatrix || !gSkipCoveredPaint ? nullptr : &Clear);
  }
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->Paint(Canvas, Count, Rects, Clip, OriginX, OriginY);
  }
}

// The view's surface with its whole subtree composited on it, at the view's
// size; alphas inside are relative to this view. Without memory the cache
// stays invalid and the view paints as if it had none.
VOID CView::RebuildCache() {
  FreeCacheBitmap();
  GfxBitmap* Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, Width, Height);
  GfxCanvas* Temporary = Bitmap != nullptr ? GfxCanvas::Create(Bitmap) : nullptr;
  if (Temporary == nullptr) {
    delete Bitmap;
    return;
  }
  if (Surface == nullptr && ColourOnly && (BackgroundColour >> 24) == 0xFF) {
    RenderColourSurface();
  }
  if (Surface == nullptr && DirectContent) {
    RenderListenerSurface();
  }
  if (Surface != nullptr) {
    Temporary->DrawBitmap(*Surface, 0, 0, nullptr);
  }
  GUI_RECT Bounds;
  GetBounds(&Bounds);
  CView* OuterBase = gCacheAlphaBase;
  gCacheAlphaBase = this;
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->Paint(Temporary, 1, &Bounds, &Bounds, AbsX, AbsY);
  }
  gCacheAlphaBase = OuterBase;
  delete Temporary;
  CacheBitmap = Bitmap;
  CacheValid = TRUE;
}

VOID CView::FreeSurface() {
  ClearLeft = ClearTop = ClearRight = ClearBottom = 0;
  SurfaceOpaque = FALSE;
  SurfaceOpaqueUnread = FALSE;
  SurfaceClear = FALSE;
  delete SurfaceCanvas;
  SurfaceCanvas = nullptr;
  delete Surface;
  Surface = nullptr;
}

VOID CView::FreeCacheBitmap() {
  delete CacheBitmap;
  CacheBitmap = nullptr;
  CacheValid = FALSE;
}

VOID CView::ReleaseSurfaces() {
  if (Surface != nullptr || DirectContent) {
    LayoutPending = TRUE;
    FreeSurface();
  }
  // What the listener made ready to lay straight goes the same way.
  if (DirectContent) {
    DirectContent = FALSE;
    if (DirectPainter() != nullptr) {
      DirectPainter()->ReleaseDirect();
    }
  }
  for (CView* Child = FirstChild; Child != nullptr; Child = Child->NextSibling) {
    Child->ReleaseSurfaces();
  }
}

// Invisible views and views wholly off the root view give their surfaces
// back and answer true.
BOOLEAN CView::CullIfOffScreen() {
  if (!Visible) {
    ReleaseSurfaces();
    return TRUE;
  }
  CViewRenderHost* Host = GetViewRenderHost();
  CView* Root = Host != nullptr ? Host->GetRootView() : nullptr;
  if (Root == nullptr) {
    return FALSE;
  }
  INT64 Right = static_cast<INT64>(AbsX) + Width;
  INT64 Bottom = static_cast<INT64>(AbsY) + Height;
  BOOLEAN OffScreen = (AbsX < 0 && Right < 0) || AbsX > Root->GetWidth() || (AbsY < 0 && Bottom < 0) ||
                      AbsY > Root->GetHeight();
  if (OffScreen) {
    ReleaseSurfaces();
  }
  return OffScreen;
}

GfxBitmap* CView::GetSurface() { return Surface; }

// Null when the view has no area or memory runs out.
VOID* CView::EnsureSurface() {
  HasContent = TRUE;
  if (Surface == nullptr) {
    GfxBitmap* Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, Width, Height);
    if (Bitmap == nullptr) {
      return nullptr;
    }
    GfxCanvas* Canvas = GfxCanvas::Create(Bitmap);
    if (Canvas == nullptr) {
      delete Bitmap;
      return nullptr;
    }
    Surface = Bitmap;
    SurfaceCanvas = Canvas;
    ClearLeft = ClearTop = ClearRight = ClearBottom = 0;
    SurfaceOpaque = FALSE;
    SurfaceOpaqueUnread = FALSE;
    SurfaceClear = TRUE;
  }
  return Surface->Pixels();
}

// Erases the surface to Colour before a render draws into it; a surface
// just made is clear already and is not erased to transparent again.
VOID CView::EraseSurface(UINT32 Colour) {
  if (!(SurfaceClear && Colour == kGfxColorTransparent)) {
    Surface->Erase(Colour);
  }
  SurfaceClear = FALSE;
}

VOID CView::SetColorMatrix(const float* Values) {
  if (Values == nullptr) {
    return;
  }
  for (UINTN Index = 0; Index < kViewColorMatrixSize; Index++) {
    ColorMatrix[Index] = Values[Index];
  }
}

GfxBitmap* CView::GetImage() { return Image; }

VOID CView::SetImage(GfxBitmap* Bitmap) {
  Image = Bitmap;
  ImageWidth = Bitmap != nullptr ? static_cast<UINT32>(Bitmap->Width()) : 0;
  ImageHeight = Bitmap != nullptr ? static_cast<UINT32>(Bitmap->Height()) : 0;
  RequestLayout();
}

VOID CView::SetImageByName(const CHAR8* Name) {
  CViewImageSource* Source = GetViewImageSource();
  SetImage(Source != nullptr && Name != nullptr ? Source->FindImageByName(Name) : nullptr);
}

VOID CView::SetImageById(const EFI_GUID* Guid, UINT16 ImageId) {
  CViewImageSource* Source = GetViewImageSource();
  SetImage(Source != nullptr && Guid != nullptr ? Source->FindImageById(Guid, ImageId) : nullptr);
}

VOID CView::SetImageFromMemory(const VOID* Data, UINTN Size, const EFI_GUID* Key) {
  CViewImageSource* Source = GetViewImageSource();
  SetImage(Source != nullptr && Key != nullptr ? Source->LoadImageFromMemory(Data, Size, Width, Height, Key)
                                               : nullptr);
}
