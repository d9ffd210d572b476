// The fixed-point measuring walk and the two line-breaking rules.
#include "gui/runtime/text/text_measure.h"

#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/gfx/gfx_math.h"
#include "gui/gfx/gfx_text.h"

namespace {

// The running width of a text, one code point at a time, from the glyph
// cache that the walk holds for its lifetime.
class WidthWalk {
 public:
  WidthWalk(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint)
      : mCache(Acquire(Start, End, Paint)), mWalk(mCache, Start, End), mText(Start) {}
  ~WidthWalk() {
    if (mCache != nullptr) {
      mCache->Release();
    }
  }
  WidthWalk(const WidthWalk&) = delete;
  WidthWalk& operator=(const WidthWalk&) = delete;

  BOOLEAN Ready() const { return mCache != nullptr; }
  // Adds the next character; FALSE at the end.
  BOOLEAN Step() { return mWalk.Next(); }
  // Index (in units) of the character just added, its units and first unit.
  UINTN Index() const { return static_cast<UINTN>(mWalk.Start() - mText); }
  UINTN Units() const { return mWalk.Units(); }
  CHAR16 Unit() const { return *mWalk.Start(); }
  INT64 Width() const { return mWalk.Pen(); }

 private:
  static GfxGlyphCache* Acquire(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint) {
    if (Paint == nullptr || Start == nullptr || End == nullptr || Start >= End) {
      return nullptr;
    }
    return GfxGlyphCache::Acquire(Paint->Typeface(), Paint->TextSize());
  }

  GfxGlyphCache* mCache;
  GfxGlyphWalk mWalk;
  const CHAR16* mText;
};

INT64 FixedLimit(float Width) {
  if (!GfxIsFinite(Width) || Width <= 0) {
    return 0;
  }
  if (Width >= 1.0e9f) {
    return static_cast<INT64>(1) << 62;
  }
  return static_cast<INT64>(static_cast<double>(Width) * 65536.0);
}

BOOLEAN IsBlank(CHAR16 Unit) { return Unit >= 1 && Unit <= 32; }

}  // namespace

INT32 MeasureText(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint) {
  WidthWalk Walk(Start, End, Paint);
  if (!Walk.Ready()) {
    return 0;
  }
  while (Walk.Step()) {
  }
  INT64 Pixels = Walk.Width() / 65536;
  return Pixels > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<INT32>(Pixels);
}

UINTN BreakTextChars(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint, float Width) {
  if (Start == nullptr || End == nullptr || Start >= End) {
    return 0;
  }
  WidthWalk Walk(Start, End, Paint);
  UINTN Total = static_cast<UINTN>(End - Start);
  if (!Walk.Ready()) {
    return Total;
  }
  INT64 Limit = FixedLimit(Width);
  while (Walk.Step()) {
    if (Walk.Width() >= Limit) {
      return Walk.Index() + Walk.Units();
    }
  }
  return Total;
}

UINTN BreakTextWords(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint, float Width) {
  if (Start == nullptr || End == nullptr || Start >= End) {
    return 0;
  }
  UINTN Total = static_cast<UINTN>(End - Start);
  // The first line feed (or terminator) within the text; a line never goes
  // past it, so neither does the walk.
  UINTN LineFeed = 0;
  while (LineFeed < Total && Start[LineFeed] != 0x0A && Start[LineFeed] != 0) {
    LineFeed++;
  }
  UINTN Cap = LineFeed < Total ? LineFeed + 1 : Total;
  WidthWalk Walk(Start, Start + Cap, Paint);
  if (!Walk.Ready()) {
    return Cap;
  }
  INT64 Limit = FixedLimit(Width);
  UINTN WordStart = 0;
  BOOLEAN PrevBlank = TRUE;
  while (Walk.Step()) {
    UINTN Here = Walk.Index();
    UINTN Units = Walk.Units();
    BOOLEAN Blank = IsBlank(Walk.Unit());
    if (!Blank && PrevBlank) {
      WordStart = Here;
    }
    PrevBlank = Blank;
    if (Walk.Width() <= Limit) {
      continue;
    }
    UINTN Line;
    if (Blank) {
      Line = Here + Units;
      while (Line < Total && IsBlank(Start[Line])) {
        Line++;
      }
    } else if (WordStart > 0) {
      Line = WordStart;
    } else if (Here > 0) {
      Line = Here;
    } else {
      Line = Units;
    }
    return Line < Cap ? Line : Cap;
  }
  return Cap;
}
