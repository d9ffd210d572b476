// Transfer modes: how a drawn colour S (premultiplied, coverage applied)
// combines with the pixel D under it. The Porter-Duff operators and the
// separable and non-separable blend modes that Cairo composes.
#pragma once

#include "uefi/uefi_base.h"

enum class GfxTransferMode : UINT8 {
  Clear,     // 0
  Src,       // S
  Dst,       // D
  SrcOver,   // S + D x (1 - Sa)   (the default)
  DstOver,   // D + S x (1 - Da)
  SrcIn,     // S x Da
  DstIn,     // D x Sa
  SrcOut,    // S x (1 - Da)
  DstOut,    // D x (1 - Sa)
  SrcATop,   // S x Da + D x (1 - Sa)
  DstATop,   // D x Sa + S x (1 - Da)
  Xor,       // S x (1 - Da) + D x (1 - Sa)
  Plus,      // min(S + D, 1)
  Multiply,  // S x D + S x (1 - Da) + D x (1 - Sa)
  Screen,    // S + D - S x D
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  Count
};

// The Cairo operator of Mode (a cairo_operator_t value).
int GfxCairoOperator(GfxTransferMode Mode);
// True when Mode leaves the destination unchanged where the drawn colour is
// transparent black, so that drawing only where the shape covers is the
// same as drawing everywhere (SrcIn, DstIn, SrcOut and DstATop are not).
BOOLEAN GfxModeIsBounded(GfxTransferMode Mode);
BOOLEAN GfxModeIsValid(GfxTransferMode Mode);
