// GfxCoverageList: coverage masks (A8) kept with their place and colour,
// drawn again in their order (each one as GfxCanvas::DrawCoverage lays it)
// as often as needed: what a text run leaves when it is recorded rather
// than drawn, so that a redraw of the same text costs only the blits.
#pragma once

#include "gui/gfx/gfx_color.h"
#include "gui/gfx/gfx_geometry.h"

class GfxBitmap;
class GfxCanvas;

class GfxCoverageList {
 public:
  GfxCoverageList() = default;
  ~GfxCoverageList() { Clear(); }
  GfxCoverageList(const GfxCoverageList&) = delete;
  GfxCoverageList& operator=(const GfxCoverageList&) = delete;

  // Takes Mask (A8, owned from now on, freed also when FALSE is returned)
  // with its top-left pixel at (Left, Top) and its colour. FALSE when
  // memory runs out.
  BOOLEAN Add(GfxBitmap* Mask, INT32 Left, INT32 Top, GfxColor Color);
  // Frees every mask.
  VOID Clear();
  UINTN Count() const { return mCount; }
  // Entry Index's place (its mask's pixels) and colour.
  GfxIRect Area(UINTN Index) const;
  GfxColor Color(UINTN Index) const { return mEntries[Index].Color; }
  // Whether two of the masks cover a common pixel area (drawn one over the
  // other, the order of the blends counts).
  BOOLEAN AnyOverlap() const;

  // Draws every mask moved by (Dx, Dy), within Within (device pixels) and
  // the canvas's clip. The first error is returned; the rest still drawn.
  EFI_STATUS Draw(GfxCanvas* Canvas, INT32 Dx, INT32 Dy, const GfxIRect& Within) const;

 private:
  struct Entry {
    GfxBitmap* Mask;
    INT32 Left;
    INT32 Top;
    GfxColor Color;
  };

  Entry* mEntries = nullptr;
  UINTN mCount = 0;
  UINTN mCapacity = 0;
};
