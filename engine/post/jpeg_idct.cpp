// Zigzag order, the fixed-point 8-point inverse DCT and the colour
// conversion of the JPEG decoder.
#include "engine/post/jpeg_idct.h"

#include <emmintrin.h>

const UINT8 kJpegZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

INT16 Saturate16(INT64 Value) {
  if (Value > 32767) {
    return 32767;
  }
  if (Value < -32768) {
    return -32768;
  }
  return (INT16)Value;
}

// The butterfly of the 8-point inverse DCT on eight inputs of type T, every
// product taken as T and shifted right by 14, the results not saturated.
// With INT64 no input of 16 bits can overflow it; with INT32 (or lanes of
// them) it is only for inputs within kJpegIdctFastBound, where no product
// or sum leaves 32 bits (the largest, the one by 41990, stays below
// 5.1 x 8191 x 41990 < 2^31).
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

}  // namespace

VOID JpegIdct8(INT16* Values, UINTN Stride) {
  INT64 X[8];
  INT64 Ac = 0;
  for (UINTN Index = 0; Index < 8; Index++) {
    X[Index] = Values[Index * Stride];
    Ac |= Index == 0 ? 0 : X[Index];
  }
  if (Ac == 0) {
    // What the full transform gives for a lone DC value, without the work.
    INT16 Flat = Saturate16(Mul14T<INT64>(X[0], 11585) >> 1);
    for (UINTN Index = 0; Index < 8; Index++) {
      Values[Index * Stride] = Flat;
    }
    return;
  }
  INT64 Y[8];
  Butterfly<INT64>(X, Y);
  for (UINTN Index = 0; Index < 8; Index++) {
    Values[Index * Stride] = Saturate16(Y[Index]);
  }
}

namespace {

// Four 32-bit lanes and four 16-bit lanes (SSE2 registers).
typedef INT32 Lanes32 __attribute__((vector_size(16)));
typedef INT16 Lanes16 __attribute__((vector_size(8)));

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

// Eight 16-bit lanes (SSE2): the butterfly of a whole block, rows or
// columns at once. Every sum the butterfly multiplies or halves and every
// shifted product fits 16 bits when its inputs lie within kIdct16Bound
// (interval arithmetic over the butterfly: the largest, L + D - O, stays
// at 32757), and sums in between may wrap as 16-bit registers do without
// changing a result: then the lanes give exactly the wider arithmetic.
constexpr INT16 kIdct16Bound = 2099;

// (A x K) >> 14 in each lane from the high and low halves of the 32-bit
// products: exact wherever the result fits 16 bits. A factor above 32767
// is passed as K - 65536 with Above set (the high half then lacks A).
inline __m128i Mul14x8(__m128i A, INT16 K, BOOLEAN Above = FALSE) {
  const __m128i Factor = _mm_set1_epi16(K);
  __m128i High = _mm_mulhi_epi16(A, Factor);
  if (Above) High = _mm_add_epi16(High, A);
  __m128i Low = _mm_mullo_epi16(A, Factor);
  return _mm_or_si128(_mm_slli_epi16(High, 2), _mm_srli_epi16(Low, 14));
}

// Butterfly<T> on eight lanes of 16 bits, as it stands above.
inline VOID Butterfly16(const __m128i* X, __m128i* Y) {
  auto Add = [](__m128i A, __m128i B) { return _mm_add_epi16(A, B); };
  auto Sub = [](__m128i A, __m128i B) { return _mm_sub_epi16(A, B); };
  auto Half = [](__m128i A) { return _mm_srai_epi16(A, 1); };
  __m128i E1 = Mul14x8(Add(Add(Add(X[7], X[5]), X[1]), X[3]), 11585);
  __m128i F = Mul14x8(Add(Add(X[1], X[3]), E1), 8867);
  __m128i G = Mul14x8(Add(X[3], X[5]), 11585);
  __m128i A4 = Mul14x8(X[4], 11585);
  __m128i H = Mul14x8(X[0], 11585);
  __m128i L = Add(A4, H);
  __m128i M = Mul14x8(Add(X[6], X[2]), 11585);
  __m128i O = Mul14x8(Add(X[2], M), 8867);
  __m128i R = Mul14x8(Add(Add(X[1], G), F), 8352);
  Y[0] = Half(Add(Add(L, O), R));
  Y[7] = Half(Sub(Add(L, O), R));
  __m128i E2 = Mul14x8(Sub(Add(X[1], X[3]), E1), 21407);
  __m128i H2 = Sub(H, A4);
  __m128i B = Mul14x8(Sub(X[2], M), 21407);
  __m128i Tt = Mul14x8(Sub(Add(X[1], E2), G), 9852);
  Y[1] = Half(Add(Add(H2, B), Tt));
  Y[6] = Half(Sub(Add(H2, B), Tt));
  __m128i E3 = Mul14x8(Sub(Sub(X[1], G), E2), 14745);
  Y[2] = Half(Sub(Add(H2, E3), B));
  Y[5] = Half(Sub(Sub(H2, B), E3));
  __m128i D = Mul14x8(Sub(Add(X[1], G), F), (INT16)(41990 - 65536), TRUE);
  Y[3] = Half(Sub(Add(L, D), O));
  Y[4] = Half(Sub(Sub(L, O), D));
}

// TRUE when every lane of the eight vectors lies within -Bound..Bound.
inline BOOLEAN WithinBound16(const __m128i* V, INT16 Bound) {
  const __m128i High = _mm_set1_epi16(Bound);
  const __m128i Low = _mm_set1_epi16((INT16)-Bound);
  __m128i Out = _mm_setzero_si128();
  for (UINTN I = 0; I < 8; I++) {
    Out = _mm_or_si128(Out, _mm_or_si128(_mm_cmpgt_epi16(V[I], High), _mm_cmpgt_epi16(Low, V[I])));
  }
  return _mm_movemask_epi8(Out) == 0;
}

// Rows to columns of an 8x8 block of 16-bit values held as eight rows.
inline VOID Transpose8x8(const __m128i* In, __m128i* Out) {
  __m128i A0 = _mm_unpacklo_epi16(In[0], In[1]);
  __m128i A1 = _mm_unpackhi_epi16(In[0], In[1]);
  __m128i A2 = _mm_unpacklo_epi16(In[2], In[3]);
  __m128i A3 = _mm_unpackhi_epi16(In[2], In[3]);
  __m128i A4 = _mm_unpacklo_epi16(In[4], In[5]);
  __m128i A5 = _mm_unpackhi_epi16(In[4], In[5]);
  __m128i A6 = _mm_unpacklo_epi16(In[6], In[7]);
  __m128i A7 = _mm_unpackhi_epi16(In[6], In[7]);
  __m128i B0 = _mm_unpacklo_epi32(A0, A2);
  __m128i B1 = _mm_unpackhi_epi32(A0, A2);
  __m128i B2 = _mm_unpacklo_epi32(A1, A3);
  __m128i B3 = _mm_unpackhi_epi32(A1, A3);
  __m128i B4 = _mm_unpacklo_epi32(A4, A6);
  __m128i B5 = _mm_unpackhi_epi32(A4, A6);
  __m128i B6 = _mm_unpacklo_epi32(A5, A7);
  __m128i B7 = _mm_unpackhi_epi32(A5, A7);
  Out[0] = _mm_unpacklo_epi64(B0, B4);
  Out[1] = _mm_unpackhi_epi64(B0, B4);
  Out[2] = _mm_unpacklo_epi64(B1, B5);
  Out[3] = _mm_unpackhi_epi64(B1, B5);
  Out[4] = _mm_unpacklo_epi64(B2, B6);
  Out[5] = _mm_unpackhi_epi64(B2, B6);
  Out[6] = _mm_unpacklo_epi64(B3, B7);
  Out[7] = _mm_unpackhi_epi64(B3, B7);
}

// The column stage of JpegIdctBlock over rows already transformed; Fast
// when every one of them lies within kJpegIdctFastBound.
VOID IdctColumnStage(INT16* Block, BOOLEAN Fast, BOOLEAN LevelShift);

// The whole block in 16-bit lanes when its values allow (see
// kIdct16Bound): FALSE, with the block untouched, when the coefficients do
// not; when only the transformed rows do not, the column stage finishes
// them as JpegIdctBlock does.
BOOLEAN IdctBlock16(INT16* Block, BOOLEAN LevelShift) {
  __m128i Rows[8];
  for (UINTN Row = 0; Row < 8; Row++) Rows[Row] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 8 * Row));
  if (!WithinBound16(Rows, kIdct16Bound)) return FALSE;
  __m128i Columns[8];
  __m128i Results[8];
  Transpose8x8(Rows, Columns);
  Butterfly16(Columns, Results);  // lane r of Results[k]: value k of row r
  Transpose8x8(Results, Rows);
  if (!WithinBound16(Rows, kIdct16Bound)) {
    for (UINTN Row = 0; Row < 8; Row++) _mm_storeu_si128(reinterpret_cast<__m128i*>(Block + 8 * Row), Rows[Row]);
    IdctColumnStage(Block, WithinBound16(Rows, (INT16)kJpegIdctFastBound), LevelShift);
    return TRUE;
  }
  Butterfly16(Rows, Results);  // lane c of Results[r]: row r of column c
  const __m128i Shift = _mm_set1_epi16(LevelShift ? 128 : 0);
  for (UINTN Row = 0; Row < 8; Row++) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Block + 8 * Row), _mm_adds_epi16(Results[Row], Shift));
  }
  return TRUE;
}

}  // namespace

VOID JpegIdctBlock(INT16* Block, BOOLEAN LevelShift) {
  if (IdctBlock16(Block, LevelShift)) return;
  BOOLEAN Fast = TRUE;
  for (UINTN Row = 0; Row < 8; Row++) {
    BOOLEAN RowFast = IdctRow(Block + 8 * Row);
    Fast = Fast && RowFast;
  }
  IdctColumnStage(Block, Fast, LevelShift);
}

namespace {

VOID IdctColumnStage(INT16* Block, BOOLEAN Fast, BOOLEAN LevelShift) {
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

}  // namespace
