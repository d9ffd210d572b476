// UTF-16 decoding, fixed-point measuring and drawing of text runs.
#include "gui/gfx/gfx_text.h"

#include "gui/gfx/gfx_glyph_run.h"

// Decodes UTF-16 and places glyphs along a baseline. Measuring and drawing step through the same
// GfxGlyphWalk, so alignment widths agree with glyph positions. As an example of decoding, 0xD83D
// 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
UINT32 GfxDecodeUtf16(const CHAR16* Text, const CHAR16* End, UINTN* Units) {
  UINT32 Unit = Text[0];
  if (Unit >= 0xD800 && Unit <= 0xDBFF && Text + 1 < End && Text[1] >= 0xDC00 && Text[1] <= 0xDFFF) {
    *Units = 2;
    return 0x10000 + ((Unit - 0xD800) << 10) + (static_cast<UINT32>(Text[1]) - 0xDC00);
  }
  *Units = 1;
  return Unit;
}

BOOLEAN GfxGlyphWalk::Next() {
  if (mCache == nullptr || mAt == nullptr || mAt >= mEnd) {
    return FALSE;
  }
  mStart = mAt;
  mCodePoint = GfxDecodeUtf16(mAt, mEnd, &mUnits);
  mAt += mUnits;
  GfxGlyphMetrics M;
  mLoaded = mCache->GetMetrics(mCodePoint, &M);
  // The pen and mPrevRsb stay as they were, so the next glyph is kerned against the last one that
  // loaded.
  if (!mLoaded) {
    mGlyphX = mPen;
    return TRUE;
  }
  // The step is in whole pixels and the pen in 16.16: deltas 0 and 32 give (32 + 32) / 64 = 1
  // pixel, or 65536.
  mGlyphX = mPen + static_cast<INT64>(GfxKerningStep(mPrevRsb, M.LsbDelta)) * 65536;
  mPen = mGlyphX + M.Advance;
  mPrevRsb = M.RsbDelta;
  return TRUE;
}

INT64 GfxMeasureText16(GfxGlyphCache* Cache, const CHAR16* Text, UINTN Length) {
  if (Text == nullptr) {
    return 0;
  }
  GfxGlyphWalk Walk(Cache, Text, Text + Length);
  while (Walk.Next()) {
  }
  return Walk.Pen();
}

EFI_STATUS GfxDrawText(GfxCanvas* Canvas, const CHAR16* Text, UINTN Length, float X, float Y,
                       const GfxTextPaint& Paint) {
  if (Canvas == nullptr || (Text == nullptr && Length != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Length == 0 || Paint.Typeface() == nullptr) {
    return EFI_SUCCESS;
  }
  GfxGlyphCache* Cache = GfxGlyphCache::Acquire(Paint.Typeface(), Paint.TextSize());
  if (Cache == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Centre and right alignment need the full width before the first glyph is placed, so the run is
  // walked twice.
  if (Paint.TextAlign() != GfxTextAlign::Left) {
    float Width = static_cast<float>(GfxMeasureText16(Cache, Text, Length)) / 65536.0f;
    X -= Paint.TextAlign() == GfxTextAlign::Center ? Width / 2 : Width;
  }
  GfxGlyphRun Run;
  GfxGlyphWalk Walk(Cache, Text, Text + Length);
  EFI_STATUS Status = EFI_SUCCESS;
  while (Walk.Next()) {
    float GlyphX = X + static_cast<float>(Walk.GlyphX()) / 65536.0f;
    if (Walk.Loaded() && !Run.Add(Walk.CodePoint(), GlyphX, Y)) {
      Status = EFI_OUT_OF_RESOURCES;
      // Leaves the loop rather than the function, so that the cache is still released below.
      break;
    }
  }
  if (!EFI_ERROR(Status)) {
    Status = Run.Draw(Canvas, Cache, Paint.Paint());
  }
  Cache->Release();
  return Status;
}
