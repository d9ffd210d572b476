// GfxBlur: the blurs of the drawing adapter, done by hand since Cairo has
// none. A Gaussian of standard deviation sigma is approximated by three
// box blurs run one after another along rows and then along columns (the
// window d = floor(sigma x 3 x sqrt(2 pi) / 4 + 0.5); an even d uses two
// boxes of d shifted half a pixel either way and one of d + 1, so the
// result stays centred). Works in place on A8 and on premultiplied 32-bit
// pixels (each channel alike), over a rectangle of a bitmap.
#pragma once

#include "gui/gfx/gfx_bitmap.h"

// What the blur reads beyond the edge of the area: zero (a mask, whose area
// carries its own margins), or the nearest pixel of the area (a picture).
enum class GfxBlurEdge : UINT8 { Transparent, Clamp };

// The largest sigma the blur takes; larger values are cut to it.
constexpr float kGfxMaxBlurSigma = 128.0f;

struct GfxBoxPasses {
  UINT32 Count;     // 0 (identity) or 3
  UINT32 Left[3];   // pixels of each window before the centre
  UINT32 Right[3];  // pixels after it
};

class GfxBlur {
 public:
  // The three windows for Sigma; no passes for sigma below about 0.8
  // (d <= 1), which leaves the pixels as they are.
  static GfxBoxPasses PassesForSigma(float Sigma);
  // How far the blur of Sigma spreads a pixel (the sum of the windows'
  // reach on one side).
  static INT32 Spread(float Sigma);

  // Gaussian of Sigma over Area (cut to the bitmap; all of it when null).
  // EFI_INVALID_PARAMETER for a null bitmap or a sigma that is negative or
  // not finite; EFI_OUT_OF_RESOURCES when the line buffers cannot be had.
  static EFI_STATUS Gaussian(GfxBitmap* Bitmap, const GfxIRect* Area, float Sigma, GfxBlurEdge Edge);
  // Passes (0..3) boxes of 2 x Radius + 1 (Radius up to 120) along rows,
  // then the same along columns.
  static EFI_STATUS Box(GfxBitmap* Bitmap, const GfxIRect* Area, UINT32 Radius, UINT32 Passes, GfxBlurEdge Edge);
  // The backdrop blur: a Gaussian of Sigma over Area with the nearest pixel
  // repeated beyond its edges (what a frosted panel shows of the screen
  // under it).
  static EFI_STATUS Backdrop(GfxBitmap* Bitmap, const GfxIRect& Area, float Sigma) {
    return Gaussian(Bitmap, &Area, Sigma, GfxBlurEdge::Clamp);
  }

 private:
  static EFI_STATUS Run(GfxBitmap* Bitmap, const GfxIRect* Area, const GfxBoxPasses& Passes, GfxBlurEdge Edge);
};
