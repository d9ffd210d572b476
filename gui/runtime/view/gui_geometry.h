// Geometry records of the view tree: rectangles with float edges (the
// view bounds and dirty areas, in screen pixels) with their union and
// overlap, points and sizes, and the coordinate limits every position and
// size is clamped to.
#pragma once

#include "uefi/uefi_base.h"

// Positions and sizes a caller gives a view are clamped to these limits, and
// absolute positions to kGuiAbsoluteLimit, so that every sum the tree forms
// (absolute position plus size, centring) fits a 32-bit signed integer.
constexpr INT32 kGuiCoordinateLimit = 0x00FFFFFF;
constexpr INT32 kGuiAbsoluteLimit = 0x03FFFFFF;

// Edges of a half-open area: a point is inside when Left <= x < Right and
// Top <= y < Bottom; empty when Right <= Left or Bottom <= Top.
struct GUI_RECT {
  float Left;
  float Top;
  float Right;
  float Bottom;

  BOOLEAN IsEmpty() const { return !(Right > Left && Bottom > Top); }
  // Both non-empty and overlapping; sharing only an edge is no overlap.
  BOOLEAN Intersects(const GUI_RECT& Other) const {
    return !IsEmpty() && !Other.IsEmpty() && Left < Other.Right && Other.Left < Right && Top < Other.Bottom &&
           Other.Top < Bottom;
  }
  // True when Other lies entirely inside this rectangle.
  BOOLEAN Contains(const GUI_RECT& Other) const {
    return Other.Left >= Left && Other.Top >= Top && Other.Right <= Right && Other.Bottom <= Bottom;
  }
};

// The rectangle union: an empty side gives the other one.
GUI_RECT GuiRectUnion(const GUI_RECT& A, const GUI_RECT& B);
// The overlap of A and B; FALSE (and *Out untouched) when they do not
// strictly overlap.
BOOLEAN GuiRectIntersect(const GUI_RECT& A, const GUI_RECT& B, GUI_RECT* Out);

struct GUI_POINT {
  INT32 X;
  INT32 Y;
};

struct GUI_SIZE {
  INT32 Width;
  INT32 Height;
};

// Clamps a 64-bit value into [-Limit, Limit].
inline INT32 GuiClampSigned(INT64 Value, INT32 Limit) {
  if (Value > Limit) {
    return Limit;
  }
  if (Value < -static_cast<INT64>(Limit)) {
    return -Limit;
  }
  return static_cast<INT32>(Value);
}

// Clamps a size into [0, kGuiCoordinateLimit].
inline INT32 GuiClampSize(INT64 Value) {
  if (Value < 0) {
    return 0;
  }
  return Value > kGuiCoordinateLimit ? kGuiCoordinateLimit : static_cast<INT32>(Value);
}
