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

namespace {

// Four 32-bit lanes and four 16-bit lanes (SSE2 registers).
typedef INT32 Lanes32 __attribute__((vector_size(16)));
typedef INT16 Lanes16 __attribute__((vector_size(8)));

// The butterfly of JpegIdct8 on eight inputs of type T (INT32, or lanes of
// them), every product taken as T: only for inputs within
// kJpegIdctFastBound, where no product or sum leaves 32 bits (the largest,
// the one by 41990, stays below 5.1 x 8191 x 41990 < 2^31). The results are
// not saturated.
template <typename T>
inline T Mul14T(T A, INT32 B) {
  return (A * B) >> 14;
}

template <typename T>
inline VOID Butterfly(const T* X, T* Y) {
  T E1 = Mul14T<T>(X[7] + X[5] + X[1] + X[3], 11585);
  T F = Mul14T<T>(X[1] + X[3] + E1, 8867);
  T G = Mul14T<T>(X[3] + X[5], 11585);
  T A4 = Mul14T<T>(X[4], 11585);
  T H = Mul14T<T>(X[0], 11585);
  T L = A4 + H;
  T M = Mul14T<T>(X[6] + X[2], 11585);
  T O = Mul14T<T>(X[2] + M, 8867);
  T R = Mul14T<T>(X[1] + G + F, 8352);
  Y[0] = (L + O + R) >> 1;
  Y[7] = (L + O - R) >> 1;
  T E2 = Mul14T<T>(X[1] + X[3] - E1, 21407);
  T H2 = H - A4;
  T B = Mul14T<T>(X[2] - M, 21407);
  T Tt = Mul14T<T>(X[1] + E2 - G, 9852);
  Y[1] = (H2 + B + Tt) >> 1;
  Y[6] = (H2 + B - Tt) >> 1;
  T E3 = Mul14T<T>(X[1] - G - E2, 14745);
  Y[2] = (H2 + E3 - B) >> 1;
  Y[5] = (H2 - B - E3) >> 1;
  T D = Mul14T<T>(X[1] + G - F, 41990);
  Y[3] = (L + D - O) >> 1;
  Y[4] = (L - O - D) >> 1;
}

inline INT16 Saturate16Fast(INT32 Value) {
  return (INT16)(Value > 32767 ? 32767 : (Value < -32768 ? -32768 : Value));
}

inline BOOLEAN WithinFastBound(INT32 Value) {
  return (UINT32)(Value + kJpegIdctFastBound) <= 2 * (UINT32)kJpegIdctFastBound;
}

// One row in place; TRUE when its results lie within the fast bound.
BOOLEAN IdctRow(INT16* Row) {
  INT32 X[8];
  INT32 Ac = 0;
  BOOLEAN Fast = TRUE;
  for (UINTN Index = 0; Index < 8; Index++) {
    X[Index] = Row[Index];
    Ac |= Index == 0 ? 0 : X[Index];
    Fast = Fast && WithinFastBound(X[Index]);
  }
  if (Ac == 0) {
    // |X0| <= 32768: the product stays in 32 bits.
    INT16 Flat = Saturate16Fast(((X[0] * 11585) >> 14) >> 1);
    for (UINTN Index = 0; Index < 8; Index++) {
      Row[Index] = Flat;
    }
    return WithinFastBound(Flat);
  }
  if (!Fast) {
    JpegIdct8(Row, 1);
    return FALSE;
  }
  INT32 Y[8];
  Butterfly<INT32>(X, Y);
  Fast = TRUE;
  for (UINTN Index = 0; Index < 8; Index++) {
    Row[Index] = Saturate16Fast(Y[Index]);
    Fast = Fast && WithinFastBound(Y[Index]);
  }
  return Fast;
}

// Four columns (from Block + First) in place, in lanes.
VOID IdctColumns4(INT16* Block, UINTN First, BOOLEAN LevelShift) {
  Lanes32 X[8];
  for (UINTN Row = 0; Row < 8; Row++) {
    Lanes16 Half;
    __builtin_memcpy(&Half, Block + Row * 8 + First, sizeof(Half));
    X[Row] = __builtin_convertvector(Half, Lanes32);
  }
  Lanes32 Y[8];
  Butterfly<Lanes32>(X, Y);
  const Lanes32 High = {32767, 32767, 32767, 32767};
  const Lanes32 Low = {-32768, -32768, -32768, -32768};
  for (UINTN Row = 0; Row < 8; Row++) {
    Lanes32 V = Y[Row] > High ? High : Y[Row];
    V = V < Low ? Low : V;
    if (LevelShift) {
      V = V + 128;
      V = V > High ? High : V;
    }
    Lanes16 Half = __builtin_convertvector(V, Lanes16);
    __builtin_memcpy(Block + Row * 8 + First, &Half, sizeof(Half));
  }
}

}  // namespace

VOID JpegIdctBlock(INT16* Block, BOOLEAN LevelShift) {
  BOOLEAN Fast = TRUE;
  for (UINTN Row = 0; Row < 8; Row++) {
    BOOLEAN RowFast = IdctRow(Block + 8 * Row);
    Fast = Fast && RowFast;
  }
  // Rows 1 to 7 all zero (smooth blocks): every column is flat.
  UINT64 Rest = 0;
  for (UINTN Row = 1; Row < 8; Row++) {
    UINT64 Words[2];
    __builtin_memcpy(Words, Block + 8 * Row, sizeof(Words));
    Rest |= Words[0] | Words[1];
  }
  if (Rest == 0) {
    for (UINTN Column = 0; Column < 8; Column++) {
      INT32 Flat = Saturate16Fast((((INT32)Block[Column] * 11585) >> 14) >> 1);
      if (LevelShift) {
        Flat = Saturate16Fast(Flat + 128);
      }
      for (UINTN Row = 0; Row < 8; Row++) {
        Block[8 * Row + Column] = (INT16)Flat;
      }
    }
    return;
  }
  if (Fast) {
    IdctColumns4(Block, 0, LevelShift);
    IdctColumns4(Block, 4, LevelShift);
    return;
  }
  for (UINTN Column = 0; Column < 8; Column++) {
    JpegIdct8(Block + Column, 8);
  }
  if (LevelShift) {
    for (UINTN Index = 0; Index < 64; Index++) {
      Block[Index] = Saturate16Fast(Block[Index] + 128);
    }
  }
}
