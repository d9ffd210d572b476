// CTextRunCache: a label's text as laid out and recorded for drawing (its
// runs' coverage masks, places and colours), kept while everything it was
// made from stays the same: the text, the typeface, the size, the colour,
// the box and the layout settings, and the glyph caches (a purge or a
// dropped typeface makes it stale).
#pragma once

#include "gui/gfx/gfx_coverage_list.h"

// What a recording was made from (every field counts).
struct TEXT_RUN_KEY {
  UINT32 TextVersion;     // changes with every new text
  UINT32 TypefaceSerial;  // 0: no typeface
  float TextSize;
  UINT32 Colour;
  UINT8 Align;  // the paint's text alignment
  UINT8 WrapMode;
  INT32 Width;  // the view's size
  INT32 Height;
  INT32 PaddingX;
  INT32 PaddingY;
  INT32 OffsetX;
  INT32 InsetRight;
  INT32 VAlign;
  INT32 HAlign;
  float LineSpacingMul;
  float LineSpacingAdd;
};

class CTextRunCache {
 public:
  // Whether the runs recorded last were made from Key (and the glyph caches
  // have not been purged since).
  BOOLEAN Holds(const TEXT_RUN_KEY& Key) const;
  // Drops the runs and gives the empty list to record into; Keep then says
  // what they were made from.
  GfxCoverageList* Begin();
  VOID Keep(const TEXT_RUN_KEY& Key);
  // Forgets the runs (Holds answers FALSE until the next Keep).
  VOID Drop();
  const GfxCoverageList& Runs() const { return mRuns; }
  // Recordings kept so far (for tests and measurements).
  UINT32 KeepCount() const { return mKeeps; }

 private:
  GfxCoverageList mRuns;
  TEXT_RUN_KEY mKey = {};
  UINT32 mGeneration = 0;
  BOOLEAN mValid = FALSE;
  UINT32 mKeeps = 0;
};
