// Scalar helpers of the drawing adapter that need no C library: floor and
// rounding, finiteness, sine and cosine in degrees (exact at multiples of
// 90 degrees, so quarter turns map pixels exactly) and a two-argument
// arc tangent.
#pragma once

#include "uefi/uefi_base.h"

constexpr double kGfxPi = 3.14159265358979323846;

// True when X is neither infinite nor NaN.
inline BOOLEAN GfxIsFinite(double X) { return (X - X) == 0.0; }

// The largest integer not above X; X must be finite.
double GfxFloor(double X);
// The smallest integer not below X; X must be finite.
double GfxCeil(double X);
// floor(X + 0.5): halves round up, as the pixel rules of the drawing code.
double GfxRound(double X);
// As GfxFloor/GfxRound, clamped into the 32-bit range.
INT32 GfxFloorToInt(double X);
INT32 GfxRoundToInt(double X);
INT32 GfxCeilToInt(double X);

inline double GfxAbs(double X) { return X < 0 ? -X : X; }
inline double GfxMin(double A, double B) { return A < B ? A : B; }
inline double GfxMax(double A, double B) { return A > B ? A : B; }
inline INT32 GfxMinInt(INT32 A, INT32 B) { return A < B ? A : B; }
inline INT32 GfxMaxInt(INT32 A, INT32 B) { return A > B ? A : B; }

// Sine and cosine of Degrees. Multiples of 90 degrees give exactly 0, 1
// and -1.
VOID GfxSinCosDegrees(double Degrees, double* Sin, double* Cos);

// The angle of (X, Y) in radians, in [-pi, pi]; 0 for (0, 0).
double GfxAtan2(double Y, double X);
