// GfxHairline: the pixels of non-anti-aliased hairlines (stroke width 0),
// set by rule rather than by a pen so they come out the same at any scale:
// along the major axis the pixels from round(start) up to but not including
// round(end), across it the pixel under the line at each pixel centre. The
// pixels are collected as runs of 1-pixel boxes in device space.
#pragma once

#include "gui/gfx/gfx_path.h"

typedef struct cairo_path cairo_path_t;

class GfxHairline {
 public:
  // Adds the pixels of the segment (X0, Y0) - (X1, Y1) (device space) that
  // lie in Limit to Boxes. FALSE when memory runs out.
  static BOOLEAN AddSegment(GfxPath* Boxes, double X0, double Y0, double X1, double Y1, const GfxIRect& Limit);
  // The frame of the device rectangle R (already rounded) as a hairline
  // rectangle draws it: its outermost pixel rows and columns, inside R.
  static BOOLEAN AddRectFrame(GfxPath* Boxes, const GfxIRect& R, const GfxIRect& Limit);
  // Adds every segment of a flattened Cairo path (device coordinates).
  static BOOLEAN AddFlatPath(GfxPath* Boxes, const cairo_path_t* Path, const GfxIRect& Limit);

 private:
  static BOOLEAN AddBox(GfxPath* Boxes, INT32 L, INT32 T, INT32 R, INT32 B, const GfxIRect& Limit);
};
