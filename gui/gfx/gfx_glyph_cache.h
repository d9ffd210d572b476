// GfxGlyphCache: the glyphs of one typeface at one text size, kept after
// their first use: glyph index, advance in 16.16 fixed point, FreeType's
// hinting deltas for the kerning step, the hinted outline, and the coverage
// masks the outline was filled into for drawing (one per fraction of a
// pixel the glyph's origin took, the latest kMaxMasksPerGlyph).
// Caches live in one session-wide list, are obtained for the length of one
// measuring or drawing call and can be purged by the session at any time
// between calls.
#pragma once

#include "gui/gfx/gfx_path.h"

class GfxTypeface;
struct GfxGlyphMask;

struct GfxGlyphMetrics {
  UINT32 GlyphIndex;  // 0: the face has no glyph for the code point
  INT32 Advance;      // horizontal advance, 16.16 pixels
  INT32 LsbDelta;     // change of the left side bearing by hinting, 26.6
  INT32 RsbDelta;     // change of the right side bearing by hinting, 26.6
};

class GfxGlyphCache {
 public:
  // Caches held at most; the least recently used one not in use goes first.
  static constexpr UINTN kMaxCaches = 24;
  // Glyphs one cache holds at most; a full cache starts over empty.
  static constexpr UINTN kMaxGlyphs = 4096;
  // Masks one glyph keeps; the one used least recently goes first.
  static constexpr UINTN kMaxMasksPerGlyph = 8;

  // The cache of Typeface at Size pixels, with one reference for the caller
  // (give it back with Release). Null for a null typeface, a size the face
  // refuses, or when memory runs out.
  static GfxGlyphCache* Acquire(const GfxTypeface* Typeface, float Size);
  VOID Release();

  // The metrics of CodePoint, loaded on first use. FALSE (and *Metrics
  // untouched) when FreeType cannot load the glyph or memory runs out.
  BOOLEAN GetMetrics(UINT32 CodePoint, GfxGlyphMetrics* Metrics);
  // Appends the outline of CodePoint with its origin at (X, Y), y growing
  // downwards, to Path. FALSE when the glyph cannot be had or the path
  // cannot grow; a glyph without contours (a space) appends nothing.
  BOOLEAN AppendOutline(UINT32 CodePoint, float X, float Y, GfxPath* Path);
  // The coverage mask of CodePoint's outline with its origin at
  // (FractionX / 256, FractionY / 256) of a device pixel, rendered on first
  // use and kept until the cache is emptied (Purge). Null when the glyph
  // cannot be had or memory runs out; a glyph without contours gives a
  // mask without coverage.
  const GfxGlyphMask* GetMask(UINT32 CodePoint, UINT8 FractionX, UINT8 FractionY);

  float Size() const { return mSize; }
  UINTN GlyphCount() const { return mCount; }

  // Frees every cache nobody holds and empties those in use.
  static VOID Purge();
  // Frees the caches of the typeface with this serial (its destructor).
  static VOID DropTypeface(UINT32 Serial);
  // Counts the purges and dropped typefaces: what is kept from the glyphs
  // elsewhere (a label's laid-out runs) is dropped with them when it
  // changes.
  static UINT32 Generation();
  static UINTN CacheCount();

  GfxGlyphCache(const GfxGlyphCache&) = delete;
  GfxGlyphCache& operator=(const GfxGlyphCache&) = delete;

 private:
  struct Entry;

  GfxGlyphCache() = default;
  ~GfxGlyphCache();
  Entry* Find(UINT32 CodePoint);
  Entry* Load(UINT32 CodePoint);
  Entry* FindOrLoad(UINT32 CodePoint);
  BOOLEAN Grow();
  VOID Clear();
  static VOID Unlink(GfxGlyphCache* Cache);
  static VOID EvictOne();

  const GfxTypeface* mTypeface = nullptr;
  UINT32 mSerial = 0;
  INT64 mSize26Dot6 = 0;
  float mSize = 0;
  UINT32 mUsers = 0;
  UINT64 mLastUse = 0;
  Entry* mTable = nullptr;
  UINTN mCapacity = 0;
  UINTN mCount = 0;
  GfxGlyphCache* mNext = nullptr;
};
