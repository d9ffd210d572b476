// Zigzag order, the fixed-point 8-point inverse DCT and the colour
// conversion of the JPEG decoder.
#include "engine/post/jpeg_idct.h"

const UINT8 kJpegZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

// A × B in 14-bit fixed point (arithmetic shift).
INT64 Mul14(INT64 A, INT64 B) { return (A * B) >> 14; }

INT16 Saturate16(INT64 Value) {
  if (Value > 32767) {
    return 32767;
  }
  if (Value < -32768) {
    return -32768;
  }
  return (INT16)Value;
}

}  // namespace

VOID JpegIdct8(INT16* Values, UINTN Stride) {
  INT64 X0 = Values[0];
  INT64 X1 = Values[Stride];
  INT64 X2 = Values[2 * Stride];
  INT64 X3 = Values[3 * Stride];
  INT64 X4 = Values[4 * Stride];
  INT64 X5 = Values[5 * Stride];
  INT64 X6 = Values[6 * Stride];
  INT64 X7 = Values[7 * Stride];
  if ((X1 | X2 | X3 | X4 | X5 | X6 | X7) == 0) {
    // What the full transform gives for a lone DC value, without the work.
    INT16 Flat = Saturate16(Mul14(X0, 11585) >> 1);
    for (UINTN Index = 0; Index < 8; Index++) {
      Values[Index * Stride] = Flat;
    }
    return;
  }

  INT64 E1 = Mul14(X7 + X5 + X1 + X3, 11585);
  INT64 F = Mul14(X1 + X3 + E1, 8867);
  INT64 G = Mul14(X3 + X5, 11585);
  INT64 A4 = Mul14(X4, 11585);
  INT64 H = Mul14(X0, 11585);
  INT64 L = A4 + H;
  INT64 M = Mul14(X6 + X2, 11585);
  INT64 O = Mul14(X2 + M, 8867);
  INT64 R = Mul14(X1 + G + F, 8352);
  INT64 Y0 = (L + O + R) >> 1;
  INT64 Y7 = (L + O - R) >> 1;

  INT64 E2 = Mul14(X1 + X3 - E1, 21407);
  INT64 H2 = H - A4;
  INT64 B = Mul14(X2 - M, 21407);
  INT64 T = Mul14(X1 + E2 - G, 9852);
  INT64 Y1 = (H2 + B + T) >> 1;
  INT64 Y6 = (H2 + B - T) >> 1;

  INT64 E3 = Mul14(X1 - G - E2, 14745);
  INT64 Y2 = (H2 + E3 - B) >> 1;
  INT64 Y5 = (H2 - B - E3) >> 1;

  INT64 D = Mul14(X1 + G - F, 41990);
  INT64 Y3 = (L + D - O) >> 1;
  INT64 Y4 = (L - O - D) >> 1;

  Values[0] = Saturate16(Y0);
  Values[Stride] = Saturate16(Y1);
  Values[2 * Stride] = Saturate16(Y2);
  Values[3 * Stride] = Saturate16(Y3);
  Values[4 * Stride] = Saturate16(Y4);
  Values[5 * Stride] = Saturate16(Y5);
  Values[6 * Stride] = Saturate16(Y6);
  Values[7 * Stride] = Saturate16(Y7);
}
