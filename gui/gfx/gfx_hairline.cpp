// Hairline pixels: a digital line walk along the major axis, the pixel
// frame of rectangles, and the walk over Cairo's flattened paths.
#include "gui/gfx/gfx_hairline.h"

#include <cairo/cairo.h>

#include "gui/gfx/gfx_math.h"

// Turns hairlines into boxes of whole pixels, cut to a limit and appended to a path for the caller
// to fill. AddFlatPath feeds each line of a flattened path to AddSegment, which joins neighbouring
// pixels into runs; AddRectFrame produces the sides of a rectangle directly. Both end in AddBox.
// What lies outside the limit counts as success, so FALSE means that the path refused a box, and
// boxes added before that stay in it.
BOOLEAN GfxHairline::AddBox(GfxPath* Boxes, INT32 L, INT32 T, INT32 R, INT32 B, const GfxIRect& Limit) {
  GfxIRect Box{L, T, R, B};
  if (!Box.Intersect(Limit)) {
    return TRUE;
  }
  return Boxes->AddRect(GfxRect{static_cast<float>(Box.Left), static_cast<float>(Box.Top),
                                static_cast<float>(Box.Right), static_cast<float>(Box.Bottom)});
}

// Takes one pixel across for every step along the longer axis. From (0, 0) to (8, 2) the slope is
// 0.25: pixels 0 to 3 sample below 1 and pixels 4 to 7 above it, giving two boxes, 0 to 4 in row 0
// and 4 to 8 in row 1.
BOOLEAN GfxHairline::AddSegment(GfxPath* Boxes, double X0, double Y0, double X1, double Y1, const GfxIRect& Limit) {
  if (!GfxIsFinite(X0) || !GfxIsFinite(Y0) || !GfxIsFinite(X1) || !GfxIsFinite(Y1) || Limit.IsEmpty()) {
    return TRUE;
  }
  BOOLEAN Steep = GfxAbs(Y1 - Y0) > GfxAbs(X1 - X0);
  // Walk along A (the major axis), B across it.
  double A0 = Steep ? Y0 : X0, B0 = Steep ? X0 : Y0;
  double A1 = Steep ? Y1 : X1, B1 = Steep ? X1 : Y1;
  // The walk only counts upwards, so a reversed segment has its ends swapped.
  if (A0 > A1) {
    double T = A0;
    A0 = A1;
    A1 = T;
    T = B0;
    B0 = B1;
    B1 = T;
  }
  double Start = GfxRound(A0);
  double End = GfxRound(A1);
  // Only the part of the walk inside the limit matters.
  double LimitLo = Steep ? Limit.Top : Limit.Left;
  double LimitHi = Steep ? Limit.Bottom : Limit.Right;
  // Clamping bounds the loop by the limit's size, however long the segment is, and keeps the casts
  // to INT32 in range.
  Start = GfxMax(Start, LimitLo);
  End = GfxMin(End, LimitHi);
  // Passing this test also proves A1 > A0, so the slope below never divides by zero. A segment
  // from 3.6 to 4.3 rounds to 4 at both ends and adds nothing.
  if (!(End > Start)) {
    return TRUE;
  }
  double Slope = (B1 - B0) / (A1 - A0);
  INT32 RunStart = static_cast<INT32>(Start);
  // Sampled at the pixel's centre and measured from the unclamped A0, so clipping doesn't shift
  // the line.
  INT32 RunAcross = GfxFloorToInt(B0 + Slope * (Start + 0.5 - A0));
  for (double A = Start + 1; A <= End; A += 1) {
    // At the end a value different from RunAcross is forced, which flushes the last run.
    INT32 Across = A < End ? GfxFloorToInt(B0 + Slope * (A + 0.5 - A0)) : RunAcross + 1;
    if (Across == RunAcross && A < End) {
      continue;
    }
    INT32 RunEnd = static_cast<INT32>(A);
    BOOLEAN Ok = Steep ? AddBox(Boxes, RunAcross, RunStart, RunAcross + 1, RunEnd, Limit)
                       : AddBox(Boxes, RunStart, RunAcross, RunEnd, RunAcross + 1, Limit);
    if (!Ok) {
      return FALSE;
    }
    RunStart = RunEnd;
    RunAcross = Across;
  }
  return TRUE;
}

BOOLEAN GfxHairline::AddRectFrame(GfxPath* Boxes, const GfxIRect& R, const GfxIRect& Limit) {
  INT32 W = R.Width();
  INT32 H = R.Height();
  if (W <= 0 || H <= 0) {
    return TRUE;
  }
  // Such a frame has no interior, and separate sides would overlap.
  if (W <= 2 || H <= 2) {
    return AddBox(Boxes, R.Left, R.Top, R.Right, R.Bottom, Limit);
  }
  // The side columns leave out the corner rows, so no pixel is added twice: a 5 by 4 frame has 5 +
  // 5 + 2 + 2 = 14 pixels.
  return AddBox(Boxes, R.Left, R.Top, R.Right, R.Top + 1, Limit) &&
         AddBox(Boxes, R.Left, R.Top + 1, R.Left + 1, R.Bottom - 1, Limit) &&
         AddBox(Boxes, R.Right - 1, R.Top + 1, R.Right, R.Bottom - 1, Limit) &&
         AddBox(Boxes, R.Left, R.Bottom - 1, R.Right, R.Bottom, Limit);
}

BOOLEAN GfxHairline::AddFlatPath(GfxPath* Boxes, const cairo_path_t* Path, const GfxIRect& Limit) {
  double StartX = 0, StartY = 0, LastX = 0, LastY = 0;
  // The length counts the header as well as its points, so it leads to the next header.
  for (int I = 0; I < Path->num_data; I += Path->data[I].header.length) {
    const cairo_path_data_t* Data = &Path->data[I];
    switch (Data->header.type) {
      case CAIRO_PATH_MOVE_TO:
        StartX = LastX = Data[1].point.x;
        StartY = LastY = Data[1].point.y;
        break;
      case CAIRO_PATH_LINE_TO:
        if (!AddSegment(Boxes, LastX, LastY, Data[1].point.x, Data[1].point.y, Limit)) {
          return FALSE;
        }
        LastX = Data[1].point.x;
        LastY = Data[1].point.y;
        break;
      case CAIRO_PATH_CLOSE_PATH:
        if (!AddSegment(Boxes, LastX, LastY, StartX, StartY, Limit)) {
          return FALSE;
        }
        // The current point returns to the subpath's start, from where a following line would
        // continue.
        LastX = StartX;
        LastY = StartY;
        break;
      default:
        // A flattened path has no curves.
        break;
    }
  }
  return TRUE;
}
