// GfxPaint: how a canvas call draws. Colour and alpha, style (fill, stroke,
// both), stroke width (0 = a hairline one pixel wide whatever the matrix),
// cap, join and miter limit, the anti-alias flag (off by default: edges are
// pixel-exact), the filter-bitmap flag (off: nearest sampling), the transfer
// mode (SrcOver), and optional shader, colour filter and mask filter, each
// held by reference.
#pragma once

#include "gui/gfx/gfx_color_filter.h"
#include "gui/gfx/gfx_mask_filter.h"
#include "gui/gfx/gfx_shader.h"
#include "gui/gfx/gfx_transfer_mode.h"

enum class GfxPaintStyle : UINT8 { Fill, Stroke, StrokeAndFill };
enum class GfxStrokeCap : UINT8 { Butt, Round, Square };
enum class GfxStrokeJoin : UINT8 { Miter, Round, Bevel };

class GfxPaint {
 public:
  GfxPaint() = default;
  GfxPaint(const GfxPaint& Other);
  GfxPaint& operator=(const GfxPaint& Other);
  ~GfxPaint();

  // Back to the defaults; drops the shader and filters.
  VOID Reset();

  GfxColor Color() const { return mColor; }
  VOID SetColor(GfxColor Color) { mColor = Color; }
  UINT8 Alpha() const { return static_cast<UINT8>(mColor >> 24); }
  VOID SetAlpha(UINT8 Alpha) { mColor = GfxColorWithAlpha(mColor, Alpha); }
  VOID SetArgb(UINT8 A, UINT8 R, UINT8 G, UINT8 B) { mColor = GfxColorArgb(A, R, G, B); }

  GfxPaintStyle Style() const { return mStyle; }
  VOID SetStyle(GfxPaintStyle Style) { mStyle = Style; }
  float StrokeWidth() const { return mStrokeWidth; }
  // Ignored for a negative or non-finite width.
  VOID SetStrokeWidth(float Width);
  float StrokeMiter() const { return mMiter; }
  // Ignored below 1 or for a non-finite limit.
  VOID SetStrokeMiter(float Limit);
  GfxStrokeCap StrokeCap() const { return mCap; }
  VOID SetStrokeCap(GfxStrokeCap Cap) { mCap = Cap; }
  GfxStrokeJoin StrokeJoin() const { return mJoin; }
  VOID SetStrokeJoin(GfxStrokeJoin Join) { mJoin = Join; }

  BOOLEAN IsAntiAlias() const { return mAntiAlias; }
  VOID SetAntiAlias(BOOLEAN On) { mAntiAlias = On; }
  BOOLEAN IsFilterBitmap() const { return mFilterBitmap; }
  VOID SetFilterBitmap(BOOLEAN On) { mFilterBitmap = On; }

  GfxTransferMode TransferMode() const { return mMode; }
  // Ignored for a mode out of range.
  VOID SetTransferMode(GfxTransferMode Mode);

  const GfxShader* Shader() const { return mShader; }
  const GfxColorFilter* ColorFilter() const { return mColorFilter; }
  const GfxMaskFilter* MaskFilter() const { return mMaskFilter; }
  // Each takes a reference to the object (null removes it); the caller keeps
  // its own.
  VOID SetShader(const GfxShader* Shader) { GfxAssignRef(&mShader, Shader); }
  VOID SetColorFilter(const GfxColorFilter* Filter) { GfxAssignRef(&mColorFilter, Filter); }
  VOID SetMaskFilter(const GfxMaskFilter* Filter) { GfxAssignRef(&mMaskFilter, Filter); }

 private:
  GfxColor mColor = kGfxColorBlack;
  GfxPaintStyle mStyle = GfxPaintStyle::Fill;
  float mStrokeWidth = 0;
  float mMiter = 4;
  GfxStrokeCap mCap = GfxStrokeCap::Butt;
  GfxStrokeJoin mJoin = GfxStrokeJoin::Miter;
  BOOLEAN mAntiAlias = FALSE;
  BOOLEAN mFilterBitmap = FALSE;
  GfxTransferMode mMode = GfxTransferMode::SrcOver;
  const GfxShader* mShader = nullptr;
  const GfxColorFilter* mColorFilter = nullptr;
  const GfxMaskFilter* mMaskFilter = nullptr;
};
