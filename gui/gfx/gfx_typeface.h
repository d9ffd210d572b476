// GfxTypeface: one font face of the text drawing, a FreeType face opened from
// a font file in memory (a copy of ours), shared by reference like shaders
// and filters. Its font metrics at a text size follow the drawing library's
// sign convention: the ascent is negative (above the baseline).
#pragma once

#include "gui/gfx/gfx_ref_counted.h"

typedef struct FT_FaceRec_* FT_Face;

struct GfxFontMetrics {
  float Ascent;   // top of the tallest glyphs, negative: above the baseline
  float Descent;  // bottom of the lowest glyphs, positive: below the baseline
  float Leading;  // extra space the font asks for between two lines
};

class GfxTypeface : public GfxRefCounted<GfxTypeface> {
 public:
  // The face at FaceIndex of the font file in Data (Size bytes, copied).
  // Null for a null or empty buffer, a file FreeType does not read (or that
  // has no outline glyphs), or when memory runs out.
  static GfxTypeface* CreateFromMemory(const VOID* Data, UINTN Size, UINT32 FaceIndex = 0);

  // Typefaces created and not yet destroyed.
  static UINTN LiveCount();

  FT_Face Face() const { return mFace; }
  // Distinct for every typeface of the session (caches are keyed by it).
  UINT32 Serial() const { return mSerial; }
  UINTN DataSize() const { return mSize; }
  // Sets the face to Size pixels per em, unless it is already at that size.
  // FALSE for a size that is not finite or not in 1/64..4096.
  BOOLEAN SelectSize(float Size) const;
  // The metrics at Size pixels; all 0 for a size SelectSize refuses.
  VOID GetMetrics(float Size, GfxFontMetrics* Metrics) const;

 private:
  friend class GfxRefCounted<GfxTypeface>;
  GfxTypeface() = default;
  ~GfxTypeface();

  FT_Face mFace = nullptr;
  UINT8* mData = nullptr;
  UINTN mSize = 0;
  UINT32 mSerial = 0;
  mutable INT64 mSelected26Dot6 = -1;
};
