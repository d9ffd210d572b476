// GfxColorMatrix: a 4 x 5 colour matrix, rows R, G, B, A, each four factors
// of the unpremultiplied channels (R, G, B, A in 0..255) and an offset in
// the same 0..255 units. Applied per pixel to premultiplied pixels: the
// pixel is unpremultiplied, transformed, clamped and premultiplied again.
#pragma once

#include "gui/gfx/gfx_bitmap.h"

struct GfxColorMatrix {
  float Values[20];

  static GfxColorMatrix Identity();
  // Saturation 1 is the identity, 0 grey (luminance weights 0.213, 0.715,
  // 0.072); alpha is kept.
  static GfxColorMatrix Saturation(float Amount);
  static GfxColorMatrix Grayscale() { return Saturation(0.0f); }
  // Each channel times its factor.
  static GfxColorMatrix Scale(float R, float G, float B, float A);
  static GfxColorMatrix AlphaScale(float A) { return Scale(1, 1, 1, A); }
  static GfxColorMatrix FromValues(const float Values[20]);
  // A x B: B applies first.
  static GfxColorMatrix Concat(const GfxColorMatrix& A, const GfxColorMatrix& B);

  BOOLEAN IsIdentity() const;
  BOOLEAN IsFinite() const;
  // The matrix applied to one premultiplied pixel.
  UINT32 ApplyToPixel(UINT32 Pixel) const;
  VOID ApplyToPixels(UINT32* Pixels, UINTN Count) const;
  // In place over Area (cut to the bitmap; all of it when null) of a 32-bit
  // bitmap. EFI_INVALID_PARAMETER for a null or A8 bitmap.
  EFI_STATUS ApplyToBitmap(GfxBitmap* Bitmap, const GfxIRect* Area) const;
};
