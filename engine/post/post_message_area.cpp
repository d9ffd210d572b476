// The POST message area: see post_message_area.h.
#include "engine/post/post_message_area.h"

#include "engine/core/pool_memory.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/core/wide_string.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"

// Keeps a scrolling window of messages inside the pending text buffer. PostMessageWrite splits a
// text at its line ends and passes the pieces to WritePiece, which cuts them to the row and lets
// RowToWrite scroll the area when needed. The bounds and the cursor are shared globals that tests
// and callers may change, so they are limited to the screen size when used. Writes stay in the
// buffer until PlaceMessageArea has moved the early messages to their final rows; from then on,
// writes that put out text also flush it.
UINTN gMsgLeft = 0;
UINTN gMsgTop = 0;
UINTN gMsgBottom = 24;
UINTN gMsgRight = 80;
UINTN gPostCursorColumn = 0;
// May stand one row below the area after a write in area mode. The scroll is left to the next
// write, so the bottom row is not given up early.
UINTN gPostCursorRow = 0;
BOOLEAN gMessageAreaPlaced = FALSE;

VOID ResetMessageArea() {
  gMsgLeft = gMsgTop = 0;
  gMsgBottom = 24;
  gMsgRight = 80;
  gPostCursorColumn = gPostCursorRow = 0;
  gMessageAreaPlaced = FALSE;
}

// Limits the value without changing gMsgBottom: 24 on a screen of 20 rows gives 19. The test for
// zero rows keeps rows - 1 from wrapping around.
UINTN MessageAreaBottom() {
  UINTN rows = TextScreenRows();
  if (rows == 0) return 0;
  return gMsgBottom < rows ? gMsgBottom : rows - 1;
}

static UINTN MessageAreaRight() {
  UINTN columns = TextScreenColumns();
  return gMsgRight < columns ? gMsgRight : columns;
}

UINTN ScrollMessageArea() {
  UINTN bottom = MessageAreaBottom();
  UINTN right = MessageAreaRight();
  UINTN columns = TextScreenColumns();
  // Without a buffer or with an empty column range nothing moves, but callers still get a row to
  // go on with.
  if (gPendingScreen == nullptr || columns == 0 || gMsgLeft >= right) return bottom;
  // Going downwards, a row is read before it is overwritten. The bottom row is the last one copied
  // from.
  for (UINTN row = gMsgTop; row < bottom; ++row) {
    UINTN to = row * columns, from = to + columns;
    for (UINTN c = gMsgLeft; c < right; ++c) {
      gPendingScreen->Characters[to + c] = gPendingScreen->Characters[from + c];
      gPendingScreen->Attributes[to + c] = gPendingScreen->Attributes[from + c];
    }
  }
  // The attributes of the last row stay as they were; only its characters are cleared.
  for (UINTN c = gMsgLeft; c < right; ++c) gPendingScreen->Characters[bottom * columns + c] = u' ';
  return bottom;
}

namespace {

// The state of one PostMessageWrite call. The global cursor is updated from it at the end, not
// while pieces are written.
struct MESSAGE_WRITE {
  BOOLEAN AreaMode;
  UINTN Row;
  UINTN Column;
  UINTN LastRow;       // last row a piece with characters went to
  BOOLEAN Wrote;
};

// The row to write on: in area mode a row past the area scrolls it once.
BOOLEAN RowToWrite(MESSAGE_WRITE* Write) {
  // Scrolling waits until a piece has to be written, so trailing line ends do not scroll. With
  // bottom 24, "A\n\n\nB" from row 24 asks for row 27 but scrolls once: A moves to row 23 and B
  // goes on row 24.
  if (Write->AreaMode && Write->Row > MessageAreaBottom()) {
    Write->Row = ScrollMessageArea();
    // The rows already written moved up too, so the last written row follows them, but not above
    // the area.
    if (Write->Wrote && Write->LastRow > gMsgTop) --Write->LastRow;
  }
  return Write->Row < TextScreenRows();
}

// Writes the piece Text[0..Count) at the current position; returns the
// characters it took (the rest is cut).
UINTN WritePiece(MESSAGE_WRITE* Write, CHAR16* Text, UINTN Count, UINTN LineStart) {
  UINTN limit = Write->AreaMode ? MessageAreaRight() : TextScreenColumns();
  // Reporting the whole piece as taken drops it and lets the caller move on to the next one.
  if (!RowToWrite(Write)) return Count;
  // The comparison keeps the unsigned subtraction from wrapping when the cursor is beyond the
  // limit.
  UINTN room = Write->Column < limit ? limit - Write->Column : 0;
  // A new row would have no more room than this one, so asking for one would never end. Further
  // right, a result of 0 is fine, as the next row starts at LineStart.
  if (room == 0 && Write->Column <= LineStart) return Count;  // no room at all: dropped
  CHAR16 saved = Text[Count];
  Text[Count] = 0;
  UINTN fit = FitStringToWidth(Text, room);
  // A character wider than the whole row would otherwise be moved from row to row for ever.
  if (fit == 0 && Write->Column <= LineStart) fit = 1;  // progress on an empty row
  if (fit > Count) fit = Count;
  CHAR16 cut = Text[fit];
  Text[fit] = 0;
  WriteStringAt(Write->Column, Write->Row, Text, gPostTextAttribute);
  // Measured while the piece is still cut off, and in display columns, since a character may take
  // more than one.
  UINTN width = TextDisplayColumns(Text);
  // This order matters when fit equals Count: cut is then the temporary zero, and the second line
  // puts the real character back. Reversed, "ab\ncd" would end after "ab".
  Text[fit] = cut;
  Text[Count] = saved;
  if (fit != 0) {
    Write->LastRow = Write->Row;
    Write->Wrote = TRUE;
  }
  Write->Column += width;
  return fit;
}

}  // namespace

EFI_STATUS PostMessageWrite(const CHAR16* Text, BOOLEAN AreaMode) {
  if (Text == nullptr || gPendingScreen == nullptr || TextScreenRows() == 0) return EFI_SUCCESS;
  // WritePiece puts temporary terminators into the text, so it needs a copy that it may change.
  CHAR16* copy = DuplicateWideString(Text);
  if (copy == nullptr) return EFI_SUCCESS;
  // The previous write may have left the cursor below the area, and the scroll it put off happens
  // here.
  if (AreaMode && gPostCursorRow > MessageAreaBottom()) {
    ScrollMessageArea();
    gPostCursorColumn = gMsgLeft;
    gPostCursorRow = MessageAreaBottom();
  }
  MESSAGE_WRITE write = {AreaMode, gPostCursorRow, gPostCursorColumn, gPostCursorRow, FALSE};
  UINTN lineStart = AreaMode ? gMsgLeft : 0;
  for (UINTN i = 0;;) {
    UINTN end = i;
    while (copy[end] != 0 && copy[end] != u'\r' && copy[end] != u'\n') ++end;
    UINTN taken = end > i ? WritePiece(&write, copy + i, end - i, lineStart) : 0;
    i += taken;
    // With 10 columns, 16 characters are taken as 10 and then 6. The loop comes back with i at the
    // first character not yet written.
    if (i < end) {  // cut: the rest goes on the next row
      ++write.Row;
      write.Column = lineStart;
      continue;
    }
    if (copy[i] == 0) break;
    // Looking one character ahead is within the copy, because copy[i] is not its terminator.
    if (copy[i] == u'\r' && copy[i + 1] != u'\n') {
      write.Column = lineStart;
      ++i;
      continue;
    }
    i += copy[i] == u'\r' ? 2 : 1;
    ++write.Row;
    write.Column = lineStart;
  }
  PoolFree(copy);
  UINTN rows = TextScreenRows();
  if (gMessageAreaPlaced && write.Wrote) {
    // A scroll may have changed rows above the ones written, so the range starts at the top of the
    // area.
    MarkTextRowsDirty(gMsgTop, write.LastRow);
    FlushScreenBuffer();
  }
  if (AreaMode) {
    // Counting from the last row with text means "a" and "a\n" leave the cursor on the same row. A
    // text of line ends alone moves it by their number.
    UINTN next = (write.Wrote ? write.LastRow : write.Row) + 1;
    if (!write.Wrote) next = write.Row;
    gPostCursorColumn = gMsgLeft;
    gPostCursorRow = next < rows ? next : rows;
    return EFI_SUCCESS;
  }
  UINTN columns = TextScreenColumns();
  gPostCursorColumn = columns != 0 ? write.Column % columns : 0;
  gPostCursorRow = write.Row < rows ? write.Row : rows - 1;
  if (gPostCursorRow > MessageAreaBottom()) {
    ScrollMessageArea();
    gPostCursorRow = MessageAreaBottom();
  }
  return EFI_SUCCESS;
}

VOID PlaceMessageArea(UINTN FirstRow) {
  UINTN rows = TextScreenRows();
  UINTN columns = TextScreenColumns();
  if (gPendingScreen == nullptr || rows == 0) return;
  if (FirstRow >= rows) FirstRow = rows - 1;
  if (!gMessageAreaPlaced) {
    UINTN top = gMsgTop < rows ? gMsgTop : rows;
    UINTN end = gPostCursorRow < rows ? gPostCursorRow : rows;
    UINTN count = end > top ? end - top : 0;
    UINTN room = rows - FirstRow;
    UINTN from = top;
    if (count > room) {
      // Ten rows with room for four start at row 6 of the old block, so the oldest six are
      // dropped.
      from += count - room;  // keep the newest rows
      count = room;
    }
    UINTN bytes = count * columns;
    // The old and new rows may overlap, so the text is copied out before the old rows are cleared
    // and then written back. The extra bytes keep the sizes above zero when there are no rows.
    UINT8* attributes = (UINT8*)PoolAlloc(bytes + 1);
    CHAR16* characters = (CHAR16*)PoolAlloc(bytes * sizeof(CHAR16) + 2);
    if (attributes != nullptr && characters != nullptr) {
      MemCopy(attributes, gPendingScreen->Attributes + from * columns, bytes);
      MemCopy(characters, gPendingScreen->Characters + from * columns, bytes * sizeof(CHAR16));
      for (UINTN cell = top * columns; cell < end * columns; ++cell) {
        gPendingScreen->Attributes[cell] = TEXT_SCREEN_DEFAULT_ATTRIBUTE;
        gPendingScreen->Characters[cell] = u' ';
      }
      MemCopy(gPendingScreen->Attributes + FirstRow * columns, attributes, bytes);
      MemCopy(gPendingScreen->Characters + FirstRow * columns, characters, bytes * sizeof(CHAR16));
    } else {
      // Without memory the old rows stay where they are, and the area is still placed, starting
      // empty.
      count = 0;
    }
    PoolFree(attributes);
    PoolFree(characters);
    gMsgTop = FirstRow;
    gPostCursorRow = FirstRow + count;
    // The bottom is a row inside the area and the right limit is the first column outside, hence
    // rows - 1 here but columns below.
    if (gMsgBottom >= rows) gMsgBottom = rows - 1;
    if (gMsgRight > columns) gMsgRight = columns;
    gMessageAreaPlaced = TRUE;
  }
  // With the cursor at the top there are no message rows, and the range ending at cursor - 1 would
  // be empty or wrap.
  if (gPostCursorRow > gMsgTop) {
    MarkTextRowsDirty(gMsgTop, gPostCursorRow - 1);
    FlushScreenBuffer();
  }
}

VOID ReflowMessageRows(UINTN NewColumns) {
  UINTN columns = TextScreenColumns();
  // The rows are read with the current column count, so this has to run before the screen takes on
  // the new width.
  if (gPendingScreen == nullptr || NewColumns == 0 || NewColumns >= columns) return;
  UINTN rows = TextScreenRows();
  UINTN end = gPostCursorRow < rows ? gPostCursorRow : rows;
  // Packing in place works because the target never lies behind the source: from 100 to 80
  // columns, row 1 moves from cell 100 to cell 80. Text beyond the new width is cut, not wrapped.
  for (UINTN row = 0; row < end; ++row) {
    for (UINTN c = 0; c < NewColumns; ++c) {
      gPendingScreen->Attributes[row * NewColumns + c] = gPendingScreen->Attributes[row * columns + c];
      gPendingScreen->Characters[row * NewColumns + c] = gPendingScreen->Characters[row * columns + c];
    }
  }
  // Clears the rest up to the end of the old layout, including leftovers of the rows that moved.
  for (UINTN cell = end * NewColumns; cell < rows * columns; ++cell) {
    gPendingScreen->Attributes[cell] = TEXT_SCREEN_DEFAULT_ATTRIBUTE;
    gPendingScreen->Characters[cell] = u' ';
  }
}
