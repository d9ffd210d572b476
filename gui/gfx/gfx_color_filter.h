// GfxColorFilter: what a paint does to its colours (after the shader and the
// paint's alpha, before the transfer mode): a colour matrix, or a "mode"
// filter that lays a fixed colour over each pixel with a transfer mode (the
// colour is the source, the pixel the destination).
#pragma once

#include "gui/gfx/gfx_color_matrix.h"
#include "gui/gfx/gfx_ref_counted.h"
#include "gui/gfx/gfx_transfer_mode.h"

enum class GfxColorFilterKind : UINT8 { Matrix, Mode };

class GfxColorFilter : public GfxRefCounted<GfxColorFilter> {
 public:
  // Null for a matrix with a value that is not finite.
  static GfxColorFilter* CreateMatrix(const GfxColorMatrix& Matrix);
  static GfxColorFilter* CreateMatrix(const float Values[20]);
  // Null for a mode out of range.
  static GfxColorFilter* CreateMode(GfxColor Color, GfxTransferMode Mode);

  GfxColorFilterKind Kind() const { return mKind; }
  const GfxColorMatrix& Matrix() const { return mMatrix; }
  GfxColor ModeColor() const { return mColor; }
  GfxTransferMode Mode() const { return mMode; }

  // Filters the pixels of Area (cut to the bitmap) of a 32-bit bitmap in
  // place. EFI_INVALID_PARAMETER for a null or A8 bitmap.
  EFI_STATUS Apply(GfxBitmap* Bitmap, const GfxIRect& Area) const;

 private:
  friend class GfxRefCounted<GfxColorFilter>;
  GfxColorFilter() = default;
  ~GfxColorFilter() = default;

  GfxColorFilterKind mKind = GfxColorFilterKind::Matrix;
  GfxColorMatrix mMatrix{};
  GfxColor mColor = 0;
  GfxTransferMode mMode = GfxTransferMode::SrcOver;
};
