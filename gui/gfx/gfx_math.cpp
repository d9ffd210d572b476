// Floor, rounding, sine/cosine in degrees and the arc tangent of the drawing
// adapter, written out so that the driver calls no math library.
#include "gui/gfx/gfx_math.h"

namespace {

constexpr double kTwoTo52 = 4503599627370496.0;

// Taylor series of sine and cosine on [-pi/4, pi/4]; the terms left out
// are below 1e-16 there.
double SinSeries(double X) {
  double X2 = X * X;
  double Term = X;
  double Sum = X;
  for (int N = 1; N <= 8; N++) {
    Term *= -X2 / ((2.0 * N) * (2.0 * N + 1.0));
    Sum += Term;
  }
  return Sum;
}

double CosSeries(double X) {
  double X2 = X * X;
  double Term = 1.0;
  double Sum = 1.0;
  for (int N = 1; N <= 8; N++) {
    Term *= -X2 / ((2.0 * N - 1.0) * (2.0 * N));
    Sum += Term;
  }
  return Sum;
}

// atan(Z) for Z in [0, 1]: reduced to [0, tan(15 degrees)] by the addition
// formula, then its series.
double AtanUnit(double Z) {
  constexpr double kSqrt3 = 1.7320508075688772;
  constexpr double kTan15 = 0.2679491924311227;
  double Offset = 0.0;
  if (Z > kTan15) {
    Z = (Z * kSqrt3 - 1.0) / (Z + kSqrt3);
    Offset = kGfxPi / 6.0;
  }
  double Z2 = Z * Z;
  double Term = Z;
  double Sum = Z;
  for (int N = 1; N <= 9; N++) {
    Term *= -Z2;
    Sum += Term / (2.0 * N + 1.0);
  }
  return Offset + Sum;
}

INT32 ClampToInt(double X) {
  if (!(X > -2147483648.0)) {
    return INT32(-2147483647 - 1);
  }
  if (!(X < 2147483647.0)) {
    return 2147483647;
  }
  return static_cast<INT32>(X);
}

}  // namespace

double GfxFloor(double X) {
  if (X >= kTwoTo52 || X <= -kTwoTo52) {
    return X;
  }
  double T = static_cast<double>(static_cast<INT64>(X));
  return T > X ? T - 1.0 : T;
}

double GfxCeil(double X) { return -GfxFloor(-X); }

double GfxRound(double X) { return GfxFloor(X + 0.5); }

INT32 GfxFloorToInt(double X) { return GfxIsFinite(X) ? ClampToInt(GfxFloor(X)) : 0; }
INT32 GfxRoundToInt(double X) { return GfxIsFinite(X) ? ClampToInt(GfxRound(X)) : 0; }
INT32 GfxCeilToInt(double X) { return GfxIsFinite(X) ? ClampToInt(GfxCeil(X)) : 0; }

VOID GfxSinCosDegrees(double Degrees, double* Sin, double* Cos) {
  if (!GfxIsFinite(Degrees)) {
    *Sin = 0.0;
    *Cos = 1.0;
    return;
  }
  double Turns = GfxRound(Degrees / 90.0);
  double Rest = Degrees - Turns * 90.0;
  double Radians = Rest * (kGfxPi / 180.0);
  double S = Rest == 0.0 ? 0.0 : SinSeries(Radians);
  double C = Rest == 0.0 ? 1.0 : CosSeries(Radians);
  double Quarter = Turns - 4.0 * GfxFloor(Turns / 4.0);
  switch (static_cast<int>(Quarter)) {
    case 1:
      *Sin = C;
      *Cos = -S;
      break;
    case 2:
      *Sin = -S;
      *Cos = -C;
      break;
    case 3:
      *Sin = -C;
      *Cos = S;
      break;
    default:
      *Sin = S;
      *Cos = C;
      break;
  }
}

double GfxAtan2(double Y, double X) {
  double Ax = GfxAbs(X);
  double Ay = GfxAbs(Y);
  if (Ax == 0.0 && Ay == 0.0) {
    return 0.0;
  }
  double Angle = Ay <= Ax ? AtanUnit(Ay / Ax) : kGfxPi / 2.0 - AtanUnit(Ax / Ay);
  if (X < 0) {
    Angle = kGfxPi - Angle;
  }
  return Y < 0 ? -Angle : Angle;
}
