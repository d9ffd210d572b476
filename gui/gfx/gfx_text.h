// Text drawing of the adapter: UTF-16 decoding by code point (a surrogate
// pair is one character and is never split), the 16.16 fixed-point width of
// a run from the glyph cache with the automatic kerning step, and drawing a
// run at a baseline point with a text paint (glyph outlines from FreeType
// filled by the canvas, so masks, shaders and clips apply as to shapes).
#pragma once

#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/gfx/gfx_text_paint.h"

// The code point at Text (Text < End) and, in *Units, the UTF-16 units it
// takes: 2 for a high surrogate (0xD800-0xDBFF) followed by a low one
// (0xDC00-0xDFFF), else 1 (a lone surrogate stands for itself).
UINT32 GfxDecodeUtf16(const CHAR16* Text, const CHAR16* End, UINTN* Units);

// The kerning step between two glyphs, in whole pixels: the left side
// bearing change of the glyph less the right side bearing change of the
// one before (26.6 values), plus 32, divided by 64 and rounded down.
inline INT32 GfxKerningStep(INT32 PrevRsbDelta, INT32 LsbDelta) {
  INT32 Sum = LsbDelta - PrevRsbDelta + 32;
  return Sum >= 0 ? Sum / 64 : -((-Sum + 63) / 64);
}

// Walks a run of UTF-16 text glyph by glyph: each step reads one code
// point, moves the pen by the kerning step before the glyph (GlyphX is
// where the glyph goes) and then by its advance. A glyph the cache cannot
// load is stepped over without moving the pen (Loaded is FALSE).
class GfxGlyphWalk {
 public:
  GfxGlyphWalk(GfxGlyphCache* Cache, const CHAR16* Text, const CHAR16* End) : mCache(Cache), mAt(Text), mEnd(End) {}

  // FALSE at the end of the run (or without a cache).
  BOOLEAN Next();
  UINT32 CodePoint() const { return mCodePoint; }
  // The first unit of the character and the units it takes.
  const CHAR16* Start() const { return mStart; }
  UINTN Units() const { return mUnits; }
  BOOLEAN Loaded() const { return mLoaded; }
  // 16.16 pixels from the start of the run.
  INT64 GlyphX() const { return mGlyphX; }
  INT64 Pen() const { return mPen; }

 private:
  GfxGlyphCache* mCache;
  const CHAR16* mAt;
  const CHAR16* mEnd;
  const CHAR16* mStart = nullptr;
  UINT32 mCodePoint = 0;
  UINTN mUnits = 0;
  BOOLEAN mLoaded = FALSE;
  INT64 mGlyphX = 0;
  INT64 mPen = 0;
  INT32 mPrevRsb = 0;
};

// Width of the Length units at Text in 16.16 pixels: every code point's
// advance plus its kerning step, the first one after a delta of 0. Glyphs
// FreeType cannot load count 0.
INT64 GfxMeasureText16(GfxGlyphCache* Cache, const CHAR16* Text, UINTN Length);

// Draws the Length units at Text with its baseline at Y, starting at X (or
// ending there, or centred on it, by the paint's alignment); each glyph is
// placed as GfxMeasureText16 advances.
// @retval EFI_SUCCESS           drawn, or nothing to draw (no length or no typeface)
// @retval EFI_INVALID_PARAMETER Canvas is null, or Text is null with a length
// @retval EFI_OUT_OF_RESOURCES  no glyph cache or no memory for the outlines
EFI_STATUS GfxDrawText(GfxCanvas* Canvas, const CHAR16* Text, UINTN Length, float X, float Y,
                       const GfxTextPaint& Paint);
