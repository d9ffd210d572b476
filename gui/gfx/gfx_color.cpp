// Unpremultiplication of pixels.
#include "gui/gfx/gfx_color.h"

namespace {

// Recovers straight colour channels by a rounded division by alpha: 64 at alpha 128 gives 128.
UINT32 Unscale(UINT32 Channel, UINT32 Alpha) {
  UINT32 Value = (Channel * 255 + Alpha / 2) / Alpha;
  return Value > 255 ? 255 : Value;
}

}  // namespace

GfxColor GfxUnpremultiply(UINT32 Pixel) {
  UINT32 A = GfxColorA(Pixel);
  // Unscale divides by A, so zero must leave first.
  if (A == 0) {
    return 0;
  }
  if (A == 255) {
    return Pixel;
  }
  return GfxColorArgb(A, Unscale(GfxColorR(Pixel), A), Unscale(GfxColorG(Pixel), A), Unscale(GfxColorB(Pixel), A));
}
