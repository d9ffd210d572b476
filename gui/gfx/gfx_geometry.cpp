// Rectangle intersection and the affine matrix operations.
#include "gui/gfx/gfx_geometry.h"

#include "gui/gfx/gfx_math.h"

// Cuts and grows rectangles and does the affine arithmetic of the canvas. Both Intersect methods
// leave their rectangle as it was when nothing overlaps. The matrix methods build new values from
// the six numbers and work in double; MapRect goes through Map and narrows to float only at the
// end.
BOOLEAN GfxRect::IsFinite() const {
  return GfxIsFinite(Left) && GfxIsFinite(Top) && GfxIsFinite(Right) && GfxIsFinite(Bottom);
}

BOOLEAN GfxRect::Intersects(const GfxRect& Other) const {
  return !IsEmpty() && !Other.IsEmpty() && Left < Other.Right && Other.Left < Right && Top < Other.Bottom &&
         Other.Top < Bottom;
}

BOOLEAN GfxRect::Intersect(const GfxRect& Other) {
  if (!Intersects(Other)) {
    return FALSE;
  }
  Left = Left > Other.Left ? Left : Other.Left;
  Top = Top > Other.Top ? Top : Other.Top;
  Right = Right < Other.Right ? Right : Other.Right;
  Bottom = Bottom < Other.Bottom ? Bottom : Other.Bottom;
  return TRUE;
}

BOOLEAN GfxIRect::Intersect(const GfxIRect& Other) {
  INT32 L = GfxMaxInt(Left, Other.Left);
  INT32 T = GfxMaxInt(Top, Other.Top);
  INT32 R = GfxMinInt(Right, Other.Right);
  INT32 B = GfxMinInt(Bottom, Other.Bottom);
  // Also catches an empty input, whose crossed or equal edges survive the cut.
  if (R <= L || B <= T) {
    return FALSE;
  }
  *this = GfxIRect{L, T, R, B};
  return TRUE;
}

// Sums in 64 bits and holds each edge within +-0x7FFFFFFF: Right 0x7FFFFFF0 grown by 100 stops at
// 0x7FFFFFFF. Shrinking by more than half a side crosses the edges, which counts as empty.
GfxIRect GfxIRect::Outset(INT32 D) const {
  auto Add = [](INT32 V, INT64 Delta) {
    INT64 Sum = static_cast<INT64>(V) + Delta;
    if (Sum > 0x7FFFFFFF) {
      return INT32(0x7FFFFFFF);
    }
    if (Sum < -0x7FFFFFFF) {
      return INT32(-0x7FFFFFFF);
    }
    return static_cast<INT32>(Sum);
  };
  return GfxIRect{Add(Left, -D), Add(Top, -D), Add(Right, D), Add(Bottom, D)};
}

GfxMatrix GfxMatrix::Rotation(double Degrees) {
  double S;
  double C;
  GfxSinCosDegrees(Degrees, &S, &C);
  return GfxMatrix{C, -S, 0, S, C, 0};
}

// Picks the translation that leaves the pivot in place: 90 degrees about (10, 0) gives Tx 10 and
// Ty -10, so (10, 0) maps to itself.
GfxMatrix GfxMatrix::RotationAbout(double Degrees, double Px, double Py) {
  GfxMatrix R = Rotation(Degrees);
  // Translate(P) x R x Translate(-P).
  R.Tx = Px - R.Sx * Px - R.Kx * Py;
  R.Ty = Py - R.Ky * Px - R.Sy * Py;
  return R;
}

// Only the last column takes A's translation. Scaling by 2 after a translation of 5 gives Tx 2 x 5
// = 10.
GfxMatrix GfxMatrix::Concat(const GfxMatrix& A, const GfxMatrix& B) {
  return GfxMatrix{A.Sx * B.Sx + A.Kx * B.Ky, A.Sx * B.Kx + A.Kx * B.Sy, A.Sx * B.Tx + A.Kx * B.Ty + A.Tx,
                   A.Ky * B.Sx + A.Sy * B.Ky, A.Ky * B.Kx + A.Sy * B.Sy, A.Ky * B.Tx + A.Sy * B.Ty + A.Ty};
}

BOOLEAN GfxMatrix::IsIdentity() const { return Sx == 1 && Kx == 0 && Tx == 0 && Ky == 0 && Sy == 1 && Ty == 0; }

BOOLEAN GfxMatrix::IsFinite() const {
  return GfxIsFinite(Sx) && GfxIsFinite(Kx) && GfxIsFinite(Tx) && GfxIsFinite(Ky) && GfxIsFinite(Sy) &&
         GfxIsFinite(Ty);
}

BOOLEAN GfxMatrix::IsInvertible() const {
  double D = Determinant();
  // A tiny determinant such as 1e-310 isn't 0, but its reciprocal overflows.
  return IsFinite() && D != 0 && GfxIsFinite(D) && GfxIsFinite(1.0 / D);
}

BOOLEAN GfxMatrix::Invert(GfxMatrix* Inverse) const {
  if (!IsInvertible()) {
    return FALSE;
  }
  double D = 1.0 / Determinant();
  GfxMatrix I{Sy * D, -Kx * D, 0, -Ky * D, Sx * D, 0};
  // Needs the four inverted factors above: a scale of 2 with Tx 10 inverts to 0.5 with Tx -5.
  I.Tx = -(I.Sx * Tx + I.Kx * Ty);
  I.Ty = -(I.Ky * Tx + I.Sy * Ty);
  // The products can overflow even with a finite 1 / D. Inverse is written only after this check.
  if (!I.IsFinite()) {
    return FALSE;
  }
  *Inverse = I;
  return TRUE;
}

BOOLEAN GfxMatrix::PreservesRects() const { return (Kx == 0 && Ky == 0) || (Sx == 0 && Sy == 0); }

VOID GfxMatrix::Map(double X, double Y, double* OutX, double* OutY) const {
  *OutX = Sx * X + Kx * Y + Tx;
  *OutY = Ky * X + Sy * Y + Ty;
}

GfxRect GfxMatrix::MapRect(const GfxRect& R) const {
  double Xs[4];
  double Ys[4];
  Map(R.Left, R.Top, &Xs[0], &Ys[0]);
  Map(R.Right, R.Top, &Xs[1], &Ys[1]);
  Map(R.Left, R.Bottom, &Xs[2], &Ys[2]);
  Map(R.Right, R.Bottom, &Xs[3], &Ys[3]);
  // A rotation or mirroring can make any corner the outermost one, so all four are compared.
  double L = Xs[0], T = Ys[0], Rt = Xs[0], B = Ys[0];
  for (int I = 1; I < 4; I++) {
    L = GfxMin(L, Xs[I]);
    Rt = GfxMax(Rt, Xs[I]);
    T = GfxMin(T, Ys[I]);
    B = GfxMax(B, Ys[I]);
  }
  return GfxRect{static_cast<float>(L), static_cast<float>(T), static_cast<float>(Rt), static_cast<float>(B)};
}
