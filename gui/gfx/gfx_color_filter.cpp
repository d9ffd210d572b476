// Colour filters: the matrix one runs the hand-written per-pixel matrix, the
// mode one has Cairo compose the colour over the pixels.
#include "gui/gfx/gfx_color_filter.h"

#include "gui/gfx/gfx_cairo.h"

// Builds colour filters and runs them over bitmap pixels in place. The factories check their input
// before they allocate and give null for bad input or when memory runs out. Apply then goes by the
// stored kind: a matrix filter hands the area to GfxColorMatrix, a mode filter paints its one
// colour through Cairo.
GfxColorFilter* GfxColorFilter::CreateMatrix(const GfxColorMatrix& Matrix) {
  if (!Matrix.IsFinite()) {
    return nullptr;
  }
  GfxColorFilter* Filter = new GfxColorFilter();
  if (Filter == nullptr) {
    return nullptr;
  }
  Filter->mKind = GfxColorFilterKind::Matrix;
  Filter->mMatrix = Matrix;
  return Filter;
}

GfxColorFilter* GfxColorFilter::CreateMatrix(const float Values[20]) {
  if (Values == nullptr) {
    return nullptr;
  }
  return CreateMatrix(GfxColorMatrix::FromValues(Values));
}

GfxColorFilter* GfxColorFilter::CreateMode(GfxColor Color, GfxTransferMode Mode) {
  if (!GfxModeIsValid(Mode)) {
    return nullptr;
  }
  GfxColorFilter* Filter = new GfxColorFilter();
  if (Filter == nullptr) {
    return nullptr;
  }
  Filter->mKind = GfxColorFilterKind::Mode;
  Filter->mColor = Color;
  Filter->mMode = Mode;
  return Filter;
}

EFI_STATUS GfxColorFilter::Apply(GfxBitmap* Bitmap, const GfxIRect& Area) const {
  if (Bitmap == nullptr || Bitmap->Format() == GfxPixelFormat::A8) {
    return EFI_INVALID_PARAMETER;
  }
  if (mKind == GfxColorFilterKind::Matrix) {
    return mMatrix.ApplyToBitmap(Bitmap, &Area);
  }
  GfxIRect Cut = Area;
  if (!Cut.Intersect(Bitmap->Bounds())) {
    return EFI_SUCCESS;
  }
  // cairo_create reports failure through the status of the context it returns, and even a failed
  // context has to be destroyed.
  cairo_t* Cr = cairo_create(Bitmap->Surface());
  if (cairo_status(Cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(Cr);
    return EFI_OUT_OF_RESOURCES;
  }
  GfxSetSourcePixel(Cr, GfxPremultiply(mColor));
  cairo_set_operator(Cr, static_cast<cairo_operator_t>(GfxCairoOperator(mMode)));
  cairo_set_antialias(Cr, CAIRO_ANTIALIAS_NONE);
  cairo_rectangle(Cr, Cut.Left, Cut.Top, Cut.Width(), Cut.Height());
  // Some operators also change pixels where the source has no coverage; the clip keeps them inside
  // Cut.
  cairo_clip(Cr);
  cairo_paint(Cr);
  // Errors stick to a Cairo context, so one check covers all the calls above.
  EFI_STATUS Status = cairo_status(Cr) == CAIRO_STATUS_SUCCESS ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  cairo_destroy(Cr);
  cairo_surface_flush(Bitmap->Surface());
  return Status;
}
