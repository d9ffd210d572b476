// The arithmetic of the baseline JPEG decoder: the zigzag order, the 8-point
// inverse DCT in 14-bit fixed point (one vector and one block at a time) and
// the YCbCr to RGB conversion.
#pragma once

#include "uefi/uefi_base.h"

// kJpegZigzag[i] is the natural (row-major) position of zigzag position i.
extern const UINT8 kJpegZigzag[64];

// Inverse DCT of the 8 values Values[0], Values[Stride], ... Values[7 *
// Stride], in place. Products are taken in 64 bits and shifted right by 14
// (the results equal 32-bit arithmetic wherever that does not overflow);
// results are stored as 16-bit values, saturated.
VOID JpegIdct8(INT16* Values, UINTN Stride);

// The inverse DCT of an 8x8 block in natural order, in place: JpegIdct8 on
// every row, then on every column, then plus 128 saturated when LevelShift
// is set; the results are those exactly. Rows without AC values take the
// shortcut; rows and columns whose values all lie within kJpegIdctFastBound
// are transformed in 32-bit arithmetic (no product can overflow there), the
// columns eight at a time in SSE2 registers; others in JpegIdct8's 64 bits.
inline constexpr INT32 kJpegIdctFastBound = 8191;
VOID JpegIdctBlock(INT16* Block, BOOLEAN LevelShift);

// One channel of JpegYCbCrToRgb, clamped to 0..255.
inline UINT32 JpegClampChannel(INT32 Value) {
  if (Value < 0) {
    return 0;
  }
  return Value > 255 ? 255 : (UINT32)Value;
}

// 0x00RRGGBB of the sample Y (level-shifted) and the centred Cb and Cr in
// 14-bit fixed point, each channel clamped to 0..255. For 16-bit samples no
// sum leaves 32 bits (the largest, blue, stays below 1.49 x 2^30). Inline:
// it runs for every pixel.
inline UINT32 JpegYCbCrToRgb(INT16 Y, INT16 Cb, INT16 Cr) {
  INT32 D = (INT32)Y * 16384;
  UINT32 Red = JpegClampChannel((D + (INT32)Cr * 23400) >> 14);
  UINT32 Green = JpegClampChannel((D - (INT32)Cb * 5638 - (INT32)Cr * 11700) >> 14);
  UINT32 Blue = JpegClampChannel((D + (((INT32)Cb * 5638) >> 3) + (INT32)Cb * 28190) >> 14);
  return (Red << 16) | (Green << 8) | Blue;
}
