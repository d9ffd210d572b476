// The flush of the pending text screen: see text_screen_flush.h.
#include "engine/post/text_screen_flush.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Sends the pending text image to the console with few calls by comparing it with the image of
// what was sent before. FlushScreenBuffer orders and clips the dirty range and passes each row to
// FlushRow, which cuts it into runs of one attribute; TrimRun drops long unchanged ends and
// OutputRun writes the rest, tracking cursor and attribute in one FLUSH_STATE. If the line buffer
// cannot be allocated, WriteRowsDirect sends the rows glyph by glyph. Either way the rows are then
// copied into the shown image, on which the next comparison depends.
constexpr UINTN kTrimThreshold = 10;
// One above the largest 8-bit attribute, so the first comparison always differs and the attribute
// gets set.
constexpr UINTN kNoAttribute = 0x100;

struct FLUSH_STATE {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out;
  CHAR16* Line;
  UINTN LastAttribute;     // kNoAttribute until one is set
  UINTN ExpectedColumn;    // where the console's cursor is
  UINTN ExpectedRow;
};

// Cells the glyph at Cell takes within the row end End.
UINTN GlyphCells(UINTN Cell, UINTN End) {
  // A wide glyph in the last cell before End counts as one cell, so a walk by glyphs cannot step
  // past End.
  return IsWideGlyph(gPendingScreen->Characters[Cell]) && Cell + 1 < End ? 2 : 1;
}

BOOLEAN CellsEqual(UINTN Cell, UINTN Count) {
  for (UINTN i = Cell; i < Cell + Count; ++i)
    if (gPendingScreen->Characters[i] != gShownScreen->Characters[i] ||
        gPendingScreen->Attributes[i] != gShownScreen->Attributes[i])
      return FALSE;
  return TRUE;
}

BOOLEAN AttributesEqual(UINTN Cell, UINTN Count) {
  for (UINTN i = Cell; i < Cell + Count; ++i)
    if (gPendingScreen->Attributes[i] != gShownScreen->Attributes[i]) return FALSE;
  return TRUE;
}

// Trims the run [*Start, *End) of a row that starts at cell RowCell against
// the shown buffer; FALSE when nothing of it changed.
BOOLEAN TrimRun(UINTN RowCell, UINTN RowEnd, UINTN* Start, UINTN* End) {
  // Runs of 10 cells or fewer go out whole, and so does a run in which an attribute changed, even
  // if its characters did not.
  if (*End - *Start <= kTrimThreshold || !AttributesEqual(RowCell + *Start, *End - *Start)) return TRUE;
  if (CellsEqual(RowCell + *Start, *End - *Start)) return FALSE;
  // Glyph starts of the run, walked once: the first and the last changed.
  UINTN firstChanged = *End, lastChangedEnd = *Start;
  for (UINTN c = *Start; c < *End;) {
    // Steps by whole glyphs, so that trimming cannot cut a wide one in half.
    UINTN cells = GlyphCells(RowCell + c, RowCell + RowEnd);
    if (!CellsEqual(RowCell + c, cells)) {
      if (firstChanged == *End) firstChanged = c;
      lastChangedEnd = c + cells;
    }
    c += cells;
  }
  // For a single change at column 40 of a run from 0 to 100, the 40 cells before it and the 59
  // after it both exceed 10, which leaves [40, 41). A change at column 5 keeps the start at 0.
  if (firstChanged - *Start > kTrimThreshold) *Start = firstChanged;
  if (*End - lastChangedEnd > kTrimThreshold) *End = lastChangedEnd;
  return TRUE;
}

// Builds one string for the run. The attribute of the first cell serves for all of it, because
// FlushRow ends a run at the first glyph with another attribute.
VOID OutputRun(FLUSH_STATE* State, UINTN Row, UINTN RowCell, UINTN RowEnd, UINTN Start, UINTN End) {
  UINTN length = 0;
  for (UINTN c = Start; c < End;) {
    UINTN cell = RowCell + c;
    CHAR16 ch = gPendingScreen->Characters[cell];
    UINTN cells = GlyphCells(cell, RowCell + RowEnd);
    // A wide glyph with no room for its second cell, or a NUL, goes as a blank.
    if (ch == 0 || (cells == 1 && IsWideGlyph(ch))) ch = u' ';
    State->Line[length++] = ch;
    c += cells;
  }
  State->Line[length] = 0;
  UINT8 attribute = gPendingScreen->Attributes[RowCell + Start];
  if (attribute != State->LastAttribute) {
    State->Out->SetAttribute(State->Out, attribute);
    State->LastAttribute = attribute;
  }
  // Runs that follow each other need no move, as the console's cursor is already there; after a
  // skipped or trimmed run it is not.
  if (Start != State->ExpectedColumn || Row != State->ExpectedRow || (Start == 0 && Row == 0))
    State->Out->SetCursorPosition(State->Out, Start, Row);
  State->Out->OutputString(State->Out, State->Line);
  State->ExpectedColumn = End;
  State->ExpectedRow = Row;
  // A console wraps after its last column: at 100 columns a run ending at 100 in row 4 leaves the
  // cursor at column 0 of row 5.
  if (End >= TextScreenColumns()) {
    State->ExpectedColumn = 0;
    State->ExpectedRow = Row + 1;
  }
}

VOID FlushRow(FLUSH_STATE* State, UINTN Row) {
  UINTN columns = TextScreenColumns();
  UINTN rowCell = Row * columns;
  if (CellsEqual(rowCell, columns)) return;
  State->Out->EnableCursor(State->Out, FALSE);
  // Gives the cursor a known place, from which the expected position is then tracked.
  State->Out->SetCursorPosition(State->Out, 0, Row);
  State->ExpectedColumn = 0;
  State->ExpectedRow = Row;
  // On a 31 x 100 screen row 30 stops at column 99 and the other rows at 100.
  UINTN end = Row + 1 == TextScreenRows() ? columns - 1 : columns;
  for (UINTN c = 0; c < end;) {
    UINT8 attribute = gPendingScreen->Attributes[rowCell + c];
    UINTN runEnd = c;
    while (runEnd < end && gPendingScreen->Attributes[rowCell + runEnd] == attribute)
      runEnd += GlyphCells(rowCell + runEnd, rowCell + end);
    if (runEnd > end) runEnd = end;
    UINTN start = c, stop = runEnd;
    if (TrimRun(rowCell, end, &start, &stop)) OutputRun(State, Row, rowCell, end, start, stop);
    // Goes on from the untrimmed end, since the cells cut off by TrimRun are already on the
    // console.
    c = runEnd;
  }
}

}  // namespace

// Needs no memory of its own, which lets it serve when an allocation failed. The cursor is set
// once and later rows are reached by the console's wrap, so each row above the last must be
// written to its full width. The caller makes sure that ConOut and the pending buffer exist.
VOID WriteRowsDirect(UINTN First, UINTN Last) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  UINTN columns = TextScreenColumns();
  UINTN rows = TextScreenRows();
  out->SetCursorPosition(out, 0, First);
  UINTN lastAttribute = kNoAttribute;
  for (UINTN row = First; row <= Last && row < rows; ++row) {
    UINTN end = row + 1 == rows ? columns - 1 : columns;
    for (UINTN c = 0; c < end;) {
      UINTN cell = row * columns + c;
      if (gPendingScreen->Attributes[cell] != lastAttribute) {
        lastAttribute = gPendingScreen->Attributes[cell];
        out->SetAttribute(out, lastAttribute);
      }
      CHAR16 text[2] = {gPendingScreen->Characters[cell], 0};
      UINTN cells = GlyphCells(cell, row * columns + end);
      if (text[0] == 0 || (cells == 1 && IsWideGlyph(text[0]))) text[0] = u' ';
      out->OutputString(out, text);
      c += cells;
    }
  }
}

VOID FlushScreenBuffer() {
  if (gDirtyFirstRow == TEXT_SCREEN_NO_DIRTY_ROW || gDirtyLastRow == TEXT_SCREEN_NO_DIRTY_ROW) return;
  if (gST == nullptr || gST->ConOut == nullptr || gPendingScreen == nullptr || gShownScreen == nullptr) return;
  UINTN rows = TextScreenRows();
  UINTN columns = TextScreenColumns();
  // The two globals can be set without MarkTextRowsDirty, so their order is settled again: 200 and
  // 27 become rows 27 to 30 on a 31-row screen.
  UINTN first = gDirtyFirstRow < gDirtyLastRow ? gDirtyFirstRow : gDirtyLastRow;
  UINTN last = gDirtyFirstRow < gDirtyLastRow ? gDirtyLastRow : gDirtyFirstRow;
  // Also catches a screen of 0 rows, for which rows - 1 below would wrap.
  if (first >= rows) return;
  if (last >= rows) last = rows - 1;
  // A glyph puts one character into the line and takes at least one cell, so a full row and its
  // closing NUL fit.
  CHAR16* line = (CHAR16*)PoolAlloc((columns + 1) * sizeof(CHAR16));
  if (line == nullptr) {
    WriteRowsDirect(first, last);
  } else {
    FLUSH_STATE state = {gST->ConOut, line, kNoAttribute, 0, 0};
    for (UINTN row = first; row <= last; ++row) FlushRow(&state, row);
    PoolFree(line);
  }
  UINTN cell = first * columns;
  UINTN count = (last - first + 1) * columns;
  // Includes the bottom-right cell although it was not sent; otherwise the last row would compare
  // as changed at each later flush that covers it.
  MemCopy(gShownScreen->Attributes + cell, gPendingScreen->Attributes + cell, count);
  MemCopy(gShownScreen->Characters + cell, gPendingScreen->Characters + cell, count * sizeof(CHAR16));
  gDirtyFirstRow = gDirtyLastRow = TEXT_SCREEN_NO_DIRTY_ROW;
}
