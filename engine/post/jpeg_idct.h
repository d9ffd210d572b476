// The arithmetic of the baseline JPEG decoder: the zigzag order, the 8-point
// inverse DCT in 14-bit fixed point and the YCbCr to RGB conversion.
#pragma once

#include "uefi/uefi_base.h"

// kJpegZigzag[i] is the natural (row-major) position of zigzag position i.
extern const UINT8 kJpegZigzag[64];

// Inverse DCT of the 8 values Values[0], Values[Stride], ... Values[7 *
// Stride], in place. Products are taken in 64 bits and shifted right by 14
// (the results equal 32-bit arithmetic wherever that does not overflow);
// results are stored as 16-bit values, saturated.
VOID JpegIdct8(INT16* Values, UINTN Stride);

// One channel of JpegYCbCrToRgb, clamped to 0..255.
inline UINT32 JpegClampChannel(INT64 Value) {
  if (Value < 0) {
    return 0;
  }
  return Value > 255 ? 255 : (UINT32)Value;
}

// 0x00RRGGBB of the sample Y (level-shifted) and the centred Cb and Cr in
// 14-bit fixed point, each channel clamped to 0..255. Inline: it runs for
// every pixel.
inline UINT32 JpegYCbCrToRgb(INT32 Y, INT32 Cb, INT32 Cr) {
  INT64 D = (INT64)Y * 16384;
  UINT32 Red = JpegClampChannel((D + (INT64)Cr * 23400) >> 14);
  UINT32 Green = JpegClampChannel((D - (INT64)Cb * 5638 - (INT64)Cr * 11700) >> 14);
  UINT32 Blue = JpegClampChannel((D + (((INT64)Cb * 5638) >> 3) + (INT64)Cb * 28190) >> 14);
  return (Red << 16) | (Green << 8) | Blue;
}
