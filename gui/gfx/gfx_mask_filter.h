// GfxMaskFilter: what a paint does to the coverage of a shape before the
// colour is laid through it. The one kind is the blur, in four styles:
// Normal (blurred inside and out), Solid (the shape as it is, blurred
// outside), Outer (only the blur outside the shape) and Inner (only the blur
// inside it).
#pragma once

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_ref_counted.h"

enum class GfxBlurStyle : UINT8 { Normal, Solid, Outer, Inner };

class GfxMaskFilter : public GfxRefCounted<GfxMaskFilter> {
 public:
  // A blur of Sigma (0..kGfxMaxBlurSigma, finite); null for bad arguments.
  static GfxMaskFilter* CreateBlur(float Sigma, GfxBlurStyle Style);

  float Sigma() const { return mSigma; }
  GfxBlurStyle Style() const { return mStyle; }
  // Pixels the filter reaches beyond the shape.
  INT32 Margin() const;
  // Filters Mask (an A8 bitmap holding the coverage with Margin() spare
  // pixels around the shape) in place. EFI_INVALID_PARAMETER for a null or
  // non-A8 mask; EFI_OUT_OF_RESOURCES when working memory is short.
  EFI_STATUS Apply(GfxBitmap* Mask) const;

 private:
  friend class GfxRefCounted<GfxMaskFilter>;
  GfxMaskFilter() = default;
  ~GfxMaskFilter() = default;

  float mSigma = 0;
  GfxBlurStyle mStyle = GfxBlurStyle::Normal;
};
