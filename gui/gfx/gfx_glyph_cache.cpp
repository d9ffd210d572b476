// The glyph caches: an open-addressed table of code points per typeface and
// size, filled from FreeType (hinted, light target) with the glyph's
// metrics and its outline turned into move, line, quadratic and cubic
// segments; the session-wide list with its eviction and purge.
#include "gui/gfx/gfx_glyph_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "engine/core/pool_memory.h"
#include "gui/gfx/gfx_glyph_mask.h"
#include "gui/gfx/gfx_math.h"
#include "gui/gfx/gfx_typeface.h"

// Loads glyphs from FreeType once per typeface and size and keeps their metrics, outlines and
// rendered masks. Acquire finds or makes a cache in a global list and counts a user. GetMetrics,
// GetMask and AppendOutline go through FindOrLoad, which probes the hash table and loads on a
// miss. A used entry owns its two outline arrays and its mask list. An entry pointer holds only
// until the next load, which may move or clear the table.
struct GfxGlyphCache::Entry {
  UINT32 Key;  // code point + 1; 0 marks a free slot
  GfxGlyphMetrics Metrics;
  UINT8* Verbs;  // GfxPathVerb values
  GfxPoint* Points;
  UINT32 VerbCount;
  UINT32 PointCount;
  GfxGlyphMask* Masks;  // most recently used first
};

namespace {

GfxGlyphCache* gCaches = nullptr;
// Rises in Purge and DropTypeface; evictions and the restart in Load leave it alone.
UINT32 gGeneration = 0;
// Counts calls of Acquire that succeed; the cache with the lowest mLastUse is the one unused for
// longest.
UINT64 gUseClock = 0;

constexpr UINT32 kMaxCodePoint = 0x10FFFF;
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT;

// Capacity must be a power of two for the mask to work. The product wraps at 32 bits: key 66 at
// capacity 128 lands in slot 34.
UINTN Slot(UINT32 Key, UINTN Capacity) { return (Key * 2654435761u) & (Capacity - 1); }

// The outline of a loaded glyph as path verbs and points (y down), into
// arrays of Capacity entries each; a write beyond them marks Overflow.
struct OutlineSink {
  UINT8* Verbs;
  GfxPoint* Points;
  UINT32 Capacity;
  UINT32 VerbCount;
  UINT32 PointCount;
  BOOLEAN Open;
  BOOLEAN Overflow;

  int Verb(GfxPathVerb V) {
    if (VerbCount >= Capacity) {
      Overflow = TRUE;
      // A non-zero return makes FT_Outline_Decompose stop and fail.
      return 1;
    }
    Verbs[VerbCount++] = static_cast<UINT8>(V);
    return 0;
  }
  int Point(const FT_Vector* P) {
    if (PointCount >= Capacity) {
      Overflow = TRUE;
      return 1;
    }
    // FreeType gives 1/64 pixels with y up, so y 96 becomes -1.5.
    Points[PointCount++] = GfxPoint{static_cast<float>(P->x) / 64.0f, -static_cast<float>(P->y) / 64.0f};
    return 0;
  }
};

int SinkMove(const FT_Vector* To, void* User) {
  OutlineSink* S = static_cast<OutlineSink*>(User);
  // FreeType has no callback for the end of a contour, so the next move closes the one before it;
  // CopyOutline closes the last.
  if (S->Open && S->Verb(GfxPathVerb::Close) != 0) {
    return 1;
  }
  S->Open = TRUE;
  return S->Verb(GfxPathVerb::Move) | S->Point(To);
}

int SinkLine(const FT_Vector* To, void* User) {
  OutlineSink* S = static_cast<OutlineSink*>(User);
  return S->Verb(GfxPathVerb::Line) | S->Point(To);
}

int SinkConic(const FT_Vector* Control, const FT_Vector* To, void* User) {
  OutlineSink* S = static_cast<OutlineSink*>(User);
  return S->Verb(GfxPathVerb::Quad) | S->Point(Control) | S->Point(To);
}

int SinkCubic(const FT_Vector* Control1, const FT_Vector* Control2, const FT_Vector* To, void* User) {
  OutlineSink* S = static_cast<OutlineSink*>(User);
  return S->Verb(GfxPathVerb::Cubic) | S->Point(Control1) | S->Point(Control2) | S->Point(To);
}

// The two zeros are shift and delta: points arrive unscaled in 26.6.
const FT_Outline_Funcs kSinkFuncs = {SinkMove, SinkLine, SinkConic, SinkCubic, 0, 0};

// Copies the outline of the glyph slot into new verb and point arrays. An
// outline point gives at most two path points and one verb (a conic
// control brings the implied on-curve point after it), and each contour
// adds a move, a close and the segment back to its start; the sink refuses
// anything beyond that bound.
BOOLEAN CopyOutline(FT_Outline* Outline, UINT8** Verbs, GfxPoint** Points, UINT32* VerbCount, UINT32* PointCount) {
  *Verbs = nullptr;
  *Points = nullptr;
  *VerbCount = 0;
  *PointCount = 0;
  // A glyph without an outline, such as a space, succeeds with null arrays and zero counts.
  if (Outline->n_points <= 0 || Outline->n_contours <= 0) {
    return TRUE;
  }
  // Four points in one contour give 8 + 3 + 2 = 13 entries for each array.
  UINT32 Bound = 2 * static_cast<UINT32>(Outline->n_points) + 3 * static_cast<UINT32>(Outline->n_contours) + 2;
  OutlineSink Sink = {new UINT8[Bound], new GfxPoint[Bound], Bound, 0, 0, FALSE, FALSE};
  // The order counts: allocations are checked before the sink writes to them, and the final Close
  // goes in before VerbCount is read.
  BOOLEAN Ok = Sink.Verbs != nullptr && Sink.Points != nullptr &&
               FT_Outline_Decompose(Outline, &kSinkFuncs, &Sink) == 0 && !Sink.Overflow &&
               (!Sink.Open || Sink.Verb(GfxPathVerb::Close) == 0);
  if (!Ok) {
    delete[] Sink.Verbs;
    delete[] Sink.Points;
    return FALSE;
  }
  *Verbs = Sink.Verbs;
  *Points = Sink.Points;
  *VerbCount = Sink.VerbCount;
  *PointCount = Sink.PointCount;
  return TRUE;
}

}  // namespace

GfxGlyphCache* GfxGlyphCache::Acquire(const GfxTypeface* Typeface, float Size) {
  if (Typeface == nullptr || !Typeface->SelectSize(Size)) {
    return nullptr;
  }
  // Sizes are matched in 1/64 pixel steps: 12.0 and 12.004 both become 768 and share a cache.
  INT64 Size26Dot6 = static_cast<INT64>(GfxRound(Size * 64.0));
  for (GfxGlyphCache* C = gCaches; C != nullptr; C = C->mNext) {
    if (C->mSerial == Typeface->Serial() && C->mSize26Dot6 == Size26Dot6) {
      C->mUsers++;
      C->mLastUse = ++gUseClock;
      return C;
    }
  }
  if (CacheCount() >= kMaxCaches) {
    // Frees nothing when every cache has users; the list then grows past kMaxCaches.
    EvictOne();
  }
  GfxGlyphCache* Cache = new GfxGlyphCache();
  if (Cache == nullptr) {
    return nullptr;
  }
  Cache->mTypeface = Typeface;
  Cache->mSerial = Typeface->Serial();
  Cache->mSize26Dot6 = Size26Dot6;
  Cache->mSize = static_cast<float>(Size26Dot6) / 64.0f;
  Cache->mUsers = 1;
  Cache->mLastUse = ++gUseClock;
  Cache->mNext = gCaches;
  gCaches = Cache;
  return Cache;
}

// The cache stays listed with no users, ready for the next Acquire, until EvictOne, Purge or
// DropTypeface removes it.
VOID GfxGlyphCache::Release() {
  if (mUsers > 0) {
    mUsers--;
  }
}

// Doesn't touch the global list, so the cache must be unlinked before it is deleted.
GfxGlyphCache::~GfxGlyphCache() {
  Clear();
  delete[] mTable;
}

// Frees what the entries own but keeps the table and its capacity for reuse.
VOID GfxGlyphCache::Clear() {
  for (UINTN I = 0; I < mCapacity; I++) {
    if (mTable[I].Key != 0) {
      delete[] mTable[I].Verbs;
      delete[] mTable[I].Points;
      GfxGlyphMaskFreeList(mTable[I].Masks);
      mTable[I] = Entry{};
    }
  }
  mCount = 0;
}

GfxGlyphCache::Entry* GfxGlyphCache::Find(UINT32 CodePoint) {
  if (mCapacity == 0) {
    return nullptr;
  }
  UINT32 Key = CodePoint + 1;
  // A free slot proves the key is absent, because entries are never removed one by one, which
  // would leave gaps in a probe run.
  for (UINTN I = Slot(Key, mCapacity);; I = (I + 1) & (mCapacity - 1)) {
    if (mTable[I].Key == Key) {
      return &mTable[I];
    }
    if (mTable[I].Key == 0) {
      return nullptr;
    }
  }
}

// Starts at 128 slots; the 65th glyph makes Load double that to 256.
BOOLEAN GfxGlyphCache::Grow() {
  UINTN Capacity = mCapacity == 0 ? 128 : mCapacity * 2;
  Entry* Table = new Entry[Capacity];
  if (Table == nullptr) {
    return FALSE;
  }
  for (UINTN I = 0; I < Capacity; I++) {
    Table[I] = Entry{};
  }
  for (UINTN I = 0; I < mCapacity; I++) {
    if (mTable[I].Key == 0) {
      continue;
    }
    // A slot depends on the capacity, so each entry is placed anew. The copy takes its arrays and
    // masks along, and deleting the old table frees none of them.
    UINTN J = Slot(mTable[I].Key, Capacity);
    while (Table[J].Key != 0) {
      J = (J + 1) & (Capacity - 1);
    }
    Table[J] = mTable[I];
  }
  delete[] mTable;
  mTable = Table;
  mCapacity = Capacity;
  return TRUE;
}

GfxGlyphCache::Entry* GfxGlyphCache::Load(UINT32 CodePoint) {
  if (mCount >= kMaxGlyphs) {
    // A full cache starts over, which ends the life of all masks it handed out.
    Clear();
  }
  // Kept at most half full, so probes stay short and always end.
  if ((mCount + 1) * 2 > mCapacity && !Grow()) {
    return nullptr;
  }
  // Caches of other sizes may share this typeface, so its size is set again before each load.
  if (!mTypeface->SelectSize(mSize)) {
    return nullptr;
  }
  FT_Face Face = mTypeface->Face();
  // Gives 0 for a character the font lacks; the font's missing-glyph shape is then cached under
  // this code point.
  UINT32 Index = FT_Get_Char_Index(Face, CodePoint);
  if (FT_Load_Glyph(Face, Index, kLoadFlags) != 0 || Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return nullptr;
  }
  Entry Fresh = {};
  Fresh.Key = CodePoint + 1;
  Fresh.Metrics.GlyphIndex = Index;
  // 26.6 to 16.16.
  Fresh.Metrics.Advance = static_cast<INT32>(Face->glyph->advance.x * 1024);
  Fresh.Metrics.LsbDelta = static_cast<INT32>(Face->glyph->lsb_delta);
  Fresh.Metrics.RsbDelta = static_cast<INT32>(Face->glyph->rsb_delta);
  if (!CopyOutline(&Face->glyph->outline, &Fresh.Verbs, &Fresh.Points, &Fresh.VerbCount, &Fresh.PointCount)) {
    return nullptr;
  }
  // Taken after Grow, which may have changed the capacity.
  UINTN I = Slot(Fresh.Key, mCapacity);
  while (mTable[I].Key != 0) {
    I = (I + 1) & (mCapacity - 1);
  }
  mTable[I] = Fresh;
  mCount++;
  return &mTable[I];
}

GfxGlyphCache::Entry* GfxGlyphCache::FindOrLoad(UINT32 CodePoint) {
  // Also keeps CodePoint + 1 from wrapping to 0, the mark of a free slot.
  if (CodePoint > kMaxCodePoint) {
    return nullptr;
  }
  Entry* E = Find(CodePoint);
  return E != nullptr ? E : Load(CodePoint);
}

BOOLEAN GfxGlyphCache::GetMetrics(UINT32 CodePoint, GfxGlyphMetrics* Metrics) {
  Entry* E = Metrics != nullptr ? FindOrLoad(CodePoint) : nullptr;
  if (E == nullptr) {
    return FALSE;
  }
  *Metrics = E->Metrics;
  return TRUE;
}

// Masks are kept per subpixel fraction. The cache still owns the one returned, and later calls for
// the same glyph may free it.
const GfxGlyphMask* GfxGlyphCache::GetMask(UINT32 CodePoint, UINT8 FractionX, UINT8 FractionY) {
  Entry* E = FindOrLoad(CodePoint);
  if (E == nullptr) {
    return nullptr;
  }
  GfxGlyphMask** Link = &E->Masks;
  UINTN Kept = 0;
  for (; *Link != nullptr; Link = &(*Link)->Next, Kept++) {
    GfxGlyphMask* Mask = *Link;
    if (Mask->FractionX == FractionX && Mask->FractionY == FractionY) {
      *Link = Mask->Next;
      // The mask was unlinked just before, so this also works when it already was the first.
      Mask->Next = E->Masks;
      E->Masks = Mask;
      return Mask;
    }
    // This is the last mask the limit allows and it doesn't match, so it is dropped as least
    // recently used to make room for the new one. Should rendering fail, the shorter list is still
    // valid.
    if (Kept + 1 == kMaxMasksPerGlyph) {
      GfxGlyphMaskFreeList(Mask);
      *Link = nullptr;
      break;
    }
  }
  GfxGlyphMask* Fresh = GfxGlyphMaskRender(E->Verbs, E->VerbCount, E->Points, E->PointCount, FractionX, FractionY);
  if (Fresh == nullptr) {
    return nullptr;
  }
  Fresh->Next = E->Masks;
  E->Masks = Fresh;
  return Fresh;
}

BOOLEAN GfxGlyphCache::AppendOutline(UINT32 CodePoint, float X, float Y, GfxPath* Path) {
  Entry* E = Path != nullptr ? FindOrLoad(CodePoint) : nullptr;
  return E != nullptr && GfxAppendGlyphOutline(E->Verbs, E->VerbCount, E->Points, E->PointCount, X, Y, Path);
}

VOID GfxGlyphCache::Unlink(GfxGlyphCache* Cache) {
  for (GfxGlyphCache** Link = &gCaches; *Link != nullptr; Link = &(*Link)->mNext) {
    if (*Link == Cache) {
      *Link = Cache->mNext;
      return;
    }
  }
}

VOID GfxGlyphCache::EvictOne() {
  GfxGlyphCache* Oldest = nullptr;
  for (GfxGlyphCache* C = gCaches; C != nullptr; C = C->mNext) {
    // Caches with users are passed over, since their holders still have the pointer.
    if (C->mUsers == 0 && (Oldest == nullptr || C->mLastUse < Oldest->mLastUse)) {
      Oldest = C;
    }
  }
  if (Oldest != nullptr) {
    Unlink(Oldest);
    delete Oldest;
  }
}

UINT32 GfxGlyphCache::Generation() { return gGeneration; }

VOID GfxGlyphCache::Purge() {
  gGeneration++;
  GfxGlyphCache** Link = &gCaches;
  while (*Link != nullptr) {
    GfxGlyphCache* C = *Link;
    if (C->mUsers == 0) {
      *Link = C->mNext;
      delete C;
    } else {
      // A cache in use must outlive the purge, so it is only emptied and fills again on demand.
      C->Clear();
      Link = &C->mNext;
    }
  }
}

// One typeface can have a cache for each size, so the whole list is searched.
VOID GfxGlyphCache::DropTypeface(UINT32 Serial) {
  gGeneration++;
  GfxGlyphCache** Link = &gCaches;
  while (*Link != nullptr) {
    GfxGlyphCache* C = *Link;
    if (C->mSerial == Serial) {
      *Link = C->mNext;
      delete C;
    } else {
      // Link moves on only when the cache stays; after a removal it already points at the next
      // one.
      Link = &C->mNext;
    }
  }
}

UINTN GfxGlyphCache::CacheCount() {
  UINTN Count = 0;
  for (GfxGlyphCache* C = gCaches; C != nullptr; C = C->mNext) {
    Count++;
  }
  return Count;
}
