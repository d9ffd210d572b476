// Small bridges between the adapter's records and Cairo's: matrices, exact
// premultiplied solid sources, and the pixel-exact rectangle rounding.
#pragma once

#include <cairo/cairo.h>

#include "gui/gfx/gfx_geometry.h"

cairo_matrix_t GfxToCairoMatrix(const GfxMatrix& M);
GfxMatrix GfxFromCairoMatrix(const cairo_matrix_t& M);

// Sets the premultiplied Pixel as Cr's source so that Cairo composes exactly
// that pixel value (its own conversion of the colour is undone).
VOID GfxSetSourcePixel(cairo_t* Cr, UINT32 Pixel);
// A solid pattern of the premultiplied Pixel, as above.
cairo_pattern_t* GfxCreatePixelPattern(UINT32 Pixel);

// The pixels a non-anti-aliased rectangle covers: each edge rounded with
// halves going up, so a pixel is inside when its centre is, with centres on
// the left or top edge outside and those on the right or bottom edge inside.
GfxIRect GfxRoundRect(const GfxRect& R);
// The smallest integer rectangle holding R (empty for an empty R).
GfxIRect GfxRoundOutRect(const GfxRect& R);
