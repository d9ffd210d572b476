// The two text screen buffers, the dirty range, clear, save and restore:
// see text_screen_buffer.h.
#include "engine/post/text_screen_buffer.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/post/text_screen_flush.h"

// Holds two memory images of the text screen, one that is drawn into and one of what the flush
// last sent, plus the range of rows the next flush has to compare. Cell positions are worked out
// from a width and height clamped to the fixed 3100 cells, so a change of geometry needs no new
// allocation. Saving hands the caller a tagged copy of the pending image; restoring checks the
// tag, puts the copy back, flushes it and frees it.
UINTN gTextRows = 31;
UINTN gTextColumns = 100;
TEXT_SCREEN_BUFFER* gPendingScreen = nullptr;
TEXT_SCREEN_BUFFER* gShownScreen = nullptr;
UINTN gDirtyFirstRow = TEXT_SCREEN_NO_DIRTY_ROW;
UINTN gDirtyLastRow = TEXT_SCREEN_NO_DIRTY_ROW;

VOID SetTextGeometry(UINTN Rows, UINTN Columns) {
  gTextRows = Rows;
  gTextColumns = Columns;
  gPostManager.TextRows = Rows;
  gPostManager.TextColumns = Columns;
}

UINTN TextScreenColumns() {
  if (gTextColumns == 0 || gTextRows == 0) return 0;
  return gTextColumns < TEXT_SCREEN_MAX_CELLS ? gTextColumns : TEXT_SCREEN_MAX_CELLS;
}

UINTN TextScreenRows() {
  UINTN columns = TextScreenColumns();
  if (columns == 0) return 0;
  // Only whole rows count: 132 columns give 23 rows, and the last 64 cells stay unused.
  UINTN fit = TEXT_SCREEN_MAX_CELLS / columns;
  return gTextRows < fit ? gTextRows : fit;
}

UINTN TextCellIndex(UINTN Column, UINTN Row) {
  UINTN columns = TextScreenColumns();
  // The value returned is one past the last cell, so callers must test it before indexing. At 100
  // columns (5, 2) gives 205.
  if (Column >= columns || Row >= TextScreenRows()) return TEXT_SCREEN_MAX_CELLS;
  return Row * columns + Column;
}

VOID MarkTextRowsDirty(UINTN First, UINTN Last) {
  if (First > Last) {
    UINTN swap = First;
    First = Last;
    Last = swap;
  }
  if (gDirtyFirstRow == TEXT_SCREEN_NO_DIRTY_ROW || First < gDirtyFirstRow) gDirtyFirstRow = First;
  // The no-row mark 0xFFFF is larger than a real row, so it needs its own test: 5 > 0xFFFF is
  // false and the row would be lost.
  if (gDirtyLastRow == TEXT_SCREEN_NO_DIRTY_ROW || Last > gDirtyLastRow) gDirtyLastRow = Last;
}

EFI_STATUS AllocateTextScreenBuffers() {
  if (gPendingScreen == nullptr) {
    gPendingScreen = (TEXT_SCREEN_BUFFER*)PoolAllocZeroed(sizeof(TEXT_SCREEN_BUFFER));
    // A new pending screen is a cleared one: blanks in attribute 7.
    if (gPendingScreen != nullptr) ClearPendingScreen(0);
  }
  if (gShownScreen == nullptr) gShownScreen = (TEXT_SCREEN_BUFFER*)PoolAllocZeroed(sizeof(TEXT_SCREEN_BUFFER));
  return gPendingScreen != nullptr && gShownScreen != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS AllocateScreenBuffers(UINTN Attribute) {
  FreePoolAndClear(&gShownScreen);
  FreePoolAndClear(&gPendingScreen);
  // Zeroed cells (NUL, attribute 0) differ from cleared ones (blank, attribute 7), so the first
  // flush of a row finds it changed.
  gShownScreen = (TEXT_SCREEN_BUFFER*)PoolAllocZeroed(sizeof(TEXT_SCREEN_BUFFER));
  // Needs no zeroing, since ClearPendingScreen fills the tag and both arrays, which are the whole
  // structure.
  gPendingScreen = (TEXT_SCREEN_BUFFER*)PoolAlloc(sizeof(TEXT_SCREEN_BUFFER));
  if (gShownScreen == nullptr || gPendingScreen == nullptr) return EFI_OUT_OF_RESOURCES;
  ClearPendingScreen(Attribute);
  return EFI_SUCCESS;
}

VOID ClearPendingScreen(UINTN Attribute) {
  if (gPendingScreen == nullptr) return;
  gPendingScreen->Tag = TEXT_SCREEN_TAG_ACTIVE;
  for (UINTN i = 0; i < TEXT_SCREEN_MAX_CELLS; ++i) {
    gPendingScreen->Attributes[i] = TEXT_SCREEN_DEFAULT_ATTRIBUTE;
    gPendingScreen->Characters[i] = u' ';
  }
}

VOID ClearScreen(UINTN Attribute) {
  ClearPendingScreen(Attribute);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST != nullptr ? gST->ConOut : nullptr;
  if (out != nullptr) {
    out->EnableCursor(out, FALSE);
    out->SetAttribute(out, TEXT_SCREEN_DEFAULT_ATTRIBUTE);
    out->ClearScreen(out);
  }
  // With 0 rows, gTextRows - 1 would wrap to the largest UINTN.
  if (gTextRows != 0) MarkTextRowsDirty(0, gTextRows - 1);
}

TEXT_SCREEN_BUFFER* SaveScreenBuffer() {
  if (gPendingScreen == nullptr) return nullptr;
  TEXT_SCREEN_BUFFER* copy = (TEXT_SCREEN_BUFFER*)PoolAlloc(sizeof(TEXT_SCREEN_BUFFER));
  if (copy == nullptr) return nullptr;
  MemCopy(copy, gPendingScreen, sizeof(TEXT_SCREEN_BUFFER));
  // The tag is what RestoreScreenBuffer accepts the copy by. The caller owns the copy until then.
  copy->Tag = TEXT_SCREEN_TAG_SAVED;
  return copy;
}

VOID RestoreScreenBuffer(TEXT_SCREEN_BUFFER* Copy) {
  if (Copy == nullptr || Copy->Tag != TEXT_SCREEN_TAG_SAVED) return;
  if (gPendingScreen == nullptr || gShownScreen == nullptr) {
    // The copy is used up on this path too, so the caller must not touch it after the call.
    PoolFree(Copy);
    return;
  }
  // Makes the drawn cells differ from the shown ones, so the flush sends the rows again even where
  // their text is the same as before.
  MemZero(gShownScreen, sizeof(TEXT_SCREEN_BUFFER));
  MemCopy(gPendingScreen, Copy, sizeof(TEXT_SCREEN_BUFFER));
  // MemCopy brought the saved tag along with the cells.
  gPendingScreen->Tag = TEXT_SCREEN_TAG_ACTIVE;
  if (gTextRows != 0) MarkTextRowsDirty(0, gTextRows - 1);
  FlushScreenBuffer();
  PoolFree(Copy);
}

VOID PutScreenCell(CHAR16 Character, UINTN CellIndex) {
  // The limit is the usable screen and not the array: 25 rows of 80 columns end at index 2000. The
  // row is not marked dirty here; that is left to the caller.
  if (gPendingScreen == nullptr || CellIndex >= TextScreenRows() * TextScreenColumns()) return;
  gPendingScreen->Characters[CellIndex] = Character;
  gPendingScreen->Attributes[CellIndex] = 0x0F;
}
