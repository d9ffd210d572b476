// The scrolling POST message area of the text screen: its bounds, the POST
// cursor, the writer behind the POST message methods, the placement of the
// area below the text POST screen's image and the reflow of the messages
// when the text mode narrows.
#pragma once

#include "uefi/uefi_base.h"

// The area: first column, first row, last row, column limit (exclusive).
extern UINTN gMsgLeft;
extern UINTN gMsgTop;
extern UINTN gMsgBottom;
extern UINTN gMsgRight;
// The POST cursor.
extern UINTN gPostCursorColumn;
extern UINTN gPostCursorRow;
// Set once the area has its place on the text POST screen; until then the
// messages are kept in the buffer only.
extern BOOLEAN gMessageAreaPlaced;

// Puts the area back to its start-up state (bottom 24, right 80, the rest 0).
VOID ResetMessageArea();
// The area's last row as the screen holds it.
UINTN MessageAreaBottom();

// Moves the area's rows up by one (its columns only); the last row's
// characters become blanks. Returns the last row.
UINTN ScrollMessageArea();
// Writes Text into the area (AreaMode: the area's rows, scrolling as needed)
// or at the POST cursor (cursor mode). CR, LF and CR LF end pieces, a piece
// that does not fit is cut and continues on the next row. Flushes the rows
// once the area is placed.
// @retval EFI_SUCCESS            Always, also for a null text.
EFI_STATUS PostMessageWrite(const CHAR16* Text, BOOLEAN AreaMode);
// The first time: moves the messages written so far to start at FirstRow
// (keeping the newest that fit) and places the area there. Every time: the
// message rows are flushed.
VOID PlaceMessageArea(UINTN FirstRow);
// Packs the rows before the cursor row to NewColumns per row (the text mode
// narrowed); nothing unless NewColumns is smaller than the columns.
VOID ReflowMessageRows(UINTN NewColumns);
