// Typefaces over FreeType faces opened from memory, their size selection and
// font metrics; the destructor drops the glyph caches of the face.
#include "gui/gfx/gfx_typeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/core/pool_memory.h"
#include "gui/gfx/gfx_font_library.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/gfx/gfx_math.h"

namespace {

// Opens a font file as a FreeType face over a private copy of its bytes, then sets that face to a
// size on demand and reads its metrics there. Measuring goes through the size selection, so it
// leaves the face at the measured size. The serial names the typeface in the glyph cache, and the
// destructor uses it to drop those glyphs before face and bytes are freed.
UINTN gLiveTypefaces = 0;
UINT32 gNextSerial = 1;

// The largest size in pixels a face is set to.
constexpr float kMaxTextSize = 4096.0f;

}  // namespace

GfxTypeface* GfxTypeface::CreateFromMemory(const VOID* Data, UINTN Size, UINT32 FaceIndex) {
  if (Data == nullptr || Size == 0 || Size > 0x7FFFFFFF) {
    return nullptr;
  }
  FT_Library Library = GfxGetFontLibrary();
  if (Library == nullptr) {
    return nullptr;
  }
  UINT8* Copy = new UINT8[Size];
  if (Copy == nullptr) {
    return nullptr;
  }
  MemCopy(Copy, Data, Size);
  FT_Face Face = nullptr;
  // FreeType goes on reading from Copy while the face is open, so the bytes are freed after
  // FT_Done_Face.
  if (FT_New_Memory_Face(Library, Copy, static_cast<FT_Long>(Size), static_cast<FT_Long>(FaceIndex), &Face) != 0) {
    delete[] Copy;
    return nullptr;
  }
  if (!FT_IS_SCALABLE(Face) || FT_Select_Charmap(Face, FT_ENCODING_UNICODE) != 0) {
    FT_Done_Face(Face);
    delete[] Copy;
    return nullptr;
  }
  GfxTypeface* Typeface = new GfxTypeface();
  if (Typeface == nullptr) {
    FT_Done_Face(Face);
    delete[] Copy;
    return nullptr;
  }
  Typeface->mFace = Face;
  Typeface->mData = Copy;
  Typeface->mSize = Size;
  Typeface->mSerial = gNextSerial++;
  gLiveTypefaces++;
  return Typeface;
}

GfxTypeface::~GfxTypeface() {
  GfxGlyphCache::DropTypeface(mSerial);
  if (mFace != nullptr) {
    FT_Done_Face(mFace);
  }
  delete[] mData;
  gLiveTypefaces--;
}

UINTN GfxTypeface::LiveCount() { return gLiveTypefaces; }

BOOLEAN GfxTypeface::SelectSize(float Size) const {
  if (!GfxIsFinite(Size) || Size < 1.0f / 64 || Size > kMaxTextSize) {
    return FALSE;
  }
  // Sizes are compared in 1/64 pixel units: 12.5 becomes 800, and sizes that round alike share one
  // selection.
  INT64 Size26Dot6 = static_cast<INT64>(GfxRound(Size * 64.0));
  if (Size26Dot6 == mSelected26Dot6) {
    return TRUE;
  }
  if (FT_Set_Char_Size(mFace, 0, static_cast<FT_F26Dot6>(Size26Dot6), 72, 72) != 0) {
    // No accepted size gives -1 (the smallest gives 1), so the next call sets the face again.
    mSelected26Dot6 = -1;
    return FALSE;
  }
  mSelected26Dot6 = Size26Dot6;
  return TRUE;
}

VOID GfxTypeface::GetMetrics(float Size, GfxFontMetrics* Metrics) const {
  if (Metrics == nullptr) {
    return;
  }
  *Metrics = GfxFontMetrics{0, 0, 0};
  if (!SelectSize(Size)) {
    return;
  }
  const FT_Size_Metrics& M = mFace->size->metrics;
  float Ascender = static_cast<float>(M.ascender) / 64.0f;
  float Descender = static_cast<float>(M.descender) / 64.0f;
  float Height = static_cast<float>(M.height) / 64.0f;
  Metrics->Ascent = -Ascender;
  Metrics->Descent = -Descender;
  // With ascender 12, descender -4 and height 18, Leading is 18 - 16 = 2; a height below 16 gives
  // 0.
  float Leading = Height - (Ascender - Descender);
  Metrics->Leading = Leading > 0 ? Leading : 0;
}
