// Colours of the drawing adapter: GfxColor is an unpremultiplied 0xAARRGGBB
// value (what paints and gradients take); a pixel (UINT32) is premultiplied
// ARGB, as bitmaps hold it. Conversion and 8-bit product helpers.
#pragma once

#include "uefi/uefi_base.h"

using GfxColor = UINT32;

constexpr GfxColor GfxColorArgb(UINT32 A, UINT32 R, UINT32 G, UINT32 B) {
  return ((A & 0xFF) << 24) | ((R & 0xFF) << 16) | ((G & 0xFF) << 8) | (B & 0xFF);
}
constexpr UINT32 GfxColorA(UINT32 C) { return C >> 24; }
constexpr UINT32 GfxColorR(UINT32 C) { return (C >> 16) & 0xFF; }
constexpr UINT32 GfxColorG(UINT32 C) { return (C >> 8) & 0xFF; }
constexpr UINT32 GfxColorB(UINT32 C) { return C & 0xFF; }
constexpr GfxColor GfxColorWithAlpha(GfxColor C, UINT32 A) { return (C & 0x00FFFFFF) | ((A & 0xFF) << 24); }

constexpr GfxColor kGfxColorTransparent = 0x00000000;
constexpr GfxColor kGfxColorBlack = 0xFF000000;
constexpr GfxColor kGfxColorWhite = 0xFFFFFFFF;

// A x B / 255 rounded to nearest, for A and B in 0..255.
constexpr UINT32 GfxMulDiv255(UINT32 A, UINT32 B) {
  return (A * B + 128 + ((A * B + 128) >> 8)) >> 8;
}

// The premultiplied pixel of a colour: each colour channel times alpha / 255,
// rounded to nearest.
constexpr UINT32 GfxPremultiply(GfxColor C) {
  return (C & 0xFF000000) | (GfxMulDiv255(GfxColorR(C), GfxColorA(C)) << 16) |
         (GfxMulDiv255(GfxColorG(C), GfxColorA(C)) << 8) | GfxMulDiv255(GfxColorB(C), GfxColorA(C));
}

// The colour of a premultiplied pixel: channels times 255 / alpha, rounded;
// a pixel of alpha 0 gives transparent black.
GfxColor GfxUnpremultiply(UINT32 Pixel);
