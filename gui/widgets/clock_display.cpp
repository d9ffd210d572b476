// CClockDisplay: construction, the tick, the label layout and the colour
// rule.
#include "gui/widgets/clock_display.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/day_of_week.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/typed_value.h"

namespace {

// Shows date, time and weekday in three labels next to a button and reports activation to the
// owner. The constructor builds the children and registers the timer callback; SetProperties and
// Tick both read the firmware's clock and hand the result to ShowTexts, which replaces the texts
// the object owns. A click, the activate key and the button all end in Activate. Hover and focus
// changes only recolour the labels.
constexpr UINT32 kLabelColour = 0xFFFFFFFF;
constexpr INT32 kTimeTextSize = 32;
constexpr INT32 kSmallTextSize = 12;
constexpr INT32 kButtonSize = 18;
constexpr INT32 kButtonX = 152;
constexpr INT32 kSideWidth = 70;
constexpr INT32 kSideHeight = 15;
constexpr INT32 kTimeWidth = 82;
constexpr INT32 kTimeHeight = 36;
constexpr UINT32 kDateKind = 108;
constexpr UINT32 kShortTimeKind = 116;
constexpr UINT32 kButtonHoverLeft = 28;
constexpr UINT32 kButtonHoverEntered = 29;
constexpr UINT32 kButtonImageRecordA = 5;  // tags 377 / 382
constexpr UINT32 kButtonImageRecordB = 6;  // tags 378 / 383

// Not translated: the names are built into the program.
const CHAR16* const kWeekdayNames[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday",
                                        u"Thursday", u"Friday", u"Saturday"};

INT32 ScaleX(INT32 V) { return GuiScaleSigned(V, GuiScaleX); }
INT32 ScaleY(INT32 V) { return GuiScaleSigned(V, GuiScaleY); }

CTextLabel* NewLabel(CView* Parent, INT32 TextSize) {
  CTextLabel* Label = new CTextLabel(Parent);
  if (Label == nullptr) return nullptr;
  Label->Release();  // the label lives as long as its view
  Label->TextSize = ScaleY(TextSize);
  Label->TextVAlign = kLabelAlignCentre;
  if (Label->GetView() != nullptr) Label->GetView()->SetForegroundColour(kLabelColour);
  return Label;
}

CHAR16* CopyText(const CHAR16* Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) ++Length;
  // One more character for the terminator. The caller owns the copy; null on failure makes Replace
  // keep the old text.
  CHAR16* Copy = static_cast<CHAR16*>(PoolAlloc((Length + 1) * sizeof(CHAR16)));
  if (Copy != nullptr) MemCopy(Copy, Text, (Length + 1) * sizeof(CHAR16));
  return Copy;
}

// Puts a new text in place of *Held and on the label; a text that could
// not be made leaves both as they were.
VOID Replace(CHAR16** Held, CHAR16* Text, CTextLabel* Label) {
  // Takes over Text: the next Replace or the destructor frees it, so it must be a pool block and
  // not the one already held.
  if (Text == nullptr) return;
  FreePoolAndClear(Held);
  *Held = Text;
  if (Label != nullptr) Label->SetText(Text);
}

// Y is reckoned from the control's and the label's heights, which are
// screen heights already: it is not scaled again (scaled twice, the
// weekday would fall below the control on a screen taller than 768).
VOID Place(CTextLabel* Label, INT32 X, INT32 Width, INT32 Height, INT32 Y) {
  CView* V = Label != nullptr ? Label->GetView() : nullptr;
  if (V == nullptr) return;
  V->SetWidth(Width);
  V->SetHeight(Height);
  V->SetX(X);
  V->SetY(Y);
}

}  // namespace

CClockDisplay::CClockDisplay(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    TimeLabel = NewLabel(ContentView, kTimeTextSize);
    DateLabel = NewLabel(ContentView, kSmallTextSize);
    WeekdayLabel = NewLabel(ContentView, kSmallTextSize);
    Button = new CButton(ContentView);
    if (Button != nullptr) {
      Button->Release();  // the content view keeps it
      // The button hands this address back as Context, and ButtonEvent turns it into the clock
      // again.
      Button->SetEventContext(reinterpret_cast<UINT64>(this));
      Button->SetEventCallback(&ButtonEvent);
      CView* ButtonView = Button->GetView();
      if (ButtonView != nullptr) {
        ButtonView->SetWidth(ScaleX(kButtonSize));
        ButtonView->SetHeight(ScaleY(kButtonSize));
        ButtonView->SetX(ScaleX(kButtonX));
        ButtonView->SetY(0);
      }
    }
  }
  if (View != nullptr) View->SetFocusable(TRUE);
  TimerHandle = GetTimerManager()->AddCallback(&TickCallback, 1);
}

CClockDisplay::~CClockDisplay() {
  // Only a handle that names a callback timer is removed: 0 and kTimerHandleNone stand for no
  // timer, and the base bit marks callback handles.
  if (TimerHandle != 0 && TimerHandle != kTimerHandleNone && (TimerHandle & kTimerCallbackHandleBase) != 0) {
    GetTimerManager()->RemoveTimer(TimerHandle);
  }
  // The timer goes before the texts are freed, because a tick would replace them.
  TimerHandle = kTimerHandleNone;
  FreePoolAndClear(&DateText);
  FreePoolAndClear(&TimeText);
  FreePoolAndClear(&WeekdayText);
}

VOID CClockDisplay::ButtonEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {
  CClockDisplay* Clock = reinterpret_cast<CClockDisplay*>(Context);
  if (Clock == nullptr) return;
  // Codes 28 and 29 are dropped, or merely moving the pointer over the button would activate the
  // clock. Every other code, and a null event, counts as activation.
  if (Event == nullptr || (Event->Code != kButtonHoverLeft && Event->Code != kButtonHoverEntered)) Clock->Activate();
}

VOID CClockDisplay::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) return;
  Activate();
}

VOID CClockDisplay::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // A second enter without a leave between is dropped, so the parent is told once.
  if (State == kControlStateDisabled || State == kControlStateHidden || Hovered == 1) return;
  CControl::OnPointerEnter(X, Y, Buttons, Hit);
  Hovered = 1;
  ApplyStateColours();
  CView* Parent = View != nullptr ? View->GetParent() : nullptr;
  // Hover is handed on to the parent view and not raised as a control event, so what surrounds the
  // clock can react too.
  if (Parent != nullptr) Parent->FirePointerEnter(X, Y, Buttons, Hit);
}

VOID CClockDisplay::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) return;
  CControl::OnPointerLeave(X, Y, Buttons, Hit);
  Hovered = 0;
  ApplyStateColours();
  CView* Parent = View != nullptr ? View->GetParent() : nullptr;
  if (Parent != nullptr) Parent->FirePointerLeave(X, Y, Buttons, Hit);
}

BOOLEAN CClockDisplay::OnKey(UINT32 Action) {
  if (Action == kEventActivate) {
    if (State == kControlStateEnabled) Activate();
    // The key is taken in every state, but it activates only an enabled clock; it does not fall
    // through to the base.
    return TRUE;
  }
  return CControl::OnKey(Action);
}

VOID CClockDisplay::OnSetFocus() {
  CControl::OnSetFocus();
  ApplyStateColours();
}

VOID CClockDisplay::OnKillFocus() {
  CControl::OnKillFocus();
  ApplyStateColours();
}

VOID CClockDisplay::Activate() { RaiseControlEvent(this, kEventActivate, nullptr, RaiseGuard::Full); }

VOID CClockDisplay::ShowButtonImage(UINT32 Record) {
  const CONTROL_IMAGE_RECORD& Image = Images[Record];
  CView* ButtonView = Button != nullptr ? Button->GetView() : nullptr;
  // Without both a GUID and an id the button keeps its present image.
  if (ButtonView == nullptr || Image.Guid == nullptr || Image.ImageId == 0) return;
  ButtonView->SetBackgroundImageEnabled(TRUE);
  ButtonView->SetImageById(Image.Guid, Image.ImageId);
}

VOID CClockDisplay::SetProperties(PROPERTY_ENTRY* List) {
  // Must come first: Images and FontGuid, read below, are inherited and not filled by this method.
  CControl::SetProperties(List);
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    // The base call has already gone through the whole list, so the GUID and id entries of a
    // record may stand in either order. If the list has entries for both records, the later one
    // decides the image.
    if (Entry->Tag == kPropIconGuidFirst || Entry->Tag == kPropIconIdFirst) ShowButtonImage(kButtonImageRecordA);
    if (Entry->Tag == kPropIconGuidFirst + 1 || Entry->Tag == kPropIconIdFirst + 1) ShowButtonImage(kButtonImageRecordB);
  }
  if (FontGuid != nullptr) {
    CTextLabel* const Labels[] = {DateLabel, TimeLabel, WeekdayLabel};
    for (CTextLabel* Label : Labels) {
      // The labels share the control's pointer; no copy is made.
      if (Label != nullptr) Label->FontGuid = FontGuid;
    }
  }
  EFI_TIME Time;
  // Texts appear at once and not only with the first tick; if the clock cannot be read, the labels
  // stay as they are.
  if (ReadTime(&Time)) ShowTexts(Time);
  LayOutLabels();
}

// Each label takes its size, then its y from the control's height H and
// its own height h as it now is.
VOID CClockDisplay::LayOutLabels() {
  const INT32 H = View != nullptr ? View->GetHeight() : 0;
  const INT32 Side = ScaleY(kSideHeight);
  const INT32 Big = ScaleY(kTimeHeight);
  // Unscaled with H = 60 and Side = 15, y is 15 - 7 + 4 = 12: centred on the upper quarter, then 4
  // lower.
  Place(DateLabel, 0, ScaleX(kSideWidth), Side, H / 4 - Side / 2 + 4);
  // Starts where the side labels end: unscaled 70 + 82 = 152, which is the button's x. With H = 60
  // and Big = 36, y is 30 - 18 - 2 = 10.
  Place(TimeLabel, ScaleX(kSideWidth), ScaleX(kTimeWidth), Big, H / 2 - Big / 2 - 2);
  // Centred on three quarters of the height: with H = 60, 15 + 30 - 7 = 38.
  Place(WeekdayLabel, 0, ScaleX(kSideWidth), Side, H / 4 + H / 2 - Side / 2);
}

BOOLEAN CClockDisplay::ReadTime(EFI_TIME* Time) {
  // Without runtime services there is no time to show, and callers treat that like a failed read.
  if (gRT == nullptr) return FALSE;
  return !EFI_ERROR(gRT->GetTime(Time, nullptr));
}

VOID CClockDisplay::ShowTexts(const EFI_TIME& Time) {
  Weekday = DayOfWeek(&Time);
  // Each text is made anew and handed to Replace, so a failed conversion keeps only that label's
  // old text while the others move on.
  Replace(&DateText, ValueToText(&Time, sizeof(Time), kDateKind, 0), DateLabel);
  Replace(&TimeText, TimeToText(&Time, kShortTimeKind), TimeLabel);
  // The remainder keeps the index inside the seven names: 0 is Sunday, and 8 would give Monday.
  // The constant is copied because Replace later frees what it holds.
  Replace(&WeekdayText, CopyText(kWeekdayNames[Weekday % 7]), WeekdayLabel);
}

VOID CClockDisplay::Tick() {
  EFI_TIME Time;
  // A failed read leaves the last texts standing until a later tick succeeds.
  if (ReadTime(&Time)) ShowTexts(Time);
}

// The value has no effect on the labels, whose texts come from the firmware's clock alone.
VOID CClockDisplay::SetValueData(VOID* Buffer, UINTN Size) { CControl::SetValueData(Buffer, Size); }

VOID CClockDisplay::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  // The button is a control of its own, so it has to be given the state as well to be disabled or
  // hidden with the clock.
  if (Button != nullptr) Button->SetState(NewState);
}

CView* CClockDisplay::Reserved53() { return DateLabel != nullptr ? DateLabel->GetView() : nullptr; }

VOID CClockDisplay::ApplyStateColours() {
  // Hover comes before focus, and focus before the plain colour. A colour of 0 means none was
  // given, and the loop then leaves the labels as they are.
  const UINT32 Colour = Hovered != 0 ? Colours[2] : Focused ? Colours[0] : TextColour;
  CTextLabel* const Labels[] = {DateLabel, TimeLabel, WeekdayLabel};
  for (CTextLabel* Label : Labels) {
    CView* V = Label != nullptr ? Label->GetView() : nullptr;
    if (V != nullptr && Colour != 0 && V->GetForegroundColour() != Colour) V->SetForegroundColour(Colour);
  }
  // Asked for on every call, even when no label changed its colour.
  if (View != nullptr) View->RequestLayout();
}
