// The run cache of a label: the key compared field by field, and the runs
// dropped with a purge of the glyph caches.
#include "gui/runtime/text/text_run_cache.h"

#include "gui/gfx/gfx_glyph_cache.h"

namespace {

BOOLEAN SameKey(const TEXT_RUN_KEY& A, const TEXT_RUN_KEY& B) {
  return A.TextVersion == B.TextVersion && A.TypefaceSerial == B.TypefaceSerial && A.TextSize == B.TextSize &&
         A.Colour == B.Colour && A.Align == B.Align && A.WrapMode == B.WrapMode && A.Width == B.Width &&
         A.Height == B.Height && A.PaddingX == B.PaddingX && A.PaddingY == B.PaddingY && A.OffsetX == B.OffsetX &&
         A.InsetRight == B.InsetRight && A.VAlign == B.VAlign && A.HAlign == B.HAlign &&
         A.LineSpacingMul == B.LineSpacingMul && A.LineSpacingAdd == B.LineSpacingAdd;
}

}  // namespace

BOOLEAN CTextRunCache::Holds(const TEXT_RUN_KEY& Key) const {
  return mValid && mGeneration == GfxGlyphCache::Generation() && SameKey(mKey, Key);
}

GfxCoverageList* CTextRunCache::Begin() {
  Drop();
  return &mRuns;
}

VOID CTextRunCache::Keep(const TEXT_RUN_KEY& Key) {
  mKey = Key;
  mGeneration = GfxGlyphCache::Generation();
  mValid = TRUE;
  mKeeps++;
}

VOID CTextRunCache::Drop() {
  mRuns.Clear();
  mValid = FALSE;
}
