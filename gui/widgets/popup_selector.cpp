// CPopupSelector: construction, opening and closing the list, the key,
// property, display-text, state and colour rules.
#include "gui/widgets/popup_selector.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/layout.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/hover_mark.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/list_box.h"
#include "gui/widgets/option_text_codes.h"
#include "gui/widgets/page_container.h"
#include "gui/widgets/question_data.h"

namespace {

// Shows the chosen option in a label beside a button and opens a list box below or above it.
// Button events, list events, clicks and keys all lead to Open or Close, which keep Opened and the
// program-wide gPageTransitionDone in step. SetProperties spreads one property list over the three
// parts and then places them. SetValueData turns the value and the question data into the shown
// text and its colours, and ApplyStateColours chooses among those colours by state. The question
// data and the value are shared with the list box, which owns them, so the selector drops its own
// pointers before a replacement or its destruction.
constexpr INT32 kLabelTextSize = 20;
constexpr INT32 kLabelWidth = 300;
constexpr UINT32 kLabelColour = 0xFF404040;
constexpr UINT32 kValueKindIndex = 106;
constexpr UINT32 kViewEventRestoreOrder = 3;
constexpr UINT32 kViewEventListClosed = 0x10009;
constexpr INT32 kMaxListRows = 10;

enum : UINT32 { kKeyLeft = 1, kKeyRight = 2, kKeyEnter = 9, kKeyPlus = 10, kKeyMinus = 11 };

// The search includes From itself, and a null From gives null, so callers can pass a parent
// without checking it.
CView* NearestWithListener(CView* From) {
  for (CView* V = From; V != nullptr; V = V->GetParent()) {
    if (V->GetListener() != nullptr) return V;
  }
  return nullptr;
}

// Value starts at 0, so a read that stores nothing still returns a defined number.
UINT64 ReadValue(const PROPERTY_ENTRY* Entry, UINT32 Width) {
  UINT64 Value = 0;
  PropertyReadUnsigned(Entry, Width, &Value);
  return Value;
}

}  // namespace

CPopupSelector::CPopupSelector(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    ContentView->SetClipChildren(FALSE);  // the list reaches beyond the selector
  }
  FrameColour = 0xFFFFFFFF;
  if (ContentView != nullptr) {
    Label = new CTextLabel(ContentView);
  }
  if (Label != nullptr) {
    Label->Release();  // the label lives as long as its view
    Label->TextSize = GuiScaleSigned(kLabelTextSize, GuiScaleY);
    Label->TextVAlign = kLabelAlignCentre;
    Label->Wrap = FALSE;
    Label->BreakAtWords = FALSE;
    if (CView* LabelView = Label->GetView()) {
      LabelView->SetAutoHeight(TRUE);
      LabelView->SetWidth(kLabelWidth);
      LabelView->SetForegroundColour(kLabelColour);
    }
  }
  if (ContentView != nullptr) {
    Button = new CButton(ContentView);
  }
  if (Button != nullptr) {
    Button->Release();  // its view holds it
    // The handlers have no object of their own and get the selector back by casting this context.
    // The list box is wired the same way.
    Button->SetEventContext(reinterpret_cast<UINT64>(this));
    Button->SetEventCallback(ButtonEvent);
  }
  if (View != nullptr) {
    // The list hangs below View, not the content view, so Open can place it from the selector's
    // own top edge and height.
    ListBox = new CListBox(View);
  }
  if (ListBox != nullptr) {
    ListBox->Release();
    ListBox->SetEventContext(reinterpret_cast<UINT64>(this));
    ListBox->SetEventCallback(ListEvent);
    if (CView* ListView = ListBox->GetView()) {
      // The list starts in the state Close leaves it in. Its height stays 0 until SetProperties
      // computes one from the rows.
      ListView->SendToBack();
      ListView->SetVisible(FALSE);
      ListView->SetFocusable(FALSE);
      ListView->SetHitTestable(FALSE);
      ListView->SetHeight(0);
    }
  }
  SetFrameAttributes(TRUE);
  if (View != nullptr) {
    View->SetBoxFill(TRUE);
  }
}

CPopupSelector::~CPopupSelector() {
  FreePoolAndClear(&DisplayText);
  // The list box owns the holder and the value.
  QuestionData = nullptr;
  ValueData = nullptr;
  ValueSize = 0;
}

// Other methods reach the label's view through this, so each has to allow for null when the label
// could not be created.
CView* CPopupSelector::Reserved53() { return Label != nullptr ? Label->GetView() : nullptr; }

VOID CPopupSelector::SetFrameAttributes(BOOLEAN On) {
  if (View == nullptr) {
    return;
  }
  View->SetBoxGlow(On);
  View->SetBoxFrame(On);
  View->RequestLayout();
}

// --- Opening and closing. -----------------------------------------------------

VOID CPopupSelector::Open() {
  CView* ListView = ListBox != nullptr ? ListBox->GetView() : nullptr;
  if (ListView == nullptr || View == nullptr) {
    return;
  }
  // Two scaled units separate the selector from the list below it. The same gap goes into the test
  // for the space left on the page.
  INT32 Gap = GuiScaleSigned(2, GuiScaleY);
  ListView->SetX(0);
  ListView->SetY(View->GetHeight() + Gap);
  ListView->SetVisible(TRUE);
  ListView->BringToFront();
  // The selected row takes the focus only when the list has a colour set in slot 0.
  if (ListBox->Colours[0] != 0) {
    ListBox->FocusSelectedRow();
  }
  ListView->SetFocusable(TRUE);
  ListView->SetHitTestable(TRUE);
  // Raising the list alone orders it within the selector. The listening ancestor is raised as
  // well, so that siblings drawn later do not cover the list.
  if (CView* Holder = NearestWithListener(View->GetParent())) {
    Holder->BringToFront();
  }
  // The list's parent is View, so this search begins at the selector's own view.
  if (CView* Holder = NearestWithListener(ListView->GetParent())) {
    Holder->BringToFront();
  }
  if (OpenUpward) {
    // The second ancestor with a listener is the page the list must fit in.
    CView* Page = NearestWithListener(View->GetParent());
    Page = Page != nullptr ? NearestWithListener(Page->GetParent()) : nullptr;
    // Take a page at 0 with height 600, a selector at 500 with height 40, a gap of 2 and a list of
    // 200: 40 + 500 + 2 + 200 = 742, which is more than 600, so the list opens upward.
    if (Page != nullptr &&
        View->GetHeight() + View->GetAbsY() + Gap + ListView->GetHeight() > Page->GetHeight() + Page->GetAbsY()) {
      // A negative Y lies above the selector. A list of 200 at scale 1 goes to -206, so its bottom
      // edge ends 6 above the selector's top.
      ListView->SetY(-ListView->GetHeight() - GuiScaleSigned(6, GuiScaleY));
    }
  }
  Opened = TRUE;
  // The flag stays 0 while the list is open and Close sets it again, so an open list has to be
  // ended through Close.
  gPageTransitionDone = 0;
}

VOID CPopupSelector::Close() {
  // Close may be called on a list that is already closed: it then just repeats the closed settings
  // and the events to the listener above.
  Opened = FALSE;
  if (CView* ListView = ListBox != nullptr ? ListBox->GetView() : nullptr) {
    ListView->SetVisible(FALSE);
    ListView->SendToBack();
    ListView->SetFocusable(FALSE);
    ListView->SetHitTestable(FALSE);
  }
  CView* Parent = View != nullptr ? View->GetParent() : nullptr;
  // Open raised views among their siblings; the parent's layout is asked to apply its own order
  // again.
  if (Parent != nullptr && Parent->GetLayout() != nullptr) {
    Parent->GetLayout()->ApplyOrder(Parent);
  }
  if (CView* Listening = NearestWithListener(Parent)) {
    Listening->FireEvent(kViewEventRestoreOrder);
    // This is the code a page container handles as a re-layout request: it marks its view and
    // passes the code on to its parent.
    Listening->FireEvent(kViewEventListClosed);
  }
  gPageTransitionDone = 1;
}

// --- Handlers. ----------------------------------------------------------------

VOID CPopupSelector::ButtonEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {
  CPopupSelector* Selector = reinterpret_cast<CPopupSelector*>(Context);
  // Codes other than activation are ignored here, so the button's remaining events do not touch
  // the list.
  if (Selector == nullptr || Event == nullptr || Event->Code != kEventActivate) {
    return;
  }
  if (Selector->Opened) {
    Selector->Close();
    return;
  }
  // Moving the focus runs the owner's focus handling, which may replace
  // the page: go on only with a selector that is still there.
  Selector->AddRef();
  // Without an application the focus step is skipped and the list still opens.
  if (CGuiApplication* App = PeekGuiApplication()) {
    App->SetFocus(Selector->GetView());
  }
  // The count includes the reference just taken, so 1 means everyone else has let go and Release
  // will destroy the selector. The answer must therefore be read before Release.
  BOOLEAN Alive = Selector->GetRefCount() > 1;
  Selector->Release();
  if (Alive) {
    Selector->Open();
  }
}

VOID CPopupSelector::ListEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {
  CPopupSelector* Selector = reinterpret_cast<CPopupSelector*>(Context);
  if (Selector == nullptr || Event == nullptr) {
    return;
  }
  if (Event->Code == kEventActivate) {
    // The list is closed before the owner hears of the choice, because the owner's handler may
    // destroy the selector. Nothing of it is touched after the call.
    Selector->Close();
    RaiseControlEvent(Selector, kEventActivate, Extra, RaiseGuard::CallbackOnly);
  } else if (Event->Code == 13 && Selector->Opened) {
    // Code 13 closes an open list without telling the owner, so no choice is reported.
    Selector->Close();
  }
}

// --- Input. -------------------------------------------------------------------

VOID CPopupSelector::OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden || Hit == nullptr) {
    return;
  }
  // A release on the button is left to ButtonEvent. Closing here as well would make that handler
  // find the list closed and open it again.
  if (Button != nullptr && Hit == Button->GetView()) {
    return;
  }
  CView* ListView = ListBox != nullptr ? ListBox->GetListView() : nullptr;
  // The rows are children of the list view, so a release on one is left to the list box, which
  // reports the choice. A release elsewhere closes the list.
  if (Hit->GetParent() != ListView && Opened) {
    Close();
  }
}

VOID CPopupSelector::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) {
    return;
  }
  // A click toggles the list without moving the focus, unlike ButtonEvent, which focuses the
  // selector before opening.
  ApplyStateColours();
  if (Opened) {
    Close();
  } else {
    Open();
  }
}

VOID CPopupSelector::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (MarkHoverEntered(this, X, Y, Buttons, Hit)) ApplyStateColours();
}

VOID CPopupSelector::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (MarkHoverLeft(this, X, Y, Buttons, Hit)) ApplyStateColours();
}

BOOLEAN CPopupSelector::OnKey(UINT32 Action) {
  if (!Opened) {
    if (Action == kKeyEnter) {
      Open();
      return TRUE;
    }
    // Plus and Minus go to the list box even while the list is closed, so it can act on them
    // without being opened.
    if (Action == kKeyPlus || Action == kKeyMinus) {
      return ListBox != nullptr ? ListBox->OnKey(Action) : FALSE;
    }
    return CControl::OnKey(Action);
  }
  // Left and Right close the open list without a choice and count as used. The list box gets the
  // other keys.
  if (Action == kKeyLeft || Action == kKeyRight) {
    Close();
    return TRUE;
  }
  return ListBox != nullptr ? ListBox->OnKey(Action) : FALSE;
}

VOID CPopupSelector::OnSetFocus() {
  CControl::OnSetFocus();
  ApplyStateColours();
}

VOID CPopupSelector::OnKillFocus() {
  CControl::OnKillFocus();
  // An open list does not outlive the focus. The colours are chosen after the base call, from the
  // focus state it leaves.
  if (Opened) {
    Close();
  }
  ApplyStateColours();
}

VOID CPopupSelector::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  // The inset is taken off on both sides: a width of 300 with an inset of 5 leaves 290.
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  CView* LabelView = Reserved53();
  if (LabelView != nullptr && !LabelView->GetAutoWidth()) {
    LabelView->SetWidth(ContentView->GetWidth());
  }
}

VOID CPopupSelector::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  CView* LabelView = Reserved53();
  // The constructor gives the label automatic height, so this applies once something has switched
  // that off.
  if (LabelView != nullptr && !LabelView->GetAutoHeight()) {
    LabelView->SetHeight(ContentView->GetHeight());
  }
}

// Events that arrive here end here: they are not passed to the parent, and the focus is not moved.
VOID CPopupSelector::OnEvent(UINT32 Code) {}

// --- Properties. --------------------------------------------------------------

VOID CPopupSelector::ApplyOwnProperty(const PROPERTY_ENTRY* Entry) {
  CView* LabelView = Reserved53();
  // SetProperties has already checked the three parts and their views, so they are used here
  // without checks. A new caller must make the same checks first.
  CView* ListView = ListBox->GetView();
  const VOID* Data = PropertyValue(Entry);
  UINT32 Tag = Entry->Tag;
  // An entry without data changes nothing, so the reads below work on entries that hold a value.
  if (Entry->Size == 0) {
    return;
  }
  switch (Tag) {
    case kPropFontGuid: ListBox->SetFontGuid(Entry->Size, Data); return;
    case kPropFontSize: ListBox->FontSize = static_cast<UINT32>(ReadValue(Entry, 4)); return;
    case kPropTextFlag:
      Label->TextVAlign = static_cast<INT32>(ReadValue(Entry, 1));
      LabelView->RequestLayout();
      return;
    case kPropNormalImage: Button->SetNormalImage(Entry->Size, Data, 0); return;
    case kPropColourFirst + 1: ListBox->Colours[1] = static_cast<UINT32>(ReadValue(Entry, 4)); return;
    case kPropPressedImage: SetPressedImageAndMark(Button, Entry->Size, Data, 0); return;
    case kPropFocusImage: SetFocusImageAndMark(Button, Entry->Size, Data, 0); return;
    case kPropWidgetLength1: LabelView->SetX(static_cast<INT32>(ReadValue(Entry, 4))); return;
    case kPropLabelInset: Label->PaddingX = GuiScaleSigned(static_cast<INT32>(ReadValue(Entry, 4)), GuiScaleX); return;
    case kPropFocusable:
      // A nonzero value makes the button and the list focusable; zero leaves them as they are and
      // does not switch them off.
      if (ReadValue(Entry, 1) != 0) {
        if (Button->GetView() != nullptr) Button->GetView()->SetFocusable(TRUE);
        if (ListView != nullptr) ListView->SetFocusable(TRUE);
      }
      return;
    case kPropOpenUpward: OpenUpward = ReadValue(Entry, 1) != 0; return;
    case kPropDropButtonWidth:
      Button->GetView()->SetWidth(GuiScaleSigned(static_cast<INT32>(ReadValue(Entry, 4)), GuiScaleX));
      return;
    case kPropDropButtonHeight:
      Button->GetView()->SetHeight(GuiScaleSigned(static_cast<INT32>(ReadValue(Entry, 4)), GuiScaleY));
      return;
    default: break;
  }
}

VOID CPopupSelector::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  // If one part is missing, the base properties still apply but nothing is placed and no colours
  // are saved.
  if (Label == nullptr || Button == nullptr || ListBox == nullptr || View == nullptr || Reserved53() == nullptr ||
      Button->GetView() == nullptr || ListBox->GetView() == nullptr) {
    return;
  }
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    ApplyOwnProperty(Entry);
  }
  // The list's and its rows' colours (1010-1023) are the list box's tags.
  ListBox->ApplyColourProperties(List);
  CView* LabelView = Reserved53();
  CView* ButtonView = Button->GetView();
  CView* ListView = ListBox->GetView();
  Label->FontGuid = FontGuid;
  // Size 0 means none was given, and the label keeps the scaled size from the constructor.
  if (FontSize != 0) {
    Label->TextSize = static_cast<INT32>(FontSize);
    LabelView->RequestLayout();
  }
  if (BackgroundColour != 0) {
    LabelView->SetBackgroundColour(BackgroundColour);
  }
  INT32 M = View->GetAlignMarginX();
  INT32 W = View->GetWidth();
  // The button's width is needed here, so the list of properties must have been applied first.
  // With W 400, M 4 and a button of 30, the label gets 400 - 24 - 30 = 346 and the button starts
  // at 400 - 12 - 30 = 358.
  LabelView->SetWidth(W - 6 * M - ButtonView->GetWidth());
  ButtonView->SetX(W - 3 * M - ButtonView->GetWidth());
  // The button is centred and then moved up by the margin: height 40, button 20 and margin 3 give
  // 10 - 3 = 7.
  ButtonView->SetY((View->GetHeight() - ButtonView->GetHeight()) / 2 - View->GetAlignMarginY());
  ListView->SetX(0);
  ListView->SetY(View->GetHeight() + GuiScaleSigned(2, GuiScaleY));
  ListView->SetWidth(W);
  const QUESTION_DATA_OPTIONS* Holder = static_cast<const QUESTION_DATA_OPTIONS*>(QuestionData);
  INT32 Rows = Holder != nullptr ? Holder->OptionCount : 0;
  // A row is as high as the label. At 30 each, 4 options give 120, while 25 options stop at 10
  // rows and 300. Without question data the height is 0.
  ListView->SetHeight(LabelView->GetHeight() * (Rows < kMaxListRows ? Rows : kMaxListRows));
  // SetValueData may overwrite these colours for a coloured option or a message, and
  // RestoreColours brings them back from here. Slot 0 holds TextColour, so each entry of Colours
  // sits one slot higher.
  SavedColours[0] = TextColour;
  SavedColours[1] = Colours[0];
  SavedColours[2] = Colours[1];
  SavedColours[3] = Colours[2];
  ColoursSaved = TRUE;
}

VOID CPopupSelector::SetValueKind(UINT32 Kind) {
  CControl::SetValueKind(Kind);
  if (ListBox != nullptr) ListBox->SetValueKind(Kind);
}

VOID CPopupSelector::SetQuestionDataKind(UINT32 Kind) {
  CControl::SetQuestionDataKind(Kind);
  if (ListBox != nullptr) ListBox->SetQuestionDataKind(Kind);
}

VOID CPopupSelector::SetQuestionData(VOID* Holder) {
  QuestionData = nullptr;  // the list box frees the holder it replaces
  CControl::SetQuestionData(Holder);
  // The selector and the list box now hold the same pointer, and only the list box may free it.
  if (ListBox != nullptr) {
    ListBox->SetQuestionData(Holder);
  }
}

// --- The shown text. ----------------------------------------------------------

VOID CPopupSelector::RestoreColours() {
  // Before the first complete SetProperties there is nothing to go back to, so the current colours
  // stay.
  if (!ColoursSaved) {
    return;
  }
  TextColour = SavedColours[0];
  Colours[0] = SavedColours[1];
  Colours[1] = SavedColours[2];
  Colours[2] = SavedColours[3];
}

VOID CPopupSelector::ShowText(const CHAR16* Text, UINTN Length) {
  // The extra zeroed character ends the copy, so Text needs no terminator of its own within
  // Length. The old text is freed only once the new block exists.
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocZeroed((Length + 1) * sizeof(CHAR16)));
  if (Copy == nullptr) {
    return;  // the label keeps what it shows
  }
  for (UINTN Index = 0; Index < Length; Index++) Copy[Index] = Text[Index];
  FreePoolAndClear(&DisplayText);
  DisplayText = Copy;
}

VOID CPopupSelector::SetValueData(VOID* Buffer, UINTN Size) {
  ValueData = nullptr;  // the list box frees the value it replaces
  ValueSize = 0;
  CControl::SetValueData(Buffer, Size);
  if (ListBox != nullptr) {
    ListBox->SetValueData(Buffer, Size);
  }
  const QUESTION_DATA_OPTIONS* Holder = static_cast<const QUESTION_DATA_OPTIONS*>(QuestionData);
  // Index 0 stands for value kinds other than the index kind, and for a value that is missing or
  // shorter than two bytes.
  UINT32 Index = 0;
  if (ValueKind == kValueKindIndex && ValueData != nullptr && ValueSize >= sizeof(UINT16)) {
    Index = *static_cast<const UINT16*>(ValueData);
  }
  // With no usable option the method stops here, and text, colours and button stay as they were.
  // With 3 options, index 3 is already out of range.
  if (Holder == nullptr || QuestionDataKind != kQuestionDataOptions || Holder->Options == nullptr ||
      Index >= Holder->OptionCount || Holder->Options[Index].Value == nullptr) {
    return;
  }
  const CHAR16* Option = Holder->Options[Index].Value;
  // A display text in the question data is preferred to the option's own text. The colour code
  // further down is still read from the option.
  const CHAR16* Source = Holder->DisplayText != nullptr ? Holder->DisplayText : Option;
  ShowText(Source, WideStrLen(Source));
  FIXED_MESSAGE_PREFIX Prefix;
  // Three options alone don't make a message: the third must also carry a prefix with mode 2.
  // Prefix is looked at only after it was read successfully.
  BOOLEAN Message = ValueKind == kValueKindIndex && Holder->OptionCount == 3 &&
                    ReadFixedMessagePrefix(Holder->Options[2].Value, &Prefix) && Prefix.Mode == 2;
  if (Message) {
    // SetState reads this flag later, so that a change of state does not bring the frame and
    // button back around a message.
    Styled = TRUE;
    ShowText(Prefix.Message, Prefix.Length);
    TextColour = Prefix.Colour;
    Colours[0] = Prefix.Colour;
    Colours[2] = Prefix.Colour;
    SetFrameAttributes(FALSE);
    if (Button != nullptr && Button->GetView() != nullptr) Button->GetView()->SetVisible(FALSE);
  } else {
    Styled = FALSE;
    // The saved colours return before a colour code is applied, so an option without one does not
    // inherit those saved slots from the option shown before.
    RestoreColours();
    SetFrameAttributes(TRUE);
    if (Button != nullptr && Button->GetView() != nullptr) Button->GetView()->SetVisible(TRUE);
    OPTION_COLOUR_CODE Code;
    // A code with no text after it is ignored, and the text stored above stays.
    if (ReadColourCode(Option, &Code) && Code.Length != 0) {
      ShowText(Code.Text, Code.Length);
      TextColour = Code.TextColour;
      Colours[0] = Code.TextColour;
      Colours[2] = Code.TextColour;
      Colours[3] = Code.TextColour;
      StateFillColours[0] = Code.BackgroundColour;
      StateFillColours[1] = Code.BackgroundColour;
      StateFillColours[4] = Code.BackgroundColour;
    }
  }
  // An empty text is not sent to the label, which then keeps what it shows.
  if (Label != nullptr && DisplayText != nullptr && DisplayText[0] != 0) {
    Label->SetText(DisplayText);
  }
  ApplyStateColours();
}

// --- State and colours. -------------------------------------------------------

VOID CPopupSelector::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  CView* LabelView = Reserved53();
  CView* ButtonView = Button != nullptr ? Button->GetView() : nullptr;
  CView* ListView = ListBox != nullptr ? ListBox->GetView() : nullptr;
  if (NewState == kControlStateHidden) {
    CView* const All[4] = {View, LabelView, ButtonView, ListView};
    for (CView* V : All) {
      if (V != nullptr) V->SetVisible(FALSE);
    }
    if (ListView != nullptr) {
      ListView->SendToBack();
      ListView->SetFocusable(FALSE);
    }
    // The colours are left alone for a hidden selector; the next visible state chooses them
    // afresh.
    return;
  }
  CView* const Shown[3] = {View, LabelView, ButtonView};
  for (CView* V : Shown) {
    if (V != nullptr) V->SetVisible(TRUE);
  }
  if (ListView != nullptr) {
    // The list's visibility is not touched, so a change of state does not open it.
    ListView->BringToFront();
    ListView->SetFocusable(TRUE);
  }
  ApplyStateColours();
  // This has to follow the loop above, which makes the button visible: for a message the button is
  // hidden again here.
  if (Styled) {
    SetFrameAttributes(FALSE);
    if (Button != nullptr) Button->SetState(kControlStateHidden);
  } else {
    if (Button != nullptr) Button->SetState(NewState);
    SetFrameAttributes(TRUE);
  }
}

VOID CPopupSelector::ApplyStateColours() {
  UINT32 Text;
  UINT32 Frame;
  UINT32 Fill;
  // The cases are tried in the order disabled, hovered, focused, normal, and each needs its own
  // text colour. A disabled selector with Colours[1] at 0 is therefore treated like an enabled
  // one.
  BOOLEAN TextEvenZero = TRUE;
  if (State == kControlStateDisabled && Colours[1] != 0) {
    Text = Colours[1];
    Frame = StateFrameColours[2];
    Fill = StateFillColours[2];
  } else if (Hovered != 0 && Colours[2] != 0) {
    // When hovered and focused, Colours[3] is used if set, otherwise Colours[2]. Frame and fill
    // move to slot 4 in both cases.
    Text = Focused && Colours[3] != 0 ? Colours[3] : Colours[2];
    Frame = Focused ? StateFrameColours[4] : StateFrameColours[3];
    Fill = Focused ? StateFillColours[4] : StateFillColours[3];
  } else if (Focused && Colours[0] != 0) {
    Text = Colours[0];
    Frame = StateFrameColours[1];
    Fill = StateFillColours[1];
  } else {
    Text = TextColour;
    Frame = StateFrameColours[0];
    Fill = StateFillColours[0];
    // The cases above have already tested their text colour for zero. Here it may be 0, and the
    // label then keeps its colour.
    TextEvenZero = FALSE;
  }
  CView* LabelView = Reserved53();
  if (LabelView != nullptr && (TextEvenZero || Text != 0) && LabelView->GetForegroundColour() != Text) {
    LabelView->SetForegroundColour(Text);
  }
  if (Frame != 0 && Frame != FrameColour) {
    FrameColour = Frame;
  }
  // Zero means no colour of its own for this state, so the last fill stays. A new fill asks for a
  // layout; a new frame colour alone does not.
  if (Fill != 0 && Fill != FillColour) {
    FillColour = Fill;
    if (View != nullptr) View->RequestLayout();
  }
}
