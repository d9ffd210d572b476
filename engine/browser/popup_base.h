// The popup base of the engine's modal text-mode popups (message box,
// pop-up edit, pop-up list): a control head with a title, a shadow, the
// item-mode frame of the pop-up list, its body text, two owned lists and
// the copy of the screen under the popup; and the clipped text writing
// every popup draws with.
#pragma once

#include "engine/browser/control_base.h"
#include "engine/post/text_screen_buffer.h"

struct POPUP_OBJECT {
  CONTROL_OBJECT Control;
  CHAR16* Title;      // owned; null for no title
  UINT8 Shadow;       // 1: the frame has its shadow
  UINT16 ItemMode;    // 1 once a pop-up list got menu items
  UINT16 BodyLineCount;  // item mode: lines of the body text
  CHAR16* BodyText;   // owned: lines under the list in item mode
  VOID* Owned1;       // owned lists of the derived types
  VOID* Owned2;
  TEXT_SCREEN_BUFFER* SavedScreen;  // the screen under the popup
};

extern const CONTROL_METHODS gPopupBaseMethods;

EFI_STATUS PopupBaseCreate(CONTROL_OBJECT** Control);
// Releases the title, the body text, the owned lists and a saved screen
// copy (not restored: each type decides that), then the record when FreeIt.
EFI_STATUS PopupBaseDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt);
// Centres the box on the screen (a box wider than the screen first becomes
// columns - 10 wide) and draws its frame and title.
EFI_STATUS PopupBaseDraw(CONTROL_OBJECT* Control);

// The colours every popup but the message box takes: the foreground of
// colour-scheme entry 14 and the background of entry 15.
VOID PopupSchemeColours(CONTROL_OBJECT* Control);

// Puts the screen copy Saved back as the pending screen and frees it: only
// the cells that differ from what the console shows are written again, so
// what the console shows outside the text (a logo) stays where the popup
// did not cover it. Nothing for a null copy.
VOID PopupRestoreScreen(TEXT_SCREEN_BUFFER** Saved);

// Puts Character into the cell (Column, Row) of the pending screen, and
// Attribute unless it is 0; a cell outside the screen is left alone.
VOID PopupPutCell(UINTN Column, UINTN Row, CHAR16 Character, UINT8 Attribute);
// A separator row across a box Width columns wide from Left: U+251C in the
// first column, U+2524 in the last and U+2500 between, drawn over the first
// Cells columns only (a scroll bar may keep the rest). Attribute as for
// PopupPutCell.
VOID PopupDrawSeparator(UINTN Left, UINTN Row, UINTN Width, UINTN Cells, UINT8 Attribute);

// Writes at most MaxColumns columns of Text at (Column, Row), never past
// the screen's right edge nor on a row outside it. Attribute 0 keeps the
// cells' colours.
VOID PopupWriteClipped(UINTN Column, UINTN Row, const CHAR16* Text, UINTN MaxColumns, UINT8 Attribute);
// Writes Text centred between Left and Left + Width on Row, cut to Width
// columns; a text that had to be cut ends in "..." when Ellipsis is set.
VOID PopupWriteCentred(UINTN Left, UINTN Width, UINTN Row, const CHAR16* Text, UINT8 Attribute, BOOLEAN Ellipsis);
// A new copy of Text cut to Columns columns, ending in "..." when cut
// (three of the columns go to the dots). Null without pool.
CHAR16* PopupCutWithEllipsis(const CHAR16* Text, UINTN Columns);
// A new text " Text " (null without pool).
CHAR16* PopupPadded(const CHAR16* Text);
// The widest line of Text (lines end at CR, LF or CR LF), in columns, and
// the number of lines.
UINTN PopupWidestLine(const CHAR16* Text, UINTN* LineCount);
// Ends the line that starts at Line (at its CR, LF or CR LF) with a
// terminator in place and returns where the next line starts: the end of
// the text after the last line.
CHAR16* PopupCutLine(CHAR16* Line);
