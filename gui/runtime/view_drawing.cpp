// CView: what the view tree keeps for drawing: the surface (a bitmap with
// its canvas, made at the view's size), the subtree cache bitmap, culling,
// the colour matrix and the background image from the image source. The
// render pass and the paint pass over the tree belong to the drawing code
// built on top of these; the base operations draw nothing.
#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/runtime/view.h"
#include "gui/runtime/view_services.h"

VOID CView::Render() {}

VOID CView::Paint(GfxCanvas* Canvas, UINT32 Count, GUI_RECT* Rects, const GUI_RECT* Clip, INT32 OriginX,
                  INT32 OriginY) {}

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
