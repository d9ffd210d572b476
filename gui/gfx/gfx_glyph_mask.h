// GfxGlyphMask: the coverage of one glyph outline filled as the text
// drawing fills it (anti-aliased, non-zero winding), with its origin at a
// fraction of a device pixel, kept by the glyph cache so that a glyph is
// filled once, not on every frame. Fractions are in 1/256 of a pixel, the
// precision the drawing library keeps of every point.
#pragma once

#include "gui/gfx/gfx_path.h"

class GfxBitmap;

struct GfxGlyphMask {
  UINT8 FractionX;  // the origin's place inside its pixel, 1/256 units
  UINT8 FractionY;
  INT32 Left;  // the mask's top-left pixel relative to the origin's pixel
  INT32 Top;
  GfxBitmap* Coverage;  // A8; null for a glyph that covers nothing
  GfxGlyphMask* Next;   // the glyph's other fractions
};

// Renders the outline (Verbs and Points as the glyph cache keeps them, y
// growing downwards, origin at 0,0) with the origin at (FractionX / 256,
// FractionY / 256) of a pixel. Null when memory runs out.
GfxGlyphMask* GfxGlyphMaskRender(const UINT8* Verbs, UINT32 VerbCount, const GfxPoint* Points, UINT32 PointCount,
                                 UINT8 FractionX, UINT8 FractionY);

// Appends the outline (as GfxGlyphMaskRender takes it) moved by (Dx, Dy)
// to Path. FALSE when the points run short or the path cannot grow.
BOOLEAN GfxAppendGlyphOutline(const UINT8* Verbs, UINT32 VerbCount, const GfxPoint* Points, UINT32 PointCount, float Dx,
                              float Dy, GfxPath* Path);

// Frees Mask and the masks after it.
VOID GfxGlyphMaskFreeList(GfxGlyphMask* Mask);
