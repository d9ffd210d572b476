// The text paint: copies that share the typeface by reference, the size
// setter's checks and the font metrics.
#include "gui/gfx/gfx_text_paint.h"

#include "gui/gfx/gfx_math.h"

// Copies, resets and destroys text paints that share a counted typeface. Every change of mTypeface
// goes through SetTypeface, which keeps the count right; a direct assignment would unbalance it.
// In this constructor mTypeface starts null from its initializer.
GfxTextPaint::GfxTextPaint(const GfxTextPaint& Other)
    : mPaint(Other.mPaint), mTextSize(Other.mTextSize), mAlign(Other.mAlign) {
  SetTypeface(Other.mTypeface);
}

GfxTextPaint& GfxTextPaint::operator=(const GfxTextPaint& Other) {
  if (this != &Other) {
    mPaint = Other.mPaint;
    SetTypeface(Other.mTypeface);
    mTextSize = Other.mTextSize;
    mAlign = Other.mAlign;
  }
  return *this;
}

GfxTextPaint::~GfxTextPaint() { SetTypeface(nullptr); }

VOID GfxTextPaint::Reset() {
  mPaint.Reset();
  SetTypeface(nullptr);
  mTextSize = kDefaultTextSize;
  mAlign = GfxTextAlign::Left;
}

VOID GfxTextPaint::SetTextSize(float Size) {
  // Infinity is above 0, so the finite check is needed as well; a refused size leaves the previous
  // one.
  if (GfxIsFinite(Size) && Size > 0) {
    mTextSize = Size;
  }
}

VOID GfxTextPaint::GetFontMetrics(GfxFontMetrics* Metrics) const {
  if (Metrics == nullptr) {
    return;
  }
  if (mTypeface == nullptr) {
    *Metrics = GfxFontMetrics{0, 0, 0};
    return;
  }
  mTypeface->GetMetrics(mTextSize, Metrics);
}
