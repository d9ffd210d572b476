// GfxGlyphRun: the glyphs of one text run placed for one fill in one paint.
// Drawn from the glyph cache's coverage masks, added up into one mask for
// the run and laid through the paint's colour in one blit, when the paint
// is a plain anti-aliased colour fill and the canvas moves without scaling;
// otherwise as one outline path filled with the paint, as text was always
// drawn.
#pragma once

#include "gui/gfx/gfx_geometry.h"
#include "gui/gfx/gfx_paint.h"

class GfxBitmap;
class GfxCanvas;
class GfxGlyphCache;

class GfxGlyphRun {
 public:
  GfxGlyphRun() = default;
  ~GfxGlyphRun();
  GfxGlyphRun(const GfxGlyphRun&) = delete;
  GfxGlyphRun& operator=(const GfxGlyphRun&) = delete;

  // Adds CodePoint with its origin at (X, Y) in the canvas's user space.
  // FALSE when memory runs out.
  BOOLEAN Add(UINT32 CodePoint, float X, float Y);
  BOOLEAN IsEmpty() const { return mCount == 0; }
  UINTN Count() const { return mCount; }
  VOID Reset() { mCount = 0; }

  // Draws the run's glyphs of Cache with Paint on Canvas. EFI_SUCCESS also
  // when nothing is visible; EFI_OUT_OF_RESOURCES when memory runs out.
  EFI_STATUS Draw(GfxCanvas* Canvas, GfxGlyphCache* Cache, const GfxPaint& Paint) const;

  // The run's coverage as one A8 mask: the glyphs' masks added up
  // (saturating) with every origin moved by (Dx, Dy) device pixels, cut to
  // Bounds; *Mask (the caller's) null when nothing is left, else its
  // top-left pixel at (*Left, *Top). EFI_UNSUPPORTED when a glyph has no
  // mask or lies too far out (its outline is to be filled instead);
  // EFI_OUT_OF_RESOURCES when memory runs out.
  EFI_STATUS BuildMask(GfxGlyphCache* Cache, double Dx, double Dy, const GfxIRect& Bounds, GfxBitmap** Mask,
                       INT32* Left, INT32* Top) const;

  // Whether Draw takes the masks for Paint on Canvas; the first half of
  // it: whether it would for Paint on a canvas that moves without scaling.
  static BOOLEAN DrawsFromMasks(const GfxCanvas* Canvas, const GfxPaint& Paint);
  static BOOLEAN PaintTakesMasks(const GfxPaint& Paint);

 private:
  struct Place {
    UINT32 CodePoint;
    float X;
    float Y;
  };

  EFI_STATUS DrawMasks(GfxCanvas* Canvas, GfxGlyphCache* Cache, const GfxPaint& Paint) const;
  EFI_STATUS DrawOutlines(GfxCanvas* Canvas, GfxGlyphCache* Cache, const GfxPaint& Paint) const;

  Place* mPlaces = nullptr;
  UINTN mCount = 0;
  UINTN mCapacity = 0;
};
