// Coverage lists: keeping the masks, and drawing them moved and cut.
#include "gui/gfx/gfx_coverage_list.h"

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"

// Keeps coverage masks in a growing array that owns them, and replays them on a canvas in the
// order they were added. Draw changes nothing in the list, so it can run again with other offsets.
BOOLEAN GfxCoverageList::Add(GfxBitmap* Mask, INT32 Left, INT32 Top, GfxColor Color) {
  if (Mask == nullptr) {
    return FALSE;
  }
  if (mCount == mCapacity) {
    // Kept as long as the label that records it, like a view's surface: from
    // the same allocator.
    UINTN Capacity = mCapacity == 0 ? 2 : mCapacity * 2;
    Entry* Bigger = new Entry[Capacity];
    if (Bigger == nullptr) {
      // Add owns the mask already, so it is freed here; the entries kept so far stay valid.
      delete Mask;
      return FALSE;
    }
    for (UINTN I = 0; I < mCount; I++) {
      Bigger[I] = mEntries[I];
    }
    // Entries hold plain pointers, so this frees the array but not the masks, which now belong to
    // Bigger.
    delete[] mEntries;
    mEntries = Bigger;
    mCapacity = Capacity;
  }
  mEntries[mCount++] = Entry{Mask, Left, Top, Color};
  return TRUE;
}

VOID GfxCoverageList::Clear() {
  for (UINTN I = 0; I < mCount; I++) {
    delete mEntries[I].Mask;
  }
  delete[] mEntries;
  // Back to the empty state, so Add can start over and a second Clear does nothing.
  mEntries = nullptr;
  mCount = 0;
  mCapacity = 0;
}

// Index must be below Count(); it isn't checked.
GfxIRect GfxCoverageList::Area(UINTN Index) const {
  const Entry& E = mEntries[Index];
  return GfxIRect::MakeXywh(E.Left, E.Top, E.Mask->Width(), E.Mask->Height());
}

BOOLEAN GfxCoverageList::AnyOverlap() const {
  for (UINTN I = 0; I < mCount; I++) {
    for (UINTN J = I + 1; J < mCount; J++) {
      // Intersect overwrites the rectangle it is called on, so each pair needs a fresh copy.
      GfxIRect Common = Area(I);
      if (Common.Intersect(Area(J))) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

EFI_STATUS GfxCoverageList::Draw(GfxCanvas* Canvas, INT32 Dx, INT32 Dy, const GfxIRect& Within) const {
  if (Canvas == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN I = 0; I < mCount; I++) {
    const Entry& E = mEntries[I];
    // Places beyond 32 bits are beyond every canvas.
    INT64 Left = static_cast<INT64>(E.Left) + Dx;
    INT64 Top = static_cast<INT64>(E.Top) + Dy;
    if (Left < -kGfxMaxBitmapSide || Left > kGfxMaxBitmapSide || Top < -kGfxMaxBitmapSide ||
        Top > kGfxMaxBitmapSide) {
      continue;
    }
    EFI_STATUS Status =
        Canvas->DrawCoverage(*E.Mask, static_cast<INT32>(Left), static_cast<INT32>(Top), E.Color, &Within);
    if (EFI_ERROR(Status) && !EFI_ERROR(Result)) {
      Result = Status;
    }
  }
  return Result;
}
