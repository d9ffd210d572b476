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
#include "gui/runtime/view/gui_geometry.h"
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/view.h"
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

// Draws Bitmap (the view's pixels, at the view's place) into Canvas for every
// dirty rectangle that meets Area. Under an identity matrix only the dirty
// part is copied; under a rotation the whole bitmap is drawn, clipped to
// each dirty rectangle on the target.
VOID DrawDirtyParts(GfxCanvas* Canvas, const GfxBitmap& Bitmap, const GfxPaint* Paint, UINT32 Count,
                    const GUI_RECT* Rects, const GUI_RECT& Area, INT32 AbsX, INT32 AbsY, INT32 OriginX,
                    INT32 OriginY) {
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

// Fills the surface as the render pass would for a colour-only view.
BOOLEAN CView::RenderColourSurface() {
  if (EnsureSurface() == nullptr || SurfaceCanvas == nullptr) {
    return FALSE;
  }
  Surface->SetOpaque(Opaque);
  Surface->Erase((BackgroundColour >> 24) == 0xFF ? BackgroundColour : kGfxColorTransparent);
  return TRUE;
}

// Redraws background colour, background image and the listener's drawing
// into the surface. Without a surface (no area, no memory) nothing changes.
// A colour-only view gives its surface back: the paint pass fills it.
VOID CView::RenderContent() {
  if (DrawsColourOnly() && Width > 0 && Height > 0) {
    HasContent = TRUE;
    FreeSurface();
    ColourOnly = TRUE;
    Invalidate();
    LayoutPending = FALSE;
    ClearCachesUpward(this);
    return;
  }
  ColourOnly = FALSE;
  if (EnsureSurface() == nullptr || SurfaceCanvas == nullptr) {
    return;
  }
  Surface->SetOpaque(Opaque);
  // An opaque background covers the whole surface: erased to it straight.
  BOOLEAN ErasedToColour = !KeepContents && (BackgroundColour >> 24) == 0xFF;
  if (!KeepContents) {
    Surface->Erase(ErasedToColour ? BackgroundColour : kGfxColorTransparent);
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
  Invalidate();
  LayoutPending = FALSE;
  ClearCachesUpward(this);
}

// --- Paint pass. --------------------------------------------------------------

// The opaque background colour of a colour-only view over the dirty parts
// of PaintArea, as its surface would have been copied there.
VOID CView::FillDirtyParts(GfxCanvas* Canvas, UINT32 Count, const GUI_RECT* Rects, const GUI_RECT& PaintArea,
                           INT32 OriginX, INT32 OriginY) {
  GfxPaint Fill;
  Fill.SetColor(BackgroundColour);
  for (UINT32 Index = 0; Index < Count; Index++) {
    GUI_RECT D;
    if (Rects[Index].Right - Rects[Index].Left > 0 && GuiRectIntersect(Rects[Index], PaintArea, &D)) {
      Canvas->DrawRect(Shifted(D, -OriginX, -OriginY), Fill);
    }
  }
}

VOID CView::Paint(GfxCanvas* Canvas, UINT32 Count, GUI_RECT* Rects, const GUI_RECT* Clip, INT32 OriginX,
                  INT32 OriginY) {
  if (!Visible || Canvas == nullptr || Clip == nullptr || (Count > 0 && Rects == nullptr)) {
    return;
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
    if (!Touched) {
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
    DrawDirtyParts(Canvas, *Surface, Plain ? nullptr : &Fade, Count, Rects, PaintArea, AbsX, AbsY, OriginX,
                   OriginY);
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
  if (Surface != nullptr) {
    LayoutPending = TRUE;
    FreeSurface();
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
  }
  return Surface->Pixels();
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
