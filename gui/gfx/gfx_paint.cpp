// Paint copies (sharing the shader and filters by reference) and setters
// with their checks.
#include "gui/gfx/gfx_paint.h"

#include "gui/gfx/gfx_math.h"

// Plain fields are copied by value, while the shader and filters go through the setters so that
// their references are exchanged properly. Copy construction is assignment onto members already
// initialised to null. Destruction passes null through the same setters, and the numeric setters
// keep the old value when a check fails.
GfxPaint::GfxPaint(const GfxPaint& Other) { *this = Other; }

GfxPaint& GfxPaint::operator=(const GfxPaint& Other) {
  if (this == &Other) {
    return *this;
  }
  mColor = Other.mColor;
  mStyle = Other.mStyle;
  mStrokeWidth = Other.mStrokeWidth;
  mMiter = Other.mMiter;
  mCap = Other.mCap;
  mJoin = Other.mJoin;
  mAntiAlias = Other.mAntiAlias;
  mFilterBitmap = Other.mFilterBitmap;
  mMode = Other.mMode;
  SetShader(Other.mShader);
  SetColorFilter(Other.mColorFilter);
  SetMaskFilter(Other.mMaskFilter);
  return *this;
}

GfxPaint::~GfxPaint() {
  SetShader(nullptr);
  SetColorFilter(nullptr);
  SetMaskFilter(nullptr);
}

// The temporary's three object pointers are null, so assigning it also drops the held references.
VOID GfxPaint::Reset() { *this = GfxPaint(); }

VOID GfxPaint::SetStrokeWidth(float Width) {
  if (GfxIsFinite(Width) && Width >= 0) {
    mStrokeWidth = Width;
  }
}

VOID GfxPaint::SetStrokeMiter(float Limit) {
  if (GfxIsFinite(Limit) && Limit >= 1) {
    mMiter = Limit;
  }
}

VOID GfxPaint::SetTransferMode(GfxTransferMode Mode) {
  if (GfxModeIsValid(Mode)) {
    mMode = Mode;
  }
}
