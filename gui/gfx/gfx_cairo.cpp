// Matrix conversion, exact solid sources and rectangle rounding.
#include "gui/gfx/gfx_cairo.h"

#include "gui/gfx/gfx_color.h"
#include "gui/gfx/gfx_math.h"

cairo_matrix_t GfxToCairoMatrix(const GfxMatrix& M) {
  cairo_matrix_t C;
  cairo_matrix_init(&C, M.Sx, M.Ky, M.Kx, M.Sy, M.Tx, M.Ty);
  return C;
}

GfxMatrix GfxFromCairoMatrix(const cairo_matrix_t& M) { return GfxMatrix{M.xx, M.xy, M.x0, M.yx, M.yy, M.y0}; }

namespace {

// Cairo multiplies the components by alpha and keeps 16 bits of each before
// taking the top 8; channel / alpha makes the product channel / 255, whose
// 16-bit form has channel as its top byte.
VOID PixelComponents(UINT32 Pixel, double Out[4]) {
  UINT32 A = GfxColorA(Pixel);
  double Scale = A == 0 ? 0.0 : 1.0 / A;
  Out[0] = GfxColorR(Pixel) * Scale;
  Out[1] = GfxColorG(Pixel) * Scale;
  Out[2] = GfxColorB(Pixel) * Scale;
  Out[3] = A / 255.0;
  for (int I = 0; I < 3; I++) {
    Out[I] = Out[I] > 1.0 ? 1.0 : Out[I];
  }
}

}  // namespace

VOID GfxSetSourcePixel(cairo_t* Cr, UINT32 Pixel) {
  double C[4];
  PixelComponents(Pixel, C);
  cairo_set_source_rgba(Cr, C[0], C[1], C[2], C[3]);
}

cairo_pattern_t* GfxCreatePixelPattern(UINT32 Pixel) {
  double C[4];
  PixelComponents(Pixel, C);
  return cairo_pattern_create_rgba(C[0], C[1], C[2], C[3]);
}

GfxIRect GfxRoundRect(const GfxRect& R) {
  return GfxIRect{GfxRoundToInt(R.Left), GfxRoundToInt(R.Top), GfxRoundToInt(R.Right), GfxRoundToInt(R.Bottom)};
}

GfxIRect GfxRoundOutRect(const GfxRect& R) {
  if (R.IsEmpty()) {
    return GfxIRect{0, 0, 0, 0};
  }
  return GfxIRect{GfxFloorToInt(R.Left), GfxFloorToInt(R.Top), GfxCeilToInt(R.Right), GfxCeilToInt(R.Bottom)};
}
