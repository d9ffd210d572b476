// CDateEdit: construction, the panel's opening and closing, the keys, the
// steps, Set and Cancel, the property tags and the colour rule. The time
// editor shares all of it but its fields.
#include "gui/widgets/date_edit.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/app/focus_manager.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/flow_layout.h"
#include "gui/widgets/typed_value.h"

namespace {

// Edits the day, month and year of an EFI_TIME record through a panel that replaces the value
// label. Enter opens the panel and copies the record into Fields; keys and step buttons then
// change only Fields and the labels showing them. Set writes Fields back and raises the activate
// event, while the other ways of closing leave the record alone. Editing is the shared switch: it
// gates the button handlers, selects the height rule and suspends the state colours. Raising an
// event can destroy the editor, so the result decides whether its members may still be touched.
constexpr INT32 kTextSize = 20;
constexpr UINT32 kDateColour = 0xFFFFFFFF;
constexpr UINT32 kFieldColour = 0xFF404040;
// Stepping the year wraps at these limits: up from 2100 gives 1990, down from 1990 gives 2100.
constexpr INT32 kYearFirst = 1990;
constexpr INT32 kYearLast = 2100;
constexpr UINT32 kEventClose = 13;

// Key actions are numbered apart from event codes: 9 is Enter here but activation as an event, and
// 13 is Esc here but the close event above.
enum : UINT32 { kKeyLeft = 1, kKeyRight = 2, kKeyUp = 3, kKeyDown = 4, kKeyEnter = 9, kKeyEsc = 13 };

// The property tags of the image roles: group (step up, step down, Set,
// Cancel) by kind (normal, focused, pressed).
constexpr UINT32 kImageDataTags[4][3] = {{519, 521, 522}, {523, 525, 526}, {529, 531, 532}, {533, 535, 536}};
// Indexed like the image roles, where role = group * 3 + kind. Tag 577 sits at group 2, kind 2, so
// it is role 8, the pressed image of Set.
constexpr UINT32 kImageSetTags[4][3] = {{565, 567, 568}, {569, 571, 573}, {574, 576, 577}, {578, 580, 581}};
constexpr UINT32 kImageIdTags[4][3] = {{582, 584, 585}, {586, 588, 589}, {590, 592, 593}, {594, 596, 597}};
constexpr UINT32 kFieldWidthTag = 527;
constexpr UINT32 kFieldHeightTag = 528;

// Climbs the parent chain from View; a view counts as within itself, and a null View gives FALSE.
BOOLEAN Within(CView* View, CView* Root) {
  for (CView* V = View; V != nullptr; V = V->GetParent()) {
    if (V == Root) return TRUE;
  }
  return FALSE;
}

}  // namespace

// Gregorian leap rule: 2000 has a 29 February, 2100 has not. A month outside 1 to 12 gives 0,
// which StepField takes as no limit to clamp to.
INT32 DaysInMonth(INT32 Month, INT32 Year) {
  switch (Month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: {
      BOOLEAN Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
      return Leap ? 29 : 28;
    }
    default: return 0;
  }
}

// Returns a borrowed pointer: the creation reference is dropped at once, so callers must not
// release the label.
CTextLabel* CDateEdit::NewLabel(CView* Parent, UINT32 Colour) {
  CTextLabel* Label = new CTextLabel(Parent);
  if (Label == nullptr) return nullptr;
  Label->Release();  // the label lives as long as its view
  Label->TextSize = GuiScaleSigned(kTextSize, GuiScaleY);
  Label->TextVAlign = kLabelAlignCentre;
  Label->Wrap = FALSE;
  Label->BreakAtWords = FALSE;
  if (CView* V = Label->GetView()) V->SetForegroundColour(Colour);
  return Label;
}

// Needs Panel to exist, as it becomes the button's parent. The editor's address travels as the
// event context, and the static handlers cast it back.
CButton* CDateEdit::NewButton(CONTROL_EVENT_CALLBACK Callback) {
  CButton* Button = new CButton(Panel);
  if (Button == nullptr) return nullptr;
  Button->Release();  // the panel holds it
  Button->SetEventContext(reinterpret_cast<UINT64>(this));
  Button->SetEventCallback(Callback);
  return Button;
}

CDateEdit::CDateEdit(CView* Parent) : CControl(Parent) {
  if (ContentView == nullptr) {
    return;
  }
  ValueLabel = NewLabel(ContentView, kDateColour);
  if (ValueLabel != nullptr && ValueLabel->GetView() != nullptr) {
    ValueLabel->GetView()->SetAutoHeight(TRUE);
    ValueLabel->GetView()->SetWidth(300);
    ValueLabel->GetView()->SetVisible(TRUE);
  }
  Panel = new CView(ContentView);
  if (Panel == nullptr) {
    return;
  }
  Layout = new CFlowLayout();
  if (Layout != nullptr) {
    Panel->SetLayout(Layout);
    Layout->Release();  // the panel holds it
  }
  // The panel and the value label take turns: opening hides the label and shows the panel, and
  // Close reverses that.
  Panel->SetVisible(FALSE);
  const CONTROL_EVENT_CALLBACK Ups[kDateEditFieldCount] = {UpEvent0, UpEvent1, UpEvent2};
  const CONTROL_EVENT_CALLBACK Downs[kDateEditFieldCount] = {DownEvent0, DownEvent1, DownEvent2};
  // The panel's children are made group by group: step up, fields, step down, then Set and Cancel.
  // With the widths from SizeButtons each group is three fields wide, one row of the flow.
  for (UINT32 Index = 0; Index < kDateEditFieldCount; Index++) StepUp[Index] = NewButton(Ups[Index]);
  for (UINT32 Index = 0; Index < kDateEditFieldCount; Index++) {
    FieldLabels[Index] = NewLabel(Panel, kFieldColour);
    CView* V = FieldLabels[Index] != nullptr ? FieldLabels[Index]->GetView() : nullptr;
    if (V != nullptr) {
      // The fields have no size until the width and height tags arrive in SetProperties.
      V->SetHeight(0);
      V->SetWidth(0);
      V->SetFocusable(TRUE);  // the fields take the focus while the panel is open
    }
    // FocusList runs parallel to FieldLabels, so a position in it is also the field's index.
    FocusList[Index] = V;
  }
  for (UINT32 Index = 0; Index < kDateEditFieldCount; Index++) StepDown[Index] = NewButton(Downs[Index]);
  SetButton = NewButton(SetEvent);
  CancelButton = NewButton(CancelEvent);
  CButton* const Both[2] = {SetButton, CancelButton};
  for (CButton* B : Both) {
    if (B != nullptr && B->GetView() != nullptr) B->GetView()->SetHitTestable(TRUE);
  }
  // Each role owns its GUID buffer, which the destructor frees. Starting from the common package
  // means that an image id alone is enough to show an image.
  for (UINT32 Index = 0; Index < kDateEditImageRoles; Index++) {
    ImageSets[Index] = static_cast<EFI_GUID*>(PoolAlloc(sizeof(EFI_GUID)));
    if (ImageSets[Index] != nullptr) *ImageSets[Index] = gGuiImagePackageGuid;
  }
}

CDateEdit::~CDateEdit() {
  if (HeightDelegate != nullptr) {
    // Forget comes before Release because the panel may still hold the delegate; Invoke does
    // nothing once its Owner is null.
    HeightDelegate->Forget();
    HeightDelegate->Release();
    HeightDelegate = nullptr;
  }
  FreePoolAndClear(&ValueText);
  for (UINT32 Index = 0; Index < kDateEditImageRoles; Index++) FreePoolAndClear(&ImageSets[Index]);
  // Cleared before the base destructor runs, so that it finds no holder here.
  QuestionData = nullptr;  // not the editor's
}

CView* CDateEdit::Reserved53() { return ValueLabel != nullptr ? ValueLabel->GetView() : nullptr; }

VOID CDateEdit::SetQuestionData(VOID* Holder) {
  // The old pointer is dropped first, so the base setter does not meet an earlier holder.
  QuestionData = nullptr;
  CControl::SetQuestionData(Holder);
}

// Hands out a pointer into ValueData, not a copy, so writing through it changes the control's
// value in place. A value shorter than an EFI_TIME is refused.
BOOLEAN CDateEdit::ValueRecord(EFI_TIME** Time) const {
  if (ValueData == nullptr || ValueSize < sizeof(EFI_TIME)) {
    return FALSE;  // no record to edit or to write
  }
  *Time = static_cast<EFI_TIME*>(ValueData);
  return TRUE;
}

// --- The fields of a date. ----------------------------------------------------

VOID CDateEdit::ReadFields(const EFI_TIME* Time) {
  // The index order day, month, year is relied on by WriteFields, StepField and FormatField;
  // change them together.
  Fields[0] = Time->Day;
  Fields[1] = Time->Month;
  Fields[2] = Time->Year;
}

VOID CDateEdit::WriteFields(EFI_TIME* Time) const {
  // Only the date members are written, so the hour, minute and the rest of the record keep their
  // values.
  Time->Day = static_cast<UINT8>(Fields[0]);
  Time->Month = static_cast<UINT8>(Fields[1]);
  Time->Year = static_cast<UINT16>(Fields[2]);
}

// Steps one field by one and wraps it without carrying into the next: December stepped up becomes
// January of the same year.
VOID CDateEdit::StepField(UINT32 Index, INT32 Direction) {
  INT32& Day = Fields[0];
  INT32& Month = Fields[1];
  INT32& Year = Fields[2];
  if (Index == 0) {
    // The day wraps within its current month: in February 2023, 28 stepped up gives 1, and 1
    // stepped down gives 28.
    INT32 Last = DaysInMonth(Month, Year);
    if (Direction > 0) {
      Day = Day >= Last ? 1 : Day + 1;
    } else {
      Day = Day <= 1 ? Last : Day - 1;
    }
    return;
  }
  if (Index == 1) {
    Month = Direction > 0 ? (Month >= 12 ? 1 : Month + 1) : (Month <= 1 ? 12 : Month - 1);
  } else {
    Year = Direction > 0 ? (Year == kYearLast ? kYearFirst : Year + 1) : (Year == kYearFirst ? kYearLast : Year - 1);
  }
  // The day never stands beyond its month: 31 January with the month
  // stepped up shows (and writes) 29 or 28 February.
  INT32 Last = DaysInMonth(Month, Year);
  // A year step can need this too: 29 February 2024 stepped to 2025 becomes 28. The day is shown
  // here because Step redraws only the field that was stepped.
  if (Last != 0 && Day > Last) {
    Day = Last;
    ShowField(0);
  }
}

VOID CDateEdit::FormatField(UINT32 Index, CHAR16* Text) const {
  // " %02d " for day and month, "%04d" for the year; at most 5 characters.
  INT32 Value = Fields[Index] < 0 ? 0 : Fields[Index];
  UINTN At = 0;
  // Every field comes out four characters wide: day 7 as a space, 07 and a space, year 2024 as its
  // four digits. With the terminator, Text needs room for five.
  if (Index == 2) {
    Text[At++] = static_cast<CHAR16>(u'0' + (Value / 1000) % 10);
    Text[At++] = static_cast<CHAR16>(u'0' + (Value / 100) % 10);
  } else {
    Text[At++] = u' ';
  }
  Text[At++] = static_cast<CHAR16>(u'0' + (Value / 10) % 10);
  Text[At++] = static_cast<CHAR16>(u'0' + Value % 10);
  if (Index != 2) Text[At++] = u' ';
  Text[At] = 0;
}

VOID CDateEdit::ShowField(UINT32 Index) {
  CHAR16 Text[kDateEditFieldTextChars] = {};
  FormatField(Index, Text);
  if (FieldLabels[Index] != nullptr) FieldLabels[Index]->SetText(Text);  // the label keeps a copy
}

VOID CDateEdit::Step(UINT32 Index, INT32 Direction) {
  StepField(Index, Direction);
  ShowField(Index);
}

// --- Opening and closing. -----------------------------------------------------

BOOLEAN CDateEdit::BeginEdit() {
  EFI_TIME* Time = nullptr;
  // Refuses before anything is changed, so a failed opening leaves the panel as it was.
  if (!ValueRecord(&Time) || Panel == nullptr) {
    return FALSE;
  }
  // EndEdit sets these buttons to hidden, so each opening has to enable them again.
  for (UINT32 Index = 0; Index < kDateEditFieldCount; Index++) {
    if (StepUp[Index] != nullptr) StepUp[Index]->SetState(kControlStateEnabled);
    if (StepDown[Index] != nullptr) StepDown[Index]->SetState(kControlStateEnabled);
  }
  if (SetButton != nullptr) SetButton->SetState(kControlStateEnabled);
  if (CancelButton != nullptr) CancelButton->SetState(kControlStateEnabled);
  for (CView* Field : FocusList) {
    if (Field != nullptr) Field->SetVisible(TRUE);
  }
  Panel->SetVisible(TRUE);
  // Read afresh at each opening, so steps abandoned in an earlier session do not come back.
  ReadFields(Time);
  for (UINT32 Index = 0; Index < kDateEditFieldCount; Index++) ShowField(Index);
  struct {
    CButton* Button;
    const CHAR16* Text;
    INT32 X;
  } Faces[2] = {{SetButton, u"Set", 30}, {CancelButton, u"Cancel", 15}};
  for (auto& Face : Faces) {
    if (Face.Button == nullptr || Face.Button->GetLabel() == nullptr) continue;
    CView* LabelView = Face.Button->GetLabel()->GetView();
    LabelView->SetX(Face.X);
    LabelView->SetVAlign(kViewAlignCentre);
    LabelView->SetAutoSize(TRUE);
    Face.Button->SetText(Face.Text);
  }
  // The fields stand behind the editor in the focus order only while the panel is open; EndEdit
  // takes them out again.
  InsertFocusablesAfter(View, FocusList, kDateEditFieldCount);
  // Starts at 1 because MarkField below gives field 0 its glow, colour and focus.
  for (UINT32 Index = 1; Index < kDateEditFieldCount; Index++) {
    if (FocusList[Index] != nullptr) {
      FocusList[Index]->SetBoxGlow(FALSE);
      FocusList[Index]->SetForegroundColour(TextColour);
    }
  }
  MarkField(-1, 0);
  return TRUE;
}

// Moves the glow, the focus colour and the keyboard focus together; a negative index means no
// field on that side. The current field is not stored anywhere: FocusedField later finds it from
// the focus itself.
VOID CDateEdit::MarkField(INT32 Old, INT32 New) {
  if (Old >= 0 && FocusList[Old] != nullptr) {
    FocusList[Old]->SetBoxGlow(FALSE);
    FocusList[Old]->SetForegroundColour(TextColour);
  }
  if (New >= 0 && FocusList[New] != nullptr) {
    FocusList[New]->SetBoxGlow(TRUE);
    FocusList[New]->SetForegroundColour(Colours[0]);
    if (CGuiApplication* App = PeekGuiApplication()) App->SetFocus(FocusList[New]);
  }
}

VOID CDateEdit::EndEdit() {
  for (UINT32 Index = 0; Index < kDateEditFieldCount; Index++) {
    if (StepUp[Index] != nullptr) StepUp[Index]->SetState(kControlStateHidden);
    if (StepDown[Index] != nullptr) StepDown[Index]->SetState(kControlStateHidden);
  }
  if (SetButton != nullptr) SetButton->SetState(kControlStateHidden);
  if (CancelButton != nullptr) CancelButton->SetState(kControlStateHidden);
  for (CView* Field : FocusList) {
    if (Field != nullptr) Field->SetVisible(FALSE);
  }
  if (Panel != nullptr) Panel->SetVisible(FALSE);
  // The focus goes back to the editor before the fields leave the focus order, so it does not rest
  // on a view being removed.
  if (CGuiApplication* App = PeekGuiApplication()) App->SetFocus(View);
  RemoveFocusablesAfter(View, FocusList, kDateEditFieldCount);
}

BOOLEAN CDateEdit::Close() {
  // Cleared before EndEdit, so that height and colour updates run during the closing already
  // follow the closed rules.
  Editing = FALSE;
  EndEdit();
  if (Reserved53() != nullptr) Reserved53()->SetVisible(TRUE);
  UINT32 Closed = kPanelClosed;
  // Raised last, since the owner may destroy the editor in the callback; FALSE tells the caller
  // that it is gone. Closed is a local, so the extra is valid only during the call.
  return RaiseControlEvent(this, kEventPageTick, &Closed, RaiseGuard::CallbackOnly);
}

VOID CDateEdit::Commit() {
  EFI_TIME* Time = nullptr;
  // The record is looked up again instead of being kept from the opening. If there is none by now,
  // the panel closes without an activate event.
  if (ValueRecord(&Time)) {
    WriteFields(Time);
    if (!RaiseControlEvent(this, kEventActivate, Time, RaiseGuard::CallbackOnly)) {
      return;  // the owner destroyed the editor
    }
  }
  Close();
}

// Raises the same code as Set, but with a null extra where Set passes the record; that is how the
// owner tells them apart. Esc skips this event and goes straight to Close.
VOID CDateEdit::CancelPanel() {
  if (RaiseControlEvent(this, kEventActivate, nullptr, RaiseGuard::CallbackOnly)) {
    Close();
  }
}

// --- Handlers. ----------------------------------------------------------------

VOID CDateEdit::StepEvent(UINT64 Context, CONTROL_EVENT* Event, UINT32 Index, INT32 Direction) {
  CDateEdit* Edit = reinterpret_cast<CDateEdit*>(Context);
  // Buttons report focus changes through the same callback, so every code but activation is
  // dropped. Once the panel is closed, late events do nothing.
  if (Edit != nullptr && Event != nullptr && Event->Code == kEventActivate && Edit->Editing) {
    Edit->Step(Index, Direction);
  }
}

VOID CDateEdit::SetEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {
  CDateEdit* Edit = reinterpret_cast<CDateEdit*>(Context);
  if (Edit == nullptr || Event == nullptr || !Edit->Editing) return;
  if (Event->Code == kEventActivate) {
    Edit->Commit();
  } else if (Event->Code == kEventClose) {
    // A close event shuts the panel without writing the record or raising activate.
    Edit->Close();
  }
}

VOID CDateEdit::CancelEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {
  CDateEdit* Edit = reinterpret_cast<CDateEdit*>(Context);
  if (Edit == nullptr || Event == nullptr || !Edit->Editing) return;
  if (Event->Code == kEventActivate) {
    Edit->CancelPanel();
  } else if (Event->Code == kEventClose) {
    Edit->Close();
  }
}

// --- Keys and pointer. --------------------------------------------------------

INT32 CDateEdit::FocusedField() const {
  CView* Focused = nullptr;
  // The cast is needed because FocusNavigate is not const; this call only asks which view has the
  // focus.
  const_cast<CDateEdit*>(this)->FocusNavigate(kFocusFindCurrent, &Focused);
  for (UINT32 Index = 0; Index < kDateEditFieldCount; Index++) {
    if (Focused != nullptr && Focused == FocusList[Index]) return static_cast<INT32>(Index);
  }
  // Also the answer while Set or Cancel has the focus, which callers take as no field.
  return -1;
}

VOID CDateEdit::MoveField(INT32 Direction) {
  INT32 From = FocusedField();
  if (From < 0) return;
  // Adding the count keeps the left operand from going negative: left from field 0 is (0 + 3 - 1)
  // % 3 = 2, right from field 2 is (2 + 3 + 1) % 3 = 0.
  INT32 To = (From + static_cast<INT32>(kDateEditFieldCount) + Direction) % static_cast<INT32>(kDateEditFieldCount);
  MarkField(From, To);
}

BOOLEAN CDateEdit::OnKey(UINT32 Action) {
  if (!Editing) {
    if (Action == kKeyEnter) {
      EFI_TIME* Time = nullptr;
      if (State == kControlStateDisabled || State == kControlStateHidden || !ValueRecord(&Time)) {
        return FALSE;  // nothing to open (no record is edited)
      }
      // Has to run before Editing is set, since ApplyStateColours returns at once while editing.
      ApplyStateColours();
      Editing = TRUE;
      UINT32 Opened = kPanelOpened;
      if (!RaiseControlEvent(this, kEventPageTick, &Opened, RaiseGuard::CallbackOnly)) {
        // The owner destroyed the editor during the event; the key still counts as handled and no
        // member is touched.
        return TRUE;
      }
      if (Reserved53() != nullptr) Reserved53()->SetVisible(FALSE);
      // With Editing set, this takes the open branch and sizes the content and panel; the view
      // then follows the panel's height.
      OnHeightChanged();
      if (View != nullptr && Panel != nullptr) View->SetHeight(Panel->GetHeight());
      BeginEdit();
      return TRUE;
    }
    if (Action == kKeyEsc) {
      // Reported as unhandled, so the caller can use Esc for itself while the panel is closed.
      return FALSE;
    }
    return CControl::OnKey(Action);
  }
  CView* Focused = nullptr;
  FocusNavigate(kFocusFindCurrent, &Focused);
  CView* SetView = SetButton != nullptr ? SetButton->GetView() : nullptr;
  CView* CancelView = CancelButton != nullptr ? CancelButton->GetView() : nullptr;
  BOOLEAN OnButtons = Focused != nullptr && (Focused == SetView || Focused == CancelView);
  switch (Action) {
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown: {
      if (Focused == nullptr) return FALSE;
      if (OnButtons) {
        // With just two buttons, any arrow key moves to the other one.
        if (CGuiApplication* App = PeekGuiApplication()) App->SetFocus(Focused == SetView ? CancelView : SetView);
        return TRUE;
      }
      INT32 Field = FocusedField();
      // The focus is on neither a field nor a button: the key is swallowed without effect.
      if (Field < 0) return TRUE;
      if (Action == kKeyLeft || Action == kKeyRight) {
        MoveField(Action == kKeyLeft ? -1 : 1);
      } else {
        Step(static_cast<UINT32>(Field), Action == kKeyUp ? 1 : -1);
      }
      return TRUE;
    }
    case kKeyEnter:
      Commit();
      return TRUE;
    case kKeyEsc:
      Close();
      return TRUE;
    default:
      return FALSE;
  }
}

VOID CDateEdit::OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden || Hit == nullptr || !Editing) {
    return;
  }
  // A release on the editor or any part of its panel keeps it open.
  if (Within(Hit, View)) {
    return;
  }
  // Closes without Commit, so the steps made so far are discarded.
  Close();
}

VOID CDateEdit::OnSetFocus() {
  // The base goes first, so that the colours are chosen from the new focus state.
  CControl::OnSetFocus();
  ApplyStateColours();
}

VOID CDateEdit::OnKillFocus() {
  CControl::OnKillFocus();
  ApplyStateColours();
}

// --- Geometry. ----------------------------------------------------------------

VOID CDateEdit::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) return;
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  CView* LabelView = Reserved53();
  // A label that sizes itself keeps its width, and the panel is then left alone as well.
  if (LabelView != nullptr && !LabelView->GetAutoWidth()) {
    LabelView->SetWidth(ContentView->GetWidth());
    if (Panel != nullptr) Panel->SetWidth(ContentView->GetWidth());
  }
}

// Three cases: closed, the content follows the view; open with an automatic panel height, the
// content and panel follow the layout; open with a fixed height, label and panel both follow the
// content view.
VOID CDateEdit::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) return;
  CView* LabelView = Reserved53();
  if (!Editing) {
    ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
    if (LabelView != nullptr && !LabelView->GetAutoHeight()) LabelView->SetHeight(ContentView->GetHeight());
    return;
  }
  if (Panel != nullptr && Panel->GetAutoHeight() && Layout != nullptr) {
    // Setting the heights below can make the layout run again and call back here through the
    // delegate; an unchanged content height ends that round.
    if (Layout->ContentHeight == PanelHeight) return;
    PanelHeight = Layout->ContentHeight;
    // A content height of -1 is taken as 0.
    INT32 Height = PanelHeight == -1 ? 0 : PanelHeight;
    ContentView->SetHeight(Height);
    Panel->SetHeight(Height);
    return;
  }
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  if (LabelView != nullptr) LabelView->SetHeight(ContentView->GetHeight());
  if (Panel != nullptr) Panel->SetHeight(ContentView->GetHeight());
}

VOID CDateEdit::CPanelHeightDelegate::Invoke() {
  if (Owner != nullptr) static_cast<CDateEdit*>(Owner)->OnHeightChanged();
}

// --- Value and state. ---------------------------------------------------------

VOID CDateEdit::SetValueData(VOID* Buffer, UINTN Size) {
  // The base call comes first because the text below is built from the ValueData and ValueSize it
  // leaves behind.
  CControl::SetValueData(Buffer, Size);
  CView* LabelView = Reserved53();
  if (ValueData != nullptr) {
    FreePoolAndClear(&ValueText);
    ValueText = ValueToText(ValueData, ValueSize, ValueKind, 0);
    if (ValueText != nullptr && ValueText[0] != 0 && ValueLabel != nullptr) ValueLabel->SetText(ValueText);
  }
  if (LabelView == nullptr || View == nullptr) return;
  BOOLEAN Empty = ValueText == nullptr || ValueText[0] == 0;
  // Only automatic dimensions are fitted: a label 24 high with a vertical inset of 3 makes the
  // view 30 high, and an empty text collapses it to 0.
  if (LabelView->GetAutoHeight()) View->SetHeight(Empty ? 0 : LabelView->GetHeight() + 2 * ContentInsetY);
  if (LabelView->GetAutoWidth()) View->SetWidth(Empty ? 0 : LabelView->GetWidth() + 2 * ContentInsetX);
}

VOID CDateEdit::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  if (View == nullptr) return;
  if (NewState == kControlStateHidden) {
    // A hidden view needs no colours; leaving this state shows it again and picks them then.
    View->SetVisible(FALSE);
    return;
  }
  View->SetVisible(TRUE);
  ApplyStateColours();
}

VOID CDateEdit::ApplyStateColours() {
  // While the panel is open MarkField owns the field colours; a hover or focus change here would
  // wipe out the mark.
  if (Editing) return;
  UINT32 Colour = TextColour;
  // Disabled outranks hover and hover outranks focus, but a colour of 0 counts as unset and falls
  // through. A disabled, hovered editor without a disabled colour takes the hover colour.
  if (State == kControlStateDisabled && Colours[1] != 0) {
    Colour = Colours[1];
  } else if (Hovered != 0 && Colours[2] != 0) {
    Colour = Colours[2];
  } else if (Focused && Colours[0] != 0) {
    Colour = Colours[0];
  }
  if (Colour == 0) return;
  CView* Targets[1 + kDateEditFieldCount] = {Reserved53(), FocusList[0], FocusList[1], FocusList[2]};
  for (CView* V : Targets) {
    if (V != nullptr && V->GetForegroundColour() != Colour) V->SetForegroundColour(Colour);
  }
}

// --- Properties. --------------------------------------------------------------

VOID CDateEdit::SizeButtons() {
  // The step buttons are as wide as a field and two thirds as high; Set
  // and Cancel share the width of the three fields.
  CView* Field = FocusList[0];
  if (Field == nullptr) return;
  // Field 0 stands for all three, as they get the same size. A 60 x 30 field gives step buttons of
  // 60 x 20 and Set and Cancel of 90 x 30, together 180 wide like three fields.
  INT32 W = Field->GetWidth();
  INT32 H = Field->GetHeight();
  for (UINT32 Index = 0; Index < kDateEditFieldCount; Index++) {
    CButton* const Pair[2] = {StepUp[Index], StepDown[Index]};
    for (CButton* B : Pair) {
      if (B == nullptr || B->GetView() == nullptr) continue;
      B->GetView()->SetWidth(W);
      B->GetView()->SetHeight(H * 2 / 3);
    }
  }
  CButton* const Faces[2] = {SetButton, CancelButton};
  for (CButton* B : Faces) {
    if (B == nullptr || B->GetView() == nullptr) continue;
    B->GetView()->SetWidth(W * 3 / 2);
    B->GetView()->SetHeight(H);
  }
}

// Out must have room for three entries; groups with a single button fill the rest with null. Role
// 4 is group 1, the step-down buttons, and its remainder 1 is the focused image.
CButton* CDateEdit::RoleButtons(UINT32 Role, CButton** Out) const {
  UINT32 Group = Role / 3;
  if (Group == 0) {
    for (UINT32 I = 0; I < 3; I++) Out[I] = StepUp[I];
  } else if (Group == 1) {
    for (UINT32 I = 0; I < 3; I++) Out[I] = StepDown[I];
  } else {
    Out[0] = Group == 2 ? SetButton : CancelButton;
    Out[1] = Out[2] = nullptr;
  }
  return Out[0];
}

VOID CDateEdit::ApplyRoleImage(UINT32 Role) {
  // An id of 0 means no image has been named yet, so a GUID that arrives first is just stored and
  // takes effect with the id.
  if (ImageSets[Role] == nullptr || ImageIds[Role] == 0) return;
  CButton* Group[3] = {};
  RoleButtons(Role, Group);
  for (CButton* B : Group) {
    if (B == nullptr) continue;
    switch (Role % 3) {
      case 0: B->SetNormalImage(sizeof(EFI_GUID), ImageSets[Role], ImageIds[Role]); break;
      case 1: SetFocusImageAndMark(B, sizeof(EFI_GUID), ImageSets[Role], ImageIds[Role]); break;
      default: SetPressedImageAndMark(B, sizeof(EFI_GUID), ImageSets[Role], ImageIds[Role]); break;
    }
    // Lets the new image show at once for the state the button is in.
    B->ApplyStateColours();
  }
}

VOID CDateEdit::SetProperties(PROPERTY_ENTRY* List) {
  // The base reads the list first; the font, background and metrics used after the loop are the
  // editor's own members.
  CControl::SetProperties(List);
  CView* LabelView = Reserved53();
  if (LabelView == nullptr || Panel == nullptr) return;
  CButton* const Faces[2] = {SetButton, CancelButton};
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    UINT64 Value = 0;
    BOOLEAN HasValue = PropertyReadUnsigned(Entry, 4, &Value);
    UINT32 Tag = Entry->Tag;
    // Set and Cancel take their colours and font from the editor's own list; the step buttons get
    // only images from it.
    for (CButton* B : Faces) {
      if (B == nullptr || !HasValue) continue;
      CView* BLabel = B->GetLabel() != nullptr ? B->GetLabel()->GetView() : nullptr;
      switch (Tag) {
        case kPropTextColour: B->TextColour = static_cast<UINT32>(Value); if (BLabel) BLabel->SetForegroundColour(B->TextColour); break;
        case kPropBackgroundColour: B->BackgroundColour = static_cast<UINT32>(Value); break;
        case kPropFontGuid: B->SetFontGuid(Entry->Size, PropertyValue(Entry)); if (B->GetLabel()) B->GetLabel()->FontGuid = B->FontGuid; break;
        case kPropFontSize: if (B->GetLabel()) B->GetLabel()->TextSize = static_cast<INT32>(Value); break;
        case 314: B->Colours[0] = static_cast<UINT32>(Value); break;
        case 315: B->Colours[1] = static_cast<UINT32>(Value); break;
        case 316: B->Colours[2] = static_cast<UINT32>(Value); break;
        default: break;
      }
    }
    if (Tag == kPropTextFlag && HasValue) {
      ValueLabel->TextVAlign = static_cast<INT32>(Value & 0xFF);
      LabelView->RequestLayout();
    } else if (Tag == kPropWidgetLength1 && HasValue) {
      LabelView->SetX(static_cast<INT32>(Value));
    } else if (Tag == kPropWidgetLength2 && HasValue) {
      ValueLabel->PaddingX = GuiScaleSigned(static_cast<INT32>(Value), GuiScaleX);
    } else if ((Tag == kFieldWidthTag || Tag == kFieldHeightTag) && HasValue) {
      for (CView* Field : FocusList) {
        if (Field == nullptr) continue;
        if (Tag == kFieldWidthTag) Field->SetWidth(static_cast<INT32>(Value));
        else Field->SetHeight(static_cast<INT32>(Value));
      }
      // Run after either dimension, so the buttons end up right whichever of the two tags comes
      // first.
      SizeButtons();
    }
    for (UINT32 Group = 0; Group < 4; Group++) {
      for (UINT32 Kind = 0; Kind < 3; Kind++) {
        UINT32 Role = Group * 3 + Kind;
        if (Tag == kImageSetTags[Group][Kind] && ImageSets[Role] != nullptr) {
          PropertyCopyField(Entry, ImageSets[Role], sizeof(EFI_GUID));
          ApplyRoleImage(Role);
        } else if (Tag == kImageIdTags[Group][Kind] && PropertyReadUnsigned(Entry, 2, &Value)) {
          ImageIds[Role] = static_cast<UINT16>(Value);
          ApplyRoleImage(Role);
        } else if (Tag == kImageDataTags[Group][Kind] && Entry->Size != 0) {
          // An image carried in the entry goes straight to the buttons with id 0 and is not
          // recorded in ImageSets or ImageIds. A later set or id tag for this role replaces it if
          // the stored id is not 0.
          CButton* Buttons[3] = {};
          RoleButtons(Role, Buttons);
          for (CButton* B : Buttons) {
            if (B == nullptr) continue;
            if (Kind == 0) B->SetNormalImage(Entry->Size, PropertyValue(Entry), 0);
            else if (Kind == 1) SetFocusImageAndMark(B, Entry->Size, PropertyValue(Entry), 0);
            else SetPressedImageAndMark(B, Entry->Size, PropertyValue(Entry), 0);
          }
        }
      }
    }
  }
  ValueLabel->FontGuid = FontGuid;
  // A font size of 0 keeps the size the label already has.
  if (FontSize != 0) {
    ValueLabel->TextSize = static_cast<INT32>(FontSize);
    LabelView->RequestLayout();
  }
  if (BackgroundColour != 0) {
    LabelView->SetBackgroundColour(BackgroundColour);
    for (CView* Field : FocusList) {
      if (Field != nullptr) Field->SetBackgroundColour(BackgroundColour);
    }
  }
  if (View != nullptr) LabelView->SetWidth(View->GetWidth());
  if (Layout != nullptr) {
    Layout->SetMarginX(GuiScaleSigned(static_cast<INT32>(Metrics[2]), GuiScaleX));
    Layout->SetMarginY(GuiScaleSigned(static_cast<INT32>(Metrics[3]), GuiScaleY));
    Layout->SetGapX(GuiScaleSigned(static_cast<INT32>(Metrics[4]), GuiScaleX));
    Layout->SetGapY(GuiScaleSigned(static_cast<INT32>(Metrics[5]), GuiScaleY));
    // Arranged once, after the loop has sized the fields and buttons and the margins and gaps are
    // set, since all of them decide the result.
    Layout->Arrange(Panel);
  }
  if (View != nullptr && View->GetAutoHeight()) {
    Panel->SetAutoHeight(TRUE);
    // SetProperties can run more than once, so the subscription is made only the first time. The
    // editor keeps its own reference until the destructor.
    if (HeightDelegate == nullptr) {
      HeightDelegate = new CPanelHeightDelegate(this);
      if (HeightDelegate != nullptr) Panel->AddSubscriber(HeightDelegate, kViewNotifyLayoutRerun);
    }
    OnHeightChanged();
  } else if (View != nullptr) {
    // Without automatic height the view's height is imposed on the content and panel, whatever the
    // layout needs.
    ContentView->SetHeight(View->GetHeight());
    Panel->SetHeight(View->GetHeight());
  }
}
