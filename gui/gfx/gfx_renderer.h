// GfxRenderer: lays one shape drawn with one paint onto a canvas's Cairo
// context. Plain draws go straight to Cairo; draws with a colour filter, a
// mask filter, an A8 bitmap or a mode Cairo would apply outside the shape go
// through bitmaps of ours: the paint's colours into an ARGB bitmap (then
// colour-filtered), the shape's coverage into an A8 bitmap (then
// mask-filtered), and the two composed through the canvas clip, so that
// every mode changes the destination only where the shape covers it.
#pragma once

#include "gui/gfx/gfx_paint.h"
#include "gui/gfx/gfx_path.h"

typedef struct _cairo cairo_t;

// A bitmap drawn as the paint's colours (or, for an A8 bitmap, as the
// coverage the paint's colours are laid through).
struct GfxImageSource {
  const GfxBitmap* Bitmap;
  GfxMatrix UserToImage;  // canvas user space to the bitmap's pixels
  GfxIRect Subset;        // the pixels that may be sampled
};

struct GfxShape {
  const GfxPath* Path;
  BOOLEAN DeviceSpace;  // Path is in device pixels, not user space
  BOOLEAN Fill;
  BOOLEAN Stroke;       // with the paint's pen
  BOOLEAN HairlinePen;  // the pen is one device pixel wide
};

class GfxRenderer {
 public:
  // Cr's current matrix must be Ctm (invertible).
  GfxRenderer(cairo_t* Cr, const GfxMatrix& Ctm) : mCr(Cr), mCtm(Ctm) {}

  // EFI_SUCCESS also when nothing is visible; EFI_OUT_OF_RESOURCES when a
  // working bitmap cannot be had or Cairo ran out of memory.
  EFI_STATUS Draw(const GfxShape& Shape, const GfxPaint& Paint, const GfxImageSource* Image);
  // The clip of the context in device pixels (rounded out); FALSE when it
  // is empty.
  BOOLEAN DeviceClip(GfxIRect* Clip) const;

 private:
  struct Plan {
    const GfxImageSource* ColorImage;  // bitmap giving the colours
    const GfxImageSource* MaskImage;   // A8 bitmap giving coverage
    UINT8 LateAlpha;                   // alpha applied while composing
    BOOLEAN NeedMask;
    BOOLEAN NeedColors;
  };

  EFI_STATUS DrawDirect(const GfxShape& Shape, const GfxPaint& Paint, const Plan& P, const GfxIRect& Clip);
  EFI_STATUS DrawLayered(const GfxShape& Shape, const GfxPaint& Paint, const Plan& P, const GfxIRect& Clip);
  EFI_STATUS RenderColors(const GfxPaint& Paint, const Plan& P, const GfxIRect& Bounds, GfxBitmap** Colors);
  EFI_STATUS RenderMask(const GfxShape& Shape, const GfxPaint& Paint, const Plan& P, const GfxIRect& Bounds,
                        GfxBitmap** Mask);
  EFI_STATUS ComposeUnbounded(const GfxPaint& Paint, const Plan& P, const GfxIRect& Bounds, GfxBitmap* Colors,
                              GfxBitmap* Mask);

  // Sets Cr's matrix to Translation(Dx, Dy) x Ctm and the paint's colours as
  // its source; Area is the part of Cr's device space that will be drawn
  // (for a sweep, rendered into *Scratch, which the caller deletes after
  // the drawing).
  EFI_STATUS SetSource(cairo_t* Cr, const GfxPaint& Paint, const GfxImageSource* Image, INT32 Dx, INT32 Dy,
                       const GfxIRect& Area, GfxBitmap** Scratch) const;
  // Appends the shape's path to Cr for an offset of (Dx, Dy) device pixels,
  // with its fill rule.
  VOID AppendShape(cairo_t* Cr, const GfxShape& Shape, INT32 Dx, INT32 Dy) const;
  // Sets the pen of Paint (or the one-pixel pen) for the path just appended.
  VOID SetPen(cairo_t* Cr, const GfxShape& Shape, const GfxPaint& Paint, INT32 Dx, INT32 Dy) const;
  BOOLEAN ShapeBounds(const GfxShape& Shape, const GfxPaint& Paint, const Plan& P, GfxIRect* Bounds) const;

  cairo_t* mCr;
  GfxMatrix mCtm;
};

// A Cairo pattern of Image's bitmap (its subset) in user space; null when
// Cairo is out of memory.
cairo_pattern_t* GfxCreateImagePattern(const GfxImageSource& Image, BOOLEAN Filter);
