// GfxTextPaint: a paint for text: the shape paint (colour, anti-alias, mask
// filter, ...) with the typeface, the text size in pixels (12 unless set)
// and the alignment of the text to its start point. Text is always UTF-16.
#pragma once

#include "gui/gfx/gfx_paint.h"
#include "gui/gfx/gfx_typeface.h"

enum class GfxTextAlign : UINT8 { Left, Center, Right };

class GfxTextPaint {
 public:
  static constexpr float kDefaultTextSize = 12.0f;

  GfxTextPaint() = default;
  GfxTextPaint(const GfxTextPaint& Other);
  GfxTextPaint& operator=(const GfxTextPaint& Other);
  ~GfxTextPaint();

  // Back to the defaults; drops the typeface and the paint's objects.
  VOID Reset();

  GfxPaint& Paint() { return mPaint; }
  const GfxPaint& Paint() const { return mPaint; }
  GfxColor Color() const { return mPaint.Color(); }
  VOID SetColor(GfxColor Color) { mPaint.SetColor(Color); }

  const GfxTypeface* Typeface() const { return mTypeface; }
  // Takes a reference to Typeface (null: no typeface, no text drawn).
  VOID SetTypeface(const GfxTypeface* Typeface) { GfxAssignRef(&mTypeface, Typeface); }
  float TextSize() const { return mTextSize; }
  // Ignored for a size that is not finite or not above 0.
  VOID SetTextSize(float Size);
  GfxTextAlign TextAlign() const { return mAlign; }
  VOID SetTextAlign(GfxTextAlign Align) { mAlign = Align; }

  // The typeface's metrics at the text size; all 0 without a typeface.
  VOID GetFontMetrics(GfxFontMetrics* Metrics) const;

 private:
  GfxPaint mPaint;
  const GfxTypeface* mTypeface = nullptr;
  float mTextSize = kDefaultTextSize;
  GfxTextAlign mAlign = GfxTextAlign::Left;
};
