// Geometry records of the drawing adapter: points, rectangles with float
// edges (left, top, right, bottom), integer rectangles for pixel areas and
// the affine matrix of the canvas (the same six numbers Cairo keeps).
#pragma once

#include "uefi/uefi_base.h"

struct GfxPoint {
  float X;
  float Y;
};

// Edges of a half-open area: a point is inside when Left <= x < Right and
// Top <= y < Bottom. Empty when Right <= Left or Bottom <= Top.
struct GfxRect {
  float Left;
  float Top;
  float Right;
  float Bottom;

  static GfxRect Make(float L, float T, float R, float B) { return GfxRect{L, T, R, B}; }
  static GfxRect MakeXywh(float X, float Y, float W, float H) { return GfxRect{X, Y, X + W, Y + H}; }
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  BOOLEAN IsEmpty() const { return !(Right > Left && Bottom > Top); }
  BOOLEAN IsFinite() const;
  // Both non-empty and overlapping (sharing only an edge is no overlap).
  BOOLEAN Intersects(const GfxRect& Other) const;
  // This rectangle cut to Other; false (and this unchanged) when they do not
  // overlap.
  BOOLEAN Intersect(const GfxRect& Other);
};

struct GfxIRect {
  INT32 Left;
  INT32 Top;
  INT32 Right;
  INT32 Bottom;

  static GfxIRect Make(INT32 L, INT32 T, INT32 R, INT32 B) { return GfxIRect{L, T, R, B}; }
  static GfxIRect MakeXywh(INT32 X, INT32 Y, INT32 W, INT32 H) { return GfxIRect{X, Y, X + W, Y + H}; }
  INT32 Width() const { return Right - Left; }
  INT32 Height() const { return Bottom - Top; }
  BOOLEAN IsEmpty() const { return Right <= Left || Bottom <= Top; }
  BOOLEAN Contains(INT32 X, INT32 Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
  BOOLEAN Intersect(const GfxIRect& Other);
  // Grown by D on every side (shrunk for a negative D), saturating.
  GfxIRect Outset(INT32 D) const;
};

// x' = Sx * x + Kx * y + Tx,  y' = Ky * x + Sy * y + Ty.
struct GfxMatrix {
  double Sx;
  double Kx;
  double Tx;
  double Ky;
  double Sy;
  double Ty;

  static GfxMatrix Identity() { return GfxMatrix{1, 0, 0, 0, 1, 0}; }
  static GfxMatrix Translation(double Dx, double Dy) { return GfxMatrix{1, 0, Dx, 0, 1, Dy}; }
  static GfxMatrix Scaling(double ScaleX, double ScaleY) { return GfxMatrix{ScaleX, 0, 0, 0, ScaleY, 0}; }
  // Clockwise on the screen (y grows downwards) for positive degrees, about
  // the origin; exact at multiples of 90 degrees.
  static GfxMatrix Rotation(double Degrees);
  // The same about the point (Px, Py).
  static GfxMatrix RotationAbout(double Degrees, double Px, double Py);

  // A x B: B applies first, then A.
  static GfxMatrix Concat(const GfxMatrix& A, const GfxMatrix& B);
  BOOLEAN IsIdentity() const;
  BOOLEAN IsFinite() const;
  double Determinant() const { return Sx * Sy - Kx * Ky; }
  // True when the matrix is finite and has an inverse.
  BOOLEAN IsInvertible() const;
  BOOLEAN Invert(GfxMatrix* Inverse) const;
  // True when axis-aligned rectangles stay axis-aligned rectangles (scale
  // and translation, or a quarter turn of them).
  BOOLEAN PreservesRects() const;
  VOID Map(double X, double Y, double* OutX, double* OutY) const;
  // The bounds of the four mapped corners of R.
  GfxRect MapRect(const GfxRect& R) const;
};
