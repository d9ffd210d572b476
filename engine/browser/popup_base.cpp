// The popup base: frame, title and clipped text of the engine's popups.
#include "engine/browser/popup_base.h"

#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Draws the shell that popups share and supplies the text helpers they draw with. PopupBaseDraw
// centres the box, then draws either a plain frame with the title on its top border or, in item
// mode, stacked title, list and body boxes. Derived popups add their rows afterwards, relying on
// the Top and Left it has just stored. Measuring, drawing and in-place cutting of lines go through
// one splitting routine, so they agree on where a line ends. PopupRestoreScreen later puts the
// saved screen back.
constexpr UINT8 kOpcodeRef = 0x0F;
constexpr UINT8 kOpcodeString = 0x1C;
constexpr UINTN kTitleCutKeep = 7;

EFI_STATUS CreateControlBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS PopupFocusAccept(CONTROL_OBJECT* Control, BOOLEAN) {
  return Control == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

// TRUE when the title may carry colour escapes that are to be removed: a
// one-of record, or a STRING or REF question opcode.
BOOLEAN TitleNeedsStripping(const POPUP_OBJECT* Popup) {
  const CONTROL_RECORD& record = Popup->Control.ControlData;
  if ((record.Type & kControlTypeMask) == (UINT16)ControlType::OneOf) return TRUE;
  // The opcode is read through a raw address below, so a record with no opcode or with the
  // no-driver handle has to be turned away first.
  if (record.Opcode == 0 || record.HiiHandle == kControlHandleNoDriver) return FALSE;
  UINT8 opcode = *(const UINT8*)(UINTN)record.Opcode;
  return opcode == kOpcodeString || opcode == kOpcodeRef;
}

// The title as drawn: " Title ", stripped of colour escapes where asked,
// and, when wider than Width, the characters that fit less the last seven
// followed by "...".
VOID DrawTitle(POPUP_OBJECT* Popup, UINTN Row) {
  if (Popup->Title == nullptr) return;
  CHAR16* title = TitleNeedsStripping(Popup) ? StripEscapeSequences(Popup->Title) : DuplicateWideString(Popup->Title);
  if (title == nullptr) return;
  UINTN width = Popup->Control.Width;
  // The 2 stands for the blanks PopupPadded adds. With a width of 40 and 45 one-column characters,
  // 40 fit and 33 are kept; the dots make 36 and the blanks 38, which leaves both corners of the
  // frame visible.
  if (TextDisplayColumns(title) + 2 > width) {
    UINTN fit = FitStringToWidth(title, width);
    UINTN keep = fit > kTitleCutKeep ? fit - kTitleCutKeep : 0;
    title[keep] = 0;
    CHAR16* cut = (CHAR16*)PoolAllocZeroed((keep + 4) * sizeof(CHAR16));
    if (cut != nullptr) {
      MemCopy(cut, title, keep * sizeof(CHAR16));
      AppendWideString(cut, u"...");
    }
    PoolFree(title);
    title = cut;
    if (title == nullptr) return;
  }
  CHAR16* padded = PopupPadded(title);
  PoolFree(title);
  if (padded == nullptr) return;
  // Centring on the screen also centres on the box, because PopupBaseDraw has centred the box
  // itself: 38 columns on an 80-column screen start at 21, one past the left edge of a 40-column
  // box at 20.
  UINTN columns = TextScreenColumns();
  UINTN textWidth = TextDisplayColumns(padded);
  UINTN column = textWidth < columns ? (columns - textWidth) / 2 : 0;
  PopupWriteClipped(column, Row, padded, columns - column, 0);
  PoolFree(padded);
}

// The characters of the line at Line before its CR, LF or CR LF, and in
// *Next where the next line starts.
UINTN LineLength(const CHAR16* Line, const CHAR16** Next) {
  UINTN length = 0;
  while (Line[length] != 0 && Line[length] != u'\r' && Line[length] != u'\n') ++length;
  const CHAR16* next = Line + length;
  // Testing CR before LF makes CR LF one break, while LF CR counts as two. At the end of the text
  // neither test matches and the next line starts at the terminator.
  if (*next == u'\r') ++next;
  if (*next == u'\n') ++next;
  *Next = next;
  return length;
}

// A new copy of the line that starts at Line (null without pool) and, in
// *Next, where the next line starts.
CHAR16* CopyLine(const CHAR16* Line, const CHAR16** Next) {
  // *Next is set before the allocation, so a caller can go on to the next line even when the copy
  // fails.
  UINTN length = LineLength(Line, Next);
  CHAR16* copy = (CHAR16*)PoolAllocZeroed((length + 1) * sizeof(CHAR16));
  if (copy != nullptr) MemCopy(copy, Line, length * sizeof(CHAR16));
  return copy;
}

// Item mode: one filled area from the title box down to the body box, a
// box around each part and one around the whole.
VOID DrawItemModeFrame(POPUP_OBJECT* Popup, UINT8 Attribute) {
  CONTROL_OBJECT& c = Popup->Control;
  // With Top 8, Height 6, a title and two body lines, the title box takes rows 6 to 8, the list 8
  // to 13 and the body 13 to 16. Neighbours share a border row, so bodyRows is 3 and the whole
  // area is 11 rows high.
  UINTN top = Popup->Title != nullptr && c.Top >= 2 ? c.Top - 2u : c.Top;
  UINTN bodyRows = Popup->BodyLineCount != 0 ? Popup->BodyLineCount + 1u : 0;
  UINTN bottom = c.Top + c.Height - 1u + bodyRows;
  DrawFrame(c.Left, top, c.Width, bottom - top + 1, Attribute, TRUE, Popup->Shadow != 0);
  if (top != c.Top) DrawBox(c.Left, top, c.Width, 3);
  DrawBox(c.Left, c.Top, c.Width, c.Height);
  if (bodyRows != 0) DrawBox(c.Left, c.Top + c.Height - 1u, c.Width, bodyRows + 1);
  DrawBox(c.Left, top, c.Width, bottom - top + 1);
  UINTN right = c.Left + c.Width - 1u;
  // The tees come after all the boxes, whose corners would otherwise overwrite them on the shared
  // border rows. A joint is skipped when no box lies on its other side.
  const UINTN joints[2] = {c.Top, c.Top + c.Height - 1u};
  for (UINTN i = 0; i < 2; ++i) {
    if ((i == 0 && top == c.Top) || (i == 1 && bodyRows == 0)) continue;
    PopupPutCell(c.Left, joints[i], 0x251C, 0);
    PopupPutCell(right, joints[i], 0x2524, 0);
  }
  DrawTitle(Popup, top + 1);
  if (Popup->BodyText == nullptr) return;
  const CHAR16* line = Popup->BodyText;
  UINTN row = c.Top + c.Height;
  for (UINTN n = 0; n < Popup->BodyLineCount && *line != 0; ++n, ++row) {
    const CHAR16* next = nullptr;
    CHAR16* copy = CopyLine(line, &next);
    if (copy != nullptr) {
      CHAR16* shown = TextDisplayColumns(copy) > (UINTN)c.Width - 2 ? PopupCutWithEllipsis(copy, c.Width - 2u) : copy;
      if (shown != nullptr) PopupWriteCentred(c.Left + 1u, c.Width - 2u, row, shown, 0, FALSE);
      if (shown != copy) PoolFree(shown);
      PoolFree(copy);
    }
    line = next;
  }
}

}  // namespace

EFI_STATUS PopupBaseCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(POPUP_OBJECT), CreateControlBaseOf, &gPopupBaseMethods);
}

EFI_STATUS PopupBaseDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  POPUP_OBJECT* popup = (POPUP_OBJECT*)Control;
  FreePoolAndClear(&popup->Title);
  FreePoolAndClear(&popup->BodyText);
  FreePoolAndClear(&popup->Owned1);
  FreePoolAndClear(&popup->Owned2);
  FreePoolAndClear(&popup->SavedScreen);
  return ControlBaseDestroy(Control, FreeIt);
}

// Top and Left are recomputed on every draw, so a position stored earlier does not last. The width
// is settled first because Left depends on it.
EFI_STATUS PopupBaseDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  POPUP_OBJECT* popup = (POPUP_OBJECT*)Control;
  UINTN rows = TextScreenRows(), columns = TextScreenColumns();
  if (rows == 0 || columns == 0) return EFI_NOT_READY;
  // A box wider than the screen is narrowed before it is placed, so that
  // its left column is never computed from a negative difference.
  if (Control->Width > columns) Control->Width = (UINT16)(columns > 10 ? columns - 10 : columns);
  Control->Top = (UINT16)(Control->Height < rows ? (rows - Control->Height) / 2 : 0);
  Control->Left = (UINT16)((columns - Control->Width) / 2);
  UINT8 attribute = Control->Foreground | Control->Background;
  if (popup->ItemMode) {
    DrawItemModeFrame(popup, attribute);
    return EFI_SUCCESS;
  }
  DrawFrame(Control->Left, Control->Top, Control->Width, Control->Height, attribute, TRUE, popup->Shadow != 0);
  DrawTitle(popup, Control->Top);
  return EFI_SUCCESS;
}

const CONTROL_METHODS gPopupBaseMethods = {
    PopupBaseCreate,         PopupBaseDestroy,       ControlBaseInitialize,   PopupBaseDraw,
    ControlBaseHandleAction, ControlBaseSetCallback, PopupFocusAccept,        ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlUnsupportedHeight,
};

VOID PopupSchemeColours(CONTROL_OBJECT* Control) {
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  // The masks keep the two colours in separate halves of a byte, so the draw code can join them
  // with OR: 0x0E and 0x10 give 0x1E.
  Control->Foreground = scheme[13] & 0x0F;
  Control->Background = scheme[14] & 0xF0;
}

// The copy replaces the whole pending screen including its tag, which is therefore set to active
// again before the flush. The copy is freed and the pointer cleared even when there is no pending
// screen, so a second call does nothing.
VOID PopupRestoreScreen(TEXT_SCREEN_BUFFER** Saved) {
  if (Saved == nullptr || *Saved == nullptr) return;
  if (gPendingScreen != nullptr) {
    MemCopy(gPendingScreen, *Saved, sizeof(TEXT_SCREEN_BUFFER));
    gPendingScreen->Tag = TEXT_SCREEN_TAG_ACTIVE;
    if (TextScreenRows() != 0) MarkTextRowsDirty(0, TextScreenRows() - 1);
    FlushScreenBuffer();
  }
  FreePoolAndClear(Saved);
}

VOID PopupPutCell(UINTN Column, UINTN Row, CHAR16 Character, UINT8 Attribute) {
  UINTN cell = TextCellIndex(Column, Row);
  if (gPendingScreen == nullptr || cell >= TEXT_SCREEN_MAX_CELLS) return;
  gPendingScreen->Characters[cell] = Character;
  if (Attribute != 0) gPendingScreen->Attributes[cell] = Attribute;
}

VOID PopupDrawSeparator(UINTN Left, UINTN Row, UINTN Width, UINTN Cells, UINT8 Attribute) {
  // With Width 30 and Cells 28 the loop ends before index 29, so the right tee is not drawn and
  // the cells kept for the scroll bar stay as they are.
  for (UINTN i = 0; i < Cells && i < Width; ++i)
    PopupPutCell(Left + i, Row, i == 0 ? 0x251C : (i + 1 == Width ? 0x2524 : 0x2500), Attribute);
}

VOID PopupWriteClipped(UINTN Column, UINTN Row, const CHAR16* Text, UINTN MaxColumns, UINT8 Attribute) {
  UINTN columns = TextScreenColumns();
  if (Text == nullptr || gPendingScreen == nullptr || Row >= TextScreenRows() || Column >= columns) return;
  // Column is already below columns here, so the subtraction cannot wrap around.
  if (MaxColumns > columns - Column) MaxColumns = columns - Column;
  UINTN fit = FitStringToWidth(Text, MaxColumns);
  CHAR16* copy = (CHAR16*)PoolAllocZeroed((fit + 1) * sizeof(CHAR16));
  if (copy == nullptr) return;
  MemCopy(copy, Text, fit * sizeof(CHAR16));
  WriteStringAt(Column, Row, copy, Attribute);
  PoolFree(copy);
}

VOID PopupWriteCentred(UINTN Left, UINTN Width, UINTN Row, const CHAR16* Text, UINT8 Attribute, BOOLEAN Ellipsis) {
  if (Text == nullptr) return;
  CHAR16* shown = Ellipsis && TextDisplayColumns(Text) > Width ? PopupCutWithEllipsis(Text, Width) : nullptr;
  const CHAR16* text = shown != nullptr ? shown : Text;
  UINTN width = TextDisplayColumns(text);
  UINTN column = width < Width ? Left + (Width - width) / 2 : Left;
  PopupWriteClipped(column, Row, text, Width, Attribute);
  PoolFree(shown);
}

CHAR16* PopupCutWithEllipsis(const CHAR16* Text, UINTN Columns) {
  if (Text == nullptr) return nullptr;
  if (TextDisplayColumns(Text) <= Columns) return DuplicateWideString(Text);
  // Fifteen columns of text cut to 10 keep 7 and add three dots. Below three columns only dots
  // remain, as many as fit, and none for 0.
  UINTN keep = Columns > 3 ? FitStringToWidth(Text, Columns - 3) : 0;
  UINTN dots = Columns < 3 ? Columns : 3;
  CHAR16* cut = (CHAR16*)PoolAllocZeroed((keep + dots + 1) * sizeof(CHAR16));
  if (cut == nullptr) return nullptr;
  MemCopy(cut, Text, keep * sizeof(CHAR16));
  for (UINTN i = 0; i < dots; ++i) cut[keep + i] = u'.';
  return cut;
}

CHAR16* PopupPadded(const CHAR16* Text) {
  if (Text == nullptr) return nullptr;
  UINTN length = WideStrLen(Text);
  CHAR16* padded = (CHAR16*)PoolAllocZeroed((length + 3) * sizeof(CHAR16));
  if (padded == nullptr) return nullptr;
  padded[0] = u' ';
  MemCopy(padded + 1, Text, length * sizeof(CHAR16));
  padded[length + 1] = u' ';
  return padded;
}

UINTN PopupWidestLine(const CHAR16* Text, UINTN* LineCount) {
  UINTN widest = 0, lines = 0;
  // A break at the very end adds no line. Each line is copied so that its width can be measured on
  // a terminated string; a failed copy still counts as a line but not towards the width.
  for (const CHAR16* line = Text; line != nullptr && *line != 0; ++lines) {
    const CHAR16* next = nullptr;
    CHAR16* copy = CopyLine(line, &next);
    if (copy != nullptr) {
      UINTN width = TextDisplayColumns(copy);
      if (width > widest) widest = width;
      PoolFree(copy);
    }
    line = next;
  }
  if (LineCount != nullptr) *LineCount = lines;
  return widest;
}

CHAR16* PopupCutLine(CHAR16* Line) {
  const CHAR16* next = nullptr;
  // LineLength finds the next line before the terminator overwrites the break. With CR LF only the
  // CR becomes 0 and the LF is stepped over.
  Line[LineLength(Line, &next)] = 0;
  return Line + (next - Line);
}
