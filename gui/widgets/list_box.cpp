// CListBox: construction, the property and row rules, the key rules and
// the row-chosen handler.
#include "gui/widgets/list_box.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/linear_layout.h"
#include "gui/widgets/list_item.h"
#include "gui/widgets/option_text_codes.h"
#include "gui/widgets/popup_list_state.h"
#include "gui/widgets/question_data.h"
#include "gui/widgets/scroll_bar.h"

namespace {

// Shows a question's options as a scrolled column of rows and turns clicks and keys into focus
// moves, a choice or a dismissal. SetQuestionData reuses or makes one row per shown option,
// FillRow gives it its text, and a delegate bound to the row carries its index back when it is
// chosen. FocusedRow follows the keys while SelectedIndex holds the choice, and Esc brings the
// first back to the second. Colours and font have to be set before the rows are made, because
// MakeRow copies them into each new row.
constexpr UINT32 kValueKindIndex = 106;
constexpr UINT32 kValueKindText = 105;
constexpr INT32 kRowX = 10;
// Equal to kRowX, so a row in a list view 200 wide is 190 wide and runs from 10 to 200, ending at
// the right edge.
constexpr INT32 kRowNarrowing = 10;
constexpr INT32 kFrameAllowance = 8;

enum : UINT32 {
  kKeyUp = 3, kKeyDown = 4, kKeyPageUp = 5, kKeyPageDown = 6, kKeyTab = 7, kKeyEnter = 9,
  kKeyPlus = 10, kKeyMinus = 11, kKeyEsc = 13, kKeyHome = 18, kKeyEnd = 19,
};

// A pool copy of Count characters of Text, terminated.
CHAR16* CopyText(const CHAR16* Text, UINTN Count, UINTN* Size) {
  *Size = (Count + 1) * sizeof(CHAR16);
  // The zeroed block supplies the terminator: for Count 5 it has 12 bytes and the loop writes 10.
  // On failure the loop does not run but the size is already set, so callers have to test the
  // pointer.
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocZeroed(*Size));
  for (UINTN Index = 0; Copy != nullptr && Index < Count; Index++) {
    Copy[Index] = Text[Index];
  }
  return Copy;
}

// 0 means "not set", so a row colour of exactly 0 cannot override the list's colour.
UINT32 Either(UINT32 Own, UINT32 Fallback) { return Own != 0 ? Own : Fallback; }

}  // namespace

// Nests the list view in the scroll bar's view and that in the content view. Each step needs the
// object of the one before, so a failure leaves the later pointers null, and the other methods
// test them.
CListBox::CListBox(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    ScrollBar = new CScrollBar(ContentView, kScrollBarVertical);
  }
  if (ScrollBar != nullptr && ScrollBar->GetView() != nullptr) {
    ScrollBar->Release();  // the viewport holds it
    ListView = new CView(ScrollBar->GetView());
  }
  if (ListView != nullptr) {
    ScrollBar->SetContent(ListView);
    ListView->SetAutoSize(TRUE);
    Layout = new CLinearLayout(1);
    if (Layout != nullptr) {
      ListView->SetLayout(Layout);
      Layout->Release();  // the list view holds it
    }
    ListView->SetAutoHeight(TRUE);
  }
  if (View != nullptr) {
    View->SetBoxFill(TRUE);
    View->SetBoxFrame(TRUE);
    View->SetBoxGlow(TRUE);
  }
  FrameColour = 0xFFFFFFFF;
  FillColour = 0xFF000000;
}

// Only the pointer array belongs to the list box; the rows themselves are held by the list view.
CListBox::~CListBox() { FreePoolAndClear(&Rows); }

CView* CListBox::Reserved53() { return ListView; }

// Gives null for an index out of range or before there are rows, so callers can pass FocusedRow
// unchecked.
CListItem* CListBox::GetRow(INT32 Index) const {
  return Rows != nullptr && Index >= 0 && Index < RowCount ? Rows[Index] : nullptr;
}

// The kind is tested before the holder's fields are read, because the cast only fits option data.
// A missing holder and an empty list both give 0.
UINT32 CListBox::OptionCount() const {
  const QUESTION_DATA_OPTIONS* Holder = static_cast<const QUESTION_DATA_OPTIONS*>(QuestionData);
  if (Holder == nullptr || QuestionDataKind != kQuestionDataOptions || Holder->Options == nullptr) {
    return 0;
  }
  return Holder->OptionCount;
}

// Only a list of exactly three options can end in a message, which also guarantees that Options[2]
// exists. Such a list shows two rows, and the keys stop before the third option.
BOOLEAN CListBox::HasTrailingMessage() const {
  if (OptionCount() != 3) {
    return FALSE;
  }
  FIXED_MESSAGE_PREFIX Prefix;
  return ReadFixedMessagePrefix(static_cast<const QUESTION_DATA_OPTIONS*>(QuestionData)->Options[2].Value, &Prefix);
}

// --- Pointer and focus. -------------------------------------------------------

VOID CListBox::OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (DismissOutside) {
    RaiseDismiss();
  }
}

VOID CListBox::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {}  // the rows take their clicks

VOID CListBox::OnSetFocus() {
  CControl::OnSetFocus();
  // The focus is passed on to the row, which is absent while the list is empty.
  if (CListItem* Row = GetRow(FocusedRow)) {
    Row->OnSetFocus();
  }
}

VOID CListBox::OnKillFocus() {
  CControl::OnKillFocus();
  if (CListItem* Row = GetRow(FocusedRow)) {
    Row->OnKillFocus();
  }
}

VOID CListBox::RaiseDismiss() {
  // The event context is not tested: the callback and a focusable view are.
  if (View != nullptr && View->GetFocusable()) {
    RaiseControlEvent(this, 13, nullptr, RaiseGuard::CallbackOnly);
  }
}

// --- Layout. ------------------------------------------------------------------

VOID CListBox::OnXChanged() {
  if (ContentView == nullptr || ScrollBar == nullptr || ListView == nullptr) {
    return;
  }
  ScrollBar->GetView()->SetX(ContentView->GetX() + 1);
  ListView->SetX(ContentView->GetX() + 1);
}

VOID CListBox::OnYChanged() {
  if (ContentView == nullptr || ScrollBar == nullptr || ListView == nullptr) {
    return;
  }
  ListView->SetY(ContentView->GetY());
  ScrollBar->GetView()->SetY(ContentView->GetY() + BoxInset);
}

VOID CListBox::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  // Set first because the widths below are read back from it: a view 200 wide with an inset of 4
  // gives 192 here and 188 for the list view and the scroll bar.
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  if (ListView != nullptr && !ListView->GetAutoWidth()) {
    ListView->SetWidth(ContentView->GetWidth() - 4);
  }
  if (ScrollBar != nullptr) {
    ScrollBar->GetView()->SetWidth(ContentView->GetWidth() - 4);
  }
}

VOID CListBox::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  // With auto height on, the list view's height is left alone, so it can be taller than the
  // content view and scroll.
  if (ListView != nullptr && !ListView->GetAutoHeight()) {
    ListView->SetHeight(ContentView->GetHeight());
  }
  if (ScrollBar != nullptr) {
    ScrollBar->GetView()->SetHeight(ContentView->GetHeight() - 2 * BoxInset);
  }
}

// --- Properties and value. ----------------------------------------------------

VOID CListBox::ApplyOwnProperty(const PROPERTY_ENTRY* Entry) {
  UINT64 Value = 0;
  UINT32 Tag = Entry->Tag;
  if (Tag == kPropListAutoHeight) {
    if (ListView != nullptr && PropertyReadUnsigned(Entry, 1, &Value)) {
      ListView->SetAutoHeight(Value != 0);
      ListView->SetAutoSize(Value != 0);
    }
    return;
  }
  if (Tag == kPropDismissOutside) {
    if (PropertyReadUnsigned(Entry, 1, &Value)) DismissOutside = Value != 0;
    return;
  }
  // Other tags in the same list, and values that cannot be read as 4 bytes, are passed over
  // without a change.
  if (Tag < kPropListColourFirst || Tag > kPropRowColourLast || !PropertyReadUnsigned(Entry, 4, &Value)) {
    return;
  }
  UINT32 Colour = static_cast<UINT32>(Value);
  switch (Tag) {
    case 1010: TextColour = Colour; break;
    case 1011: BackgroundColour = Colour; break;
    case 1012: Colours[0] = Colour; break;
    case 1013: Values[0] = Colour; break;
    case 1014: Colours[2] = Colour; break;
    case 1015: Values[2] = Colour; break;
    default: {
      // Text and background alternate: offset 4 is the text colour of role 2, offset 5 its
      // background.
      UINT32 Index = Tag - kPropRowColourFirst;  // text, background, by role
      if (Index % 2 == 0) {
        RowTextColours[Index / 2] = Colour;
      } else {
        RowBackgroundColours[Index / 2] = Colour;
      }
    }
  }
}

VOID CListBox::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    ApplyOwnProperty(Entry);
  }
}

// Applies just the colour entries, so auto height and outside dismissal in the same list keep
// their settings. Rows already made are not restyled here.
VOID CListBox::ApplyColourProperties(const PROPERTY_ENTRY* List) {
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    if (Entry->Tag >= kPropListColourFirst && Entry->Tag <= kPropRowColourLast) {
      ApplyOwnProperty(Entry);
    }
  }
}

VOID CListBox::FocusSelectedRow() {
  // Nothing happens without a valid choice, for example at -1 or before the rows exist.
  if (SelectedIndex >= 0 && SelectedIndex < RowCount) {
    MoveFocus(SelectedIndex);
  }
}

VOID CListBox::SetValueData(VOID* Buffer, UINTN Size) {
  CControl::SetValueData(Buffer, Size);
  // The size test comes before the 16-bit read below, and values of another kind leave the choice
  // as it was.
  if (ValueData == nullptr || ValueKind != kValueKindIndex || ValueSize < sizeof(UINT16)) {
    return;
  }
  // Read as signed, so 0xFFFF becomes -1: no row is chosen and the focus stays where it is.
  SelectedIndex = static_cast<INT16>(*static_cast<const UINT16*>(ValueData));
  if (SelectedIndex >= 0 && SelectedIndex < RowCount) {
    // The old row is told while FocusedRow still names it. The new row is not told here; that
    // follows from the list's OnSetFocus or FocusSelectedRow.
    if (CListItem* Row = GetRow(FocusedRow)) {
      Row->OnKillFocus();
    }
    FocusedRow = SelectedIndex;
  }
}

// --- Rows. --------------------------------------------------------------------

CListItem* CListBox::MakeRow() {
  CListItem* Row = new CListItem(ListView, ListView->GetWidth());
  if (Row == nullptr) {
    return nullptr;
  }
  Row->Release();  // the list view holds it
  StyleRow(Row);
  return Row;
}

// The row's own colour for a role wins and the list's colour fills the gaps. Row roles 0, 1, 2 and
// 3 go to the base colours and to slots 0, 2 and 3.
VOID CListBox::StyleRow(CListItem* Row) {
  Row->TextColour = Either(RowTextColours[0], TextColour);
  Row->BackgroundColour = Either(RowBackgroundColours[0], BackgroundColour);
  Row->Colours[0] = Either(RowTextColours[1], Colours[0]);
  Row->Values[0] = Either(RowBackgroundColours[1], Values[0]);
  Row->Colours[2] = Either(RowTextColours[2], Colours[2]);
  Row->Values[2] = Either(RowBackgroundColours[2], Values[2]);
  Row->Colours[3] = Either(RowTextColours[3], Colours[3]);
  Row->Values[3] = Either(RowBackgroundColours[3], Values[3]);
  // Slot 1 has no row colour of its own; when the list has none either, the row keeps its default.
  if (Colours[1] != 0) {
    Row->Colours[1] = Colours[1];
  }
  CTextLabel* Label = Row->GetLabel();
  if (FontSize != 0) {
    Row->FontSize = FontSize;
    if (Label != nullptr) {
      Label->TextSize = static_cast<INT32>(FontSize);
      // A new text size changes the space the text needs, so the label's view has to be laid out
      // again.
      if (Label->GetView() != nullptr) Label->GetView()->RequestLayout();
    }
  }
  if (Label != nullptr && FontGuid != nullptr) {
    Label->FontGuid = FontGuid;
  }
}

VOID CListBox::FillRow(CListItem* Row, UINT32 Option) {
  // Option must be below the option count; SetQuestionData keeps to this, as it never makes more
  // rows than options.
  const OPTION_ENTRY& Entry = static_cast<const QUESTION_DATA_OPTIONS*>(QuestionData)->Options[Option];
  Row->SetValueKind(Entry.ValueKind);
  if (Row->GetView() != nullptr) {
    Row->GetView()->SetWidth(ListView->GetWidth() - kRowNarrowing);
  }
  if (Entry.Value == nullptr) {
    return;
  }
  OPTION_COLOUR_CODE Code;
  UINTN Size = 0;
  // A text with a colour code is split: the row gets the part after the code as text and the two
  // colours as its own, replacing those from StyleRow.
  if (ReadColourCode(Entry.Value, &Code)) {
    if (Code.Length == 0) {
      return;  // the row keeps the text it had
    }
    CHAR16* Text = CopyText(Code.Text, Code.Length, &Size);
    if (Text == nullptr) {
      return;
    }
    // The visible part is plain text whatever kind the option has, so the kind set above is
    // replaced before the value goes in.
    Row->SetValueKind(kValueKindText);
    Row->SetValueData(Text, Size);
    Row->TextColour = Code.TextColour;
    Row->BackgroundColour = Code.BackgroundColour;
    // Takes the row through both focus states with its new colours; the order matters, because the
    // row must end up unfocused.
    Row->OnSetFocus();
    Row->OnKillFocus();
    Row->ApplyStateColours();
    return;
  }
  CHAR16* Text = CopyText(Entry.Value, WideStrLen(Entry.Value), &Size);
  if (Text != nullptr) {
    Row->SetValueData(Text, Size);
  }
  Row->ApplyStateColours();
}

VOID CListBox::SetQuestionData(VOID* Holder) {
  CControl::SetQuestionData(Holder);
  UINT32 Options = OptionCount();
  // A count of 0 has two meanings. Without usable option data the old rows stay; with an empty
  // option list the method goes on and hides them all.
  if (Options == 0 && (QuestionData == nullptr || QuestionDataKind != kQuestionDataOptions ||
                       static_cast<const QUESTION_DATA_OPTIONS*>(QuestionData)->Options == nullptr)) {
    return;
  }
  if (ListView == nullptr) {
    return;
  }
  VisibleRows = kListBoxVisibleRows;
  INT32 Count = HasTrailingMessage() ? 2 : static_cast<INT32>(Options);
  // Allocated before the old array is freed, so that a failure leaves the list working with its
  // earlier rows.
  CListItem** Fresh = Count != 0 ? static_cast<CListItem**>(PoolAllocZeroed(Count * sizeof(CListItem*))) : nullptr;
  if (Count != 0 && Fresh == nullptr) {
    return;  // the rows stay as they were
  }
  FreePoolAndClear(&Rows);
  Rows = Fresh;
  RowCount = Count;
  VisibleRows = static_cast<INT16>(Count < kListBoxVisibleRows ? Count : kListBoxVisibleRows);
  // A shorter list may have lost the focused row: focus 5 with 3 new rows goes back to 0.
  if (FocusedRow >= RowCount) {
    FocusedRow = 0;
  }
  CView* Child = ListView->GetFirstChild();
  INT32 Total = 0;
  for (INT32 Index = 0; Index < Count; Index++) {
    CListItem* Row = nullptr;
    // Rows of the earlier list are reused in sibling order. Once they run out Child stays null, so
    // the hiding loop at the end does not touch the rows made here.
    if (Child != nullptr) {
      Row = static_cast<CListItem*>(CControl::OfView(Child));
      Child = Child->GetNextSibling();
    }
    if (Row == nullptr) {
      Row = MakeRow();
      if (Row == nullptr) {
        // Cuts the count to the rows that exist, so GetRow does not reach the empty rest of the
        // array.
        RowCount = Index;
        break;
      }
    }
    // A reused row that already reports this index keeps its delegate, so setting the data again
    // allocates nothing for it.
    if (Row->GetInvokeTarget() == nullptr || Row->GetIndex() != static_cast<UINT32>(Index)) {
      CClickDelegate* Chosen = new CListBoxClickDelegate(this);
      if (Chosen != nullptr) {
        Row->BindInvokeTarget(Chosen, static_cast<UINT32>(Index));
        Chosen->Release();  // the row holds the only reference
      }
    }
    Rows[Index] = Row;
    // A reused row may have been hidden when an earlier list was shorter.
    Row->GetView()->SetVisible(TRUE);
    FillRow(Row, static_cast<UINT32>(Index));
    // Only the rows shown at once count towards the height; the rest is reached by scrolling. Six
    // visible rows of 20 give 120, and the view becomes 128 high.
    if (Index < VisibleRows) {
      Total += Row->GetView()->GetHeight();
    }
    Row->GetView()->SetX(kRowX);
  }
  // Rows of a longer earlier list stay unused and out of sight.
  for (; Child != nullptr; Child = Child->GetNextSibling()) {
    Child->SetVisible(FALSE);
  }
  if (View == nullptr) {
    return;
  }
  if (ListView->GetAutoHeight()) {
    if (Total > 0) {
      View->SetHeight(Total + kFrameAllowance);
    }
  } else if (ContentView != nullptr) {
    View->SetHeight(ContentView->GetHeight() + kFrameAllowance);
  }
}

// --- Choosing. ----------------------------------------------------------------

VOID CListBox::CListBoxClickDelegate::Invoke(UINT32 Index, UINTN Value1, UINTN Value2) {
  CControl* Box = Owner;
  CView* BoxView = Box->GetView();
  // A choice counts only with a callback and a focusable view, which is why StepChoice switches
  // focusable on before it activates a row.
  if (Box->EventCallback == nullptr || BoxView == nullptr || !BoxView->GetFocusable()) {
    return;
  }
  // Stored on both paths. While the setup dialog is open the choice is left in these globals and
  // the modal loop is asked to end; otherwise the activate event carries the index.
  gPopupListChosenIndex = static_cast<UINT16>(Index);
  if (gSetupDialogOpen == 1) {
    gPopupListChosen = 1;
    if (CGuiApplication* App = PeekGuiApplication()) {
      App->ModalExitRequested = TRUE;
    }
    return;
  }
  // The event gets the address of this local, so a handler must read the index during the call and
  // not keep the pointer.
  UINT32 Row = Index;
  RaiseControlEvent(Box, kEventActivate, &Row, RaiseGuard::CallbackOnly);
}

// --- Keys. --------------------------------------------------------------------

INT32 CListBox::VisibleTop() const { return ContentView != nullptr ? ContentView->GetAbsY() : 0; }

INT32 CListBox::VisibleBottom() const {
  return ContentView != nullptr ? ContentView->GetAbsY() + ContentView->GetHeight() : 0;
}

// Measured at the row's label and not at its view, in the same absolute coordinates as VisibleTop
// and VisibleBottom. A missing row or label gives 0.
INT32 CListBox::RowTop(INT32 Row) const {
  CListItem* Item = GetRow(Row);
  CView* V = Item != nullptr && Item->GetLabel() != nullptr ? Item->GetLabel()->GetView() : nullptr;
  return V != nullptr ? V->GetAbsY() : 0;
}

INT32 CListBox::RowBottom(INT32 Row) const {
  CListItem* Item = GetRow(Row);
  CView* V = Item != nullptr && Item->GetLabel() != nullptr ? Item->GetLabel()->GetView() : nullptr;
  return V != nullptr ? V->GetAbsY() + V->GetHeight() : 0;
}

VOID CListBox::MoveFocus(INT32 To) {
  // The old row is told before the index changes, since afterwards it could no longer be found.
  // Moving to the same row runs both handlers on it.
  if (CListItem* Old = GetRow(FocusedRow)) {
    Old->OnKillFocus();
  }
  FocusedRow = static_cast<INT16>(To);
  if (CListItem* New = GetRow(FocusedRow)) {
    New->OnSetFocus();
  }
}

VOID CListBox::ScrollRow(INT32 Row, UINT32 Mode) {
  CListItem* Item = GetRow(Row);
  if (Item == nullptr) {
    return;
  }
  // The inset is scaled vertically before it serves as the scroll margin. Mode 1 is passed for a
  // row above the visible part, mode 2 for one below.
  INT32 Margin = GuiScaleSigned(BoxInset, GuiScaleY);
  ScrollChildIntoView(ListView, Item->GetView(), ContentView, Margin, 0, Mode);
}

BOOLEAN CListBox::StepChoice(INT32 Step) {
  INT32 N = static_cast<INT32>(OptionCount());
  if (N == 0 || RowCount == 0) {
    return TRUE;
  }
  // Steps wrap at both ends: with 5 options, plus goes from 4 to 0 and minus from 0 to 4. With a
  // trailing message N is 3 and Last is 1, so the message is never chosen.
  INT32 Last = N - 1 - (HasTrailingMessage() ? 1 : 0);
  INT32 To = Step > 0 ? (FocusedRow < Last ? FocusedRow + 1 : 0) : (FocusedRow > 0 ? FocusedRow - 1 : Last);
  // There can be fewer rows than options when making a row failed.
  if (To >= RowCount) {
    To = RowCount - 1;
  }
  MoveFocus(To);
  SelectedIndex = FocusedRow;
  CListItem* Row = GetRow(FocusedRow);
  if (Row == nullptr || View == nullptr) {
    return TRUE;
  }
  // The choice is reported only from a focusable view; the owner may
  // destroy the list meanwhile.
  View->SetFocusable(TRUE);
  // The extra reference keeps the object valid through the callback. A count above 1 afterwards
  // means someone else still holds it; otherwise Release destroys it and no member may be read.
  AddRef();
  Row->Activate();
  BOOLEAN Alive = GetRefCount() > 1;
  Release();
  if (Alive && View != nullptr) {
    View->SetFocusable(FALSE);
  }
  return TRUE;
}

// Returns TRUE for a key the list handles even when nothing moves, so the caller does not use it
// elsewhere; unknown codes give FALSE and Tab is left to the base class.
BOOLEAN CListBox::OnKey(UINT32 Action) {
  INT32 N = static_cast<INT32>(OptionCount());
  BOOLEAN Trailing = HasTrailingMessage();
  INT32 T = Trailing ? 1 : 0;
  INT32 F = FocusedRow;
  switch (Action) {
    case kKeyUp:
      if (F < 0 || RowCount == 0) return TRUE;
      if (F > 0) {
        MoveFocus(F - 1);
      } else if (CListItem* Row = GetRow(0)) {
        // Already at the top: the row is given the focus again, which also restores it after the
        // list was without a focused row.
        Row->OnSetFocus();
      }
      // Scrolls only when the new row sticks out over the edge, so moves inside the visible part
      // leave the list still.
      if (RowTop(FocusedRow) < VisibleTop()) ScrollRow(FocusedRow, 1);
      return TRUE;
    case kKeyDown:
      if (N == 0 || F >= N || RowCount == 0) return TRUE;
      // Two limits apply: the last option that is not the trailing message, and the rows that were
      // really made.
      if (F < N - 1 - T && F + 1 < RowCount) {
        MoveFocus(F + 1);
      } else if (CListItem* Row = GetRow(F)) {
        Row->OnSetFocus();
      }
      if (RowBottom(FocusedRow) > VisibleBottom()) ScrollRow(FocusedRow, 2);
      return TRUE;
    case kKeyPageUp: {
      if (Trailing || F <= 0 || F >= RowCount) return TRUE;
      INT32 Above = -1;
      // Looks upwards from the focus for the nearest row cut off at the top. If there is none the
      // key does nothing, even when the focus is not on row 0.
      for (INT32 Row = F; Row >= 0; Row--) {
        if (RowTop(Row) < VisibleTop()) {
          Above = Row;
          break;
        }
      }
      if (Above < 0) return TRUE;
      // The cut-off row becomes the bottom of the new page: with 6 visible rows and row 7 cut off
      // the focus goes to 2, and with row 3 it would be -2 and becomes 0.
      INT32 To = Above - (VisibleRows - 1);
      MoveFocus(To < 0 ? 0 : To);
      if (RowTop(FocusedRow) < VisibleTop()) ScrollRow(FocusedRow, 1);
      return TRUE;
    }
    case kKeyPageDown: {
      if (Trailing || N == 0 || RowCount == 0) return TRUE;
      INT32 Below = -1;
      // The same search downwards for the first row that ends below the visible part; a negative
      // focus starts at row 0.
      for (INT32 Row = F < 0 ? 0 : F; Row < N && Row < RowCount; Row++) {
        if (RowBottom(Row) > VisibleBottom()) {
          Below = Row;
          break;
        }
      }
      if (Below < 0) return TRUE;
      // The cut-off row becomes the top of the new page: with 6 visible rows and row 6 cut off the
      // target is 11, which a list of 9 rows limits to 8.
      INT32 To = Below + (VisibleRows - 1);
      INT32 Last = (N < RowCount ? N : RowCount) - 1;
      MoveFocus(To < Last + 1 ? To : Last);
      if (RowBottom(FocusedRow) > VisibleBottom()) ScrollRow(FocusedRow, 2);
      return TRUE;
    }
    case kKeyTab:
      return CControl::OnKey(Action);
    case kKeyEnter:
      if (CListItem* Row = GetRow(F)) {
        Row->Activate();
      }
      return TRUE;
    case kKeyPlus:
      return StepChoice(1);
    case kKeyMinus:
      return StepChoice(-1);
    case kKeyEsc: {
      // The dismiss callback may destroy the list, so it is held as in StepChoice.
      AddRef();
      RaiseDismiss();
      BOOLEAN Alive = GetRefCount() > 1;
      Release();
      // Alive is tested first because the members are gone otherwise. Keys may have moved the
      // focus without choosing, so it returns to the chosen row.
      if (Alive && RowCount != 0 && SelectedIndex >= 0 && SelectedIndex < RowCount) {
        MoveFocus(SelectedIndex);
      }
      return TRUE;
    }
    case kKeyHome:
      if (RowCount == 0) return TRUE;
      MoveFocus(0);
      if (RowTop(FocusedRow) < VisibleTop()) ScrollRow(FocusedRow, 1);
      return TRUE;
    case kKeyEnd:
      if (RowCount == 0) return TRUE;
      // RowCount already leaves out a trailing message, so the last row is always an option.
      MoveFocus(RowCount - 1);
      if (RowBottom(FocusedRow) > VisibleBottom()) ScrollRow(FocusedRow, 2);
      return TRUE;
    default:
      return FALSE;
  }
}
