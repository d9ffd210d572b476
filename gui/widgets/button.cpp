// CButton: construction, input, the property rules, the text and layout
// rules of the icon modes and the state rule of face, label and icon.
#include "gui/widgets/button.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/control_value_text.h"
#include "gui/widgets/key_actions.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

// Builds a button from an icon view and a face view side by side under the content view, with the
// label inside the face, and keeps them in step with input and state. Input handlers update the
// base control, raise events and then repaint through ApplyStateColours, which picks one look from
// State, SpareFlag, Hovered, Focused and ActiveMark. An event handler may destroy the button, so a
// FALSE from RaiseControlEvent or RunActivation ends the method before it touches a member again.
// SetProperties stores the sizes, icon mode and colours that the text layout and the state rule
// read later, so it belongs before the first text.
constexpr INT32 kTextSize = 20;
constexpr UINT32 kLabelTextColour = 0xFF404040;
constexpr INT32 kIconGap = 5;       // between icon and face
constexpr INT32 kIconEdge = 2;      // from the button's left edge
constexpr INT32 kSideExtra = 9;     // 2 + 5 + 2 around icon and label
constexpr INT32 kLabelGrowth = 4;   // mode 0: a label taller than the button

// Value starts at 0, so a read that stores nothing yields 0, which the colour properties treat as
// not given.
UINT64 ReadValue(const PROPERTY_ENTRY* Entry, UINT32 Width) {
  UINT64 Value = 0;
  PropertyReadUnsigned(Entry, Width, &Value);
  return Value;
}

// Either source is enough: a GUID given for the role itself, or a non-zero id in the role's image
// record.
BOOLEAN RoleHasImage(const CControl* Control, const VOID* Guid, UINT32 Record) {
  return Guid != nullptr || Control->Images[Record].ImageId != 0;
}

}  // namespace

// Each part is made only if its parent exists, so any of them can stay null. That is why the
// public methods test the parts before they use them.
CButton::CButton(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    IconView = new CView(ContentView);
    FaceView = new CView(ContentView);
  }
  if (FaceView != nullptr) {
    Label = new CTextLabel(FaceView);
  }
  if (Label != nullptr) {
    Label->Release();  // the label lives as long as its view
    Label->TextSize = GuiScaleSigned(kTextSize, GuiScaleY);
    Label->TextVAlign = kLabelAlignCentre;
    if (CView* LabelView = Label->GetView()) {
      LabelView->RequestLayout();
      LabelView->SetForegroundColour(kLabelTextColour);
      LabelView->SetAutoSize(TRUE);
      LabelView->SetAutoHeight(TRUE);
    }
  }
  if (View != nullptr) {
    View->SetFocusable(TRUE);
  }
  ClickDelegate = new CButtonClickDelegate(this);
  if (FaceView != nullptr) {
    // The alpha that ApplyStateColours puts back; SetProperties takes it again after the list has
    // been applied.
    SavedAlpha = FaceView->GetAlpha();
  }
}

CButton::~CButton() {
  FreePoolAndClear(&ValueText);
  if (ClickDelegate != nullptr) {
    ClickDelegate->Release();
    ClickDelegate = nullptr;
  }
}

// --- Input. -------------------------------------------------------------------

VOID CButton::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // With ActivateOnFocus the activation belongs to OnSetFocus. Acting here too would activate
  // twice when a click also brings the focus.
  if (State != kControlStateDisabled && State != kControlStateHidden && !ActivateOnFocus) {
    Activate();
  }
}

VOID CButton::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // A repeated enter while already hovered is dropped, so the owner gets one hover-entered event
  // per visit.
  if (State == kControlStateDisabled || State == kControlStateHidden || Hovered == 1) {
    return;
  }
  CControl::OnPointerEnter(X, Y, Buttons, Hit);
  // Runs after the base call, because the colours depend on the Hovered mark which that call
  // updates.
  ApplyStateColours();
  if (View != nullptr && View->GetParent() != nullptr) {
    View->GetParent()->FirePointerEnter(X, Y, Buttons, Hit);
  }
  // The event comes last: nothing of the button is touched after it, so it doesn't matter here if
  // the handler destroys the button.
  if (HoverEvents) {
    UINT32 Extra = 0;
    RaiseControlEvent(this, kEventHoverEntered, &Extra);
  }
}

VOID CButton::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) {
    return;
  }
  CControl::OnPointerLeave(X, Y, Buttons, Hit);
  ApplyStateColours();
  if (View != nullptr && View->GetParent() != nullptr) {
    View->GetParent()->FirePointerLeave(X, Y, Buttons, Hit);
  }
  if (HoverEvents) {
    UINT32 Extra = 1;
    RaiseControlEvent(this, kEventHoverLeft, &Extra);
  }
}

BOOLEAN CButton::OnKey(UINT32 Action) {
  if (Action == kActionEnter) {
    Activate();
    // A constant result, because the button may no longer exist once Activate returns.
    return TRUE;
  }
  return CControl::OnKey(Action);
}

VOID CButton::OnSetFocus() {
  CControl::OnSetFocus();
  // Activation replaces the focus-gained event here; the two are not both raised. A disabled or
  // hidden button raises neither in this mode, but still gets its colours.
  if (ActivateOnFocus) {
    if (State != kControlStateDisabled && State != kControlStateHidden && !RunActivation()) {
      return;
    }
  } else {
    UINT32 Extra = 1;
    if (!RaiseControlEvent(this, kEventFocusGained, &Extra)) {
      return;
    }
  }
  ApplyStateColours();
}

VOID CButton::OnKillFocus() {
  CControl::OnKillFocus();
  // Cleared before the repaint, otherwise a button that loses the focus under the pointer would
  // take the hover look instead of the normal one.
  Hovered = 0;
  if (HoverEvents) {
    UINT32 Extra = 1;
    if (!RaiseControlEvent(this, kEventHoverLeft, &Extra)) {
      return;
    }
  }
  // Extra tells the direction of the focus change: 0 for lost here, 1 for gained in OnSetFocus.
  // With hover events on, hover-left has already gone out before this one.
  UINT32 Extra = 0;
  if (!RaiseControlEvent(this, kEventFocusLost, &Extra)) {
    return;
  }
  ApplyStateColours();
}

VOID CButton::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  // The inset applies on both sides: a view 120 wide with an inset of 2 leaves 116 for the
  // content. The face then copies the content width, so this order matters.
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  if (FaceView != nullptr) {
    FaceView->SetWidth(ContentView->GetWidth());
  }
}

VOID CButton::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  if (FaceView != nullptr) {
    FaceView->SetHeight(ContentView->GetHeight());
  }
}

VOID CButton::OnActiveMarkChanged() {
  if (View != nullptr) {
    // ApplyStateColours reads this copy, not the view, so it must be refreshed before the repaint.
    ActiveMark = View->GetActiveMark();
  }
  ApplyStateColours();
}

// --- Activation. --------------------------------------------------------------

VOID CButton::CButtonClickDelegate::Invoke(UINT32 Index, UINTN Value1, UINTN Value2) {
  // Runs under InvokeHeld, which reports to RunActivation whether the button survived. An early
  // return here therefore needs no result of its own.
  CButton* Button = static_cast<CButton*>(Owner);
  if (Button->HoverEvents) {
    UINT32 Extra = 1;
    if (!RaiseControlEvent(Button, kEventHoverLeft, &Extra)) {
      return;
    }
  }
  // Read only after the hover-left event, so a context changed by that handler is the one that
  // counts. Contexts 0 and all ones mean that no activation is raised.
  UINT64 Context = Button->EventContext;
  CView* ButtonView = Button->GetView();
  // An unfocusable button stays silent unless ActivateUnfocusable is set.
  BOOLEAN Reachable = ButtonView != nullptr && (ButtonView->GetFocusable() || Button->ActivateUnfocusable);
  if (Button->EventCallback != nullptr && Context != 0 && Context != ~static_cast<UINT64>(0) && Reachable) {
    RaiseControlEvent(Button, kEventActivate, nullptr, RaiseGuard::CallbackOnly);
  }
}

BOOLEAN CButton::RunActivation() {
  // The owner may destroy the button in its handler.
  return InvokeHeld(this, ClickDelegate, 0);
}

VOID CButton::Activate() {
  if (RunActivation()) {
    ApplyStateColours();
  }
}

// --- Properties. --------------------------------------------------------------

VOID CButton::ApplyOwnProperty(const PROPERTY_ENTRY* Entry) {
  // Relies on SetProperties having checked all the views and the label; nothing is checked again
  // here. Tags without a case are ignored, since the base class has already been given the same
  // list.
  CView* LabelView = Label->GetView();
  switch (Entry->Tag) {
    case kPropLabelHAlign: LabelView->SetHAlign(static_cast<INT32>(ReadValue(Entry, 1))); break;
    case kPropLabelVAlign: LabelView->SetVAlign(static_cast<INT32>(ReadValue(Entry, 1))); break;
    case kPropAutoHeight:
      LabelView->SetAutoSize(FALSE);
      FaceView->SetAutoHeight(TRUE);
      break;
    case kPropAutoSize: LabelView->SetAutoSize(ReadValue(Entry, 1) != 0); break;
    case kPropLabelX: LabelView->SetX(static_cast<INT32>(ReadValue(Entry, 4))); break;
    case kPropFaceAutoSize: FaceView->SetAutoSize(ReadValue(Entry, 1) != 0); break;
    // 350 and 351 come scaled from the style table's property list.
    case kPropIconSize: {
      // One value gives both sides, so the icon area is square.
      INT32 Side = static_cast<INT32>(ReadValue(Entry, 4));
      IconView->SetWidth(Side);
      IconView->SetHeight(Side);
      break;
    }
    case kPropPartWidth: {
      INT32 Width = static_cast<INT32>(ReadValue(Entry, 4));
      // The width acts at once on the view and is also kept, because the text layout starts again
      // from PartWidth each time.
      View->SetWidth(Width);
      PartWidth = static_cast<UINT32>(Width);
      break;
    }
    case kPropIconMode: IconMode = static_cast<UINT32>(ReadValue(Entry, 1)); break;
    case kPropActivateOnFocus: ActivateOnFocus = ReadValue(Entry, 1) != 0; break;
    case kPropLabelBackground: LabelBackground = static_cast<UINT32>(ReadValue(Entry, 4)); break;
    case kPropFocusLabelBackground: FocusedLabelBackground = static_cast<UINT32>(ReadValue(Entry, 4)); break;
    case kPropActivateUnfocusable: ActivateUnfocusable = ReadValue(Entry, 1) != 0; break;
    case kPropHoverEvents: HoverEvents = ReadValue(Entry, 1) != 0; break;
    case kPropLabelAutoHeight:
      LabelView->SetAutoSize(FALSE);
      LabelView->SetAutoHeight(TRUE);
      break;
    default: break;
  }
}

VOID CButton::SetProperties(PROPERTY_ENTRY* List) {
  // The base class goes first: the image data, font and colours examined after the loop are not
  // set by ApplyOwnProperty.
  CControl::SetProperties(List);
  if (Label == nullptr || Label->GetView() == nullptr || FaceView == nullptr || IconView == nullptr ||
      View == nullptr) {
    return;
  }
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    // Tags 330 and 406 act whatever their value.
    if (Entry->Size != 0 || Entry->Tag == kPropAutoHeight || Entry->Tag == kPropLabelAutoHeight) {
      ApplyOwnProperty(Entry);
    }
  }
  // The member names differ from the states they serve: FocusImageData is the hover image,
  // PressedImageData the focused one, SpareImageData the disabled one and ExtraImageData the one
  // for hover with focus. The marks are worked out anew on each call.
  ImageFlags[kImageMarkHover] = RoleHasImage(this, FocusImageData, kImageRecordHover);
  ImageFlags[kImageMarkDisabled] = RoleHasImage(this, SpareImageData, kImageRecordDisabled);
  ImageFlags[kImageMarkFocused] = RoleHasImage(this, PressedImageData, kImageRecordFocused);
  ImageFlags[kImageMarkHoverFocused] = RoleHasImage(this, ExtraImageData, kImageRecordHoverFocused);
  CView* LabelView = Label->GetView();
  if (FontGuid != nullptr) {
    Label->FontGuid = FontGuid;
  }
  if (FontSize != 0) {
    Label->TextSize = static_cast<INT32>(FontSize);
    LabelView->RequestLayout();
  }
  // A colour of 0 counts as not given, so the view's present colour becomes the normal one.
  // Without this the normal state would have no colour to return to after hover or focus.
  if (BackgroundColour == 0) {
    BackgroundColour = View->GetBackgroundColour();
  }
  if (LabelBackground == 0) {
    LabelBackground = LabelView->GetBackgroundColour();
  }
  SavedAlpha = FaceView->GetAlpha();
  LabelView->SetHeight(View->GetHeight());
  // The label runs from its own X to the right edge: in a view 120 wide, a label at X 10 becomes
  // 110 wide.
  LabelView->SetWidth(View->GetWidth() - LabelView->GetX());
}

// --- Text and layout. ---------------------------------------------------------

BOOLEAN CButton::HasIcon() const {
  // Depends on the icon records being consecutive, 5 to 9. One id in any of them is enough for the
  // layout to reserve room for an icon.
  for (UINT32 Record = kImageRecordIconNormal; Record <= kImageRecordIconDisabled; Record++) {
    if (Images[Record].ImageId != 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// The label must already hold its text, because its width drives everything. With an icon of 24
// and a label of 80 the view becomes 24 + 80 + 9 = 113. Left mode puts the icon at 2 and the face
// at 29; right mode puts the face at 2 and the icon at 85.
VOID CButton::SideLayout(BOOLEAN AutoSizeCase) {
  CView* LabelView = Label->GetView();
  INT32 IconWidth = IconView->GetWidth();
  INT32 LabelWidth = LabelView->GetWidth();
  if (AutoSizeCase) {
    View->SetWidth(IconWidth + LabelWidth + kSideExtra);
  }
  FaceView->SetWidth(LabelWidth);
  if (IconMode == kIconModeLeft) {
    IconView->SetX(kIconEdge);
    FaceView->SetX(IconWidth + kIconGap);
  } else {
    FaceView->SetX(kIconEdge);
    IconView->SetX(FaceView->GetWidth() + kIconGap);
  }
  INT32 Height = View->GetHeight();
  LabelView->SetY(Height / 2 - LabelView->GetHeight() / 2);
  // An icon as tall as the button or taller keeps its Y, as centring would make it zero or
  // negative. A 24 high icon in a height of 30 goes to 15 - 12 = 3.
  if (IconView->GetHeight() < Height) {
    IconView->SetY(Height / 2 - IconView->GetHeight() / 2);
  }
}

// In each branch that sets a label width, the width goes in before the text, and sizes are read
// back only after it, so the layout uses what the label settled on.
VOID CButton::ShowText(const CHAR16* Text) {
  CView* LabelView = Label->GetView();
  INT32 Part = static_cast<INT32>(PartWidth);
  BOOLEAN FaceAuto = FaceView->GetAutoSize();
  if (IconMode == kIconModeAbove) {
    LabelView->SetWidth(Part);
    Label->SetText(Text);
    // Without an icon only the label changes; the view and the face keep their sizes.
    if (!HasIcon()) {
      return;
    }
    INT32 IconWidth = IconView->GetWidth();
    INT32 IconHeight = IconView->GetHeight();
    View->SetWidth(Part);
    View->SetHeight(IconHeight + LabelView->GetHeight());
    // Centres the icon over the part width: a part of 100 and an icon of 40 give 50 - 20 = 30. The
    // face starts right below the icon, at Y 40.
    IconView->SetX(Part / 2 - IconWidth / 2);
    IconView->SetY(0);
    FaceView->SetX(0);
    FaceView->SetY(IconHeight);
    FaceView->SetWidth(Part);
    FaceView->SetHeight(LabelView->GetHeight());
    LabelView->SetX(Part / 2 - LabelView->GetWidth() / 2);
    LabelView->SetY(0);
  } else if (IconMode == kIconModeLeft || IconMode == kIconModeRight) {
    if (FaceAuto) {
      LabelView->SetWidth(Part);
    } else {
      // A fixed face gets what the icon and the gap leave: 120 - 24 - 5 = 91.
      INT32 Width = View->GetWidth() - IconView->GetWidth() - kIconGap;
      FaceView->SetWidth(Width);
      LabelView->SetWidth(Width);
    }
    Label->SetText(Text);
    if (HasIcon()) {
      SideLayout(FaceAuto);
    } else {
      View->SetWidth(LabelView->GetWidth());
    }
  } else if (FaceAuto) {
    LabelView->SetWidth(Part);
    Label->SetText(Text);
    FaceView->SetWidth(LabelView->GetWidth());
    View->SetWidth(LabelView->GetWidth());
  } else {
    Label->SetText(Text);
    // The button only grows here, it does not shrink. A label 36 high in a button 30 high makes
    // both face and view 40; a label of 30 or less changes nothing.
    if (View->GetAutoHeight() && LabelView->GetHeight() > View->GetHeight()) {
      FaceView->SetHeight(LabelView->GetHeight() + kLabelGrowth);
      View->SetHeight(LabelView->GetHeight() + kLabelGrowth);
    }
  }
}

VOID CButton::SetValueData(VOID* Buffer, UINTN Size) {
  CControl::SetValueData(Buffer, Size);
  if (ValueData == nullptr || Label == nullptr || Label->GetView() == nullptr || FaceView == nullptr ||
      IconView == nullptr || View == nullptr) {
    return;
  }
  CHAR16* Text = ControlValueText(this);
  if (Text == nullptr) {
    return;
  }
  // The old text is freed only once the new one exists, so a value that gives no text leaves the
  // old text in place. ValueText takes ownership of the new buffer.
  FreePoolAndClear(&ValueText);
  ValueText = Text;
  ShowText(ValueText);
}

VOID CButton::SetText(const CHAR16* Text) {
  if (Text == nullptr || Label == nullptr || Label->GetView() == nullptr || FaceView == nullptr ||
      IconView == nullptr || View == nullptr) {
    return;
  }
  CView* LabelView = Label->GetView();
  BOOLEAN FaceAuto = FaceView->GetAutoSize();
  // Beside an icon, a fixed face keeps its present text; only an auto-sized face takes the new one
  // and is laid out again.
  if (IconMode == kIconModeLeft || IconMode == kIconModeRight) {
    if (!FaceAuto) {
      return;
    }
    LabelView->SetWidth(static_cast<INT32>(PartWidth));
    Label->SetText(Text);
    if (HasIcon()) {
      SideLayout(TRUE);
    } else {
      View->SetWidth(LabelView->GetWidth());
    }
    return;
  }
  if (!FaceAuto) {
    Label->SetText(Text);
    return;
  }
  LabelView->SetWidth(static_cast<INT32>(PartWidth));
  Label->SetText(Text);
  FaceView->SetWidth(LabelView->GetWidth());
  View->SetWidth(LabelView->GetWidth());
}

VOID CButton::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  // A hidden button gets no new look; the next change to another state applies it.
  if (NewState != kControlStateHidden) {
    ApplyStateColours();
  }
}

CView* CButton::Reserved53() { return FaceView; }

// --- State rule. --------------------------------------------------------------

BOOLEAN CButton::ShowFaceImage(BOOLEAN Marked, VOID* Guid, UINT32 Record) {
  if (!Marked) {
    return FALSE;
  }
  FaceView->SetBackgroundImageEnabled(TRUE);
  if (Guid != nullptr) {
    FaceView->SetImageById(static_cast<EFI_GUID*>(Guid), 0);
  } else if (Images[Record].ImageId != 0) {
    FaceView->SetImageById(Images[Record].Guid, Images[Record].ImageId);
  }
  return TRUE;
}

// Colour 0 normally means not given and keeps what is shown. EvenZero lets the normal state write
// a real 0, so a button with no colour can drop its hover or focus colour.
VOID CButton::SetBackgroundIf(UINT32 Colour, BOOLEAN EvenZero) {
  if ((Colour != 0 || EvenZero) && Colour != View->GetBackgroundColour()) {
    View->SetBackgroundColour(Colour);
  }
}

VOID CButton::SetTextColourIf(UINT32 Colour) {
  CView* LabelView = Label->GetView();
  if (Colour != 0 && Colour != LabelView->GetForegroundColour()) {
    LabelView->SetForegroundColour(Colour);
    LabelView->RequestLayout();
  }
}

VOID CButton::SetLabelBackgroundIf(UINT32 Colour, BOOLEAN EvenZero) {
  CView* LabelView = Label->GetView();
  if ((Colour != 0 || EvenZero) && Colour != LabelView->GetBackgroundColour()) {
    LabelView->SetBackgroundColour(Colour);
  }
}

VOID CButton::ShowIcon(UINT32 Record) {
  if (IconMode != kIconModeLeft && IconMode != kIconModeRight && IconMode != kIconModeAbove) {
    return;
  }
  // The icon needs both a GUID and an id. A state without them keeps the icon of the state before.
  if (Images[Record].Guid == nullptr || Images[Record].ImageId == 0) {
    return;
  }
  IconView->SetBackgroundImageEnabled(TRUE);
  IconView->SetImageById(Images[Record].Guid, Images[Record].ImageId);
}

// The first matching branch wins: disabled or dimmed, then hover alone, hover with focus, the
// normal look, and last focus or the active mark. In each, an image takes precedence over the
// background colour.
VOID CButton::ApplyStateColours() {
  CControl::ApplyStateColours();
  if (View == nullptr || FaceView == nullptr || IconView == nullptr || Label == nullptr || Label->GetView() == nullptr) {
    return;
  }
  BOOLEAN RestoreAlpha = TRUE;
  BOOLEAN Dimmed = SpareFlag;  // the dimmed mark
  if (State == kControlStateDisabled || Dimmed) {
    if (!ShowFaceImage(ImageFlags[kImageMarkDisabled], SpareImageData, kImageRecordDisabled)) {
      SetBackgroundIf(Values[1], FALSE);  // 339
    }
    SetTextColourIf(Colours[1]);          // 315
    ShowIcon(kImageRecordIconDisabled);
  } else if (Hovered == 1 && !Focused) {
    if (!ShowFaceImage(ImageFlags[kImageMarkHover], FocusImageData, kImageRecordHover)) {
      SetBackgroundIf(Values[2], FALSE);  // 337
    }
    SetTextColourIf(Colours[2]);          // 316
    SetLabelBackgroundIf(LabelBackground, TRUE);
    ShowIcon(kImageRecordIconHover);
  } else if (Hovered == 1) {
    if (!ShowFaceImage(ImageFlags[kImageMarkHoverFocused], ExtraImageData, kImageRecordHoverFocused)) {
      SetBackgroundIf(Values[3], FALSE);  // 338
    }
    SetTextColourIf(Colours[3]);          // 317
    SetLabelBackgroundIf(FocusedLabelBackground, FALSE);
    ShowIcon(kImageRecordIconHoverFocused);
  } else if (!Focused && !ActiveMark) {
    if (RoleHasImage(this, NormalImageData, kImageRecordNormal)) {
      ShowFaceImage(TRUE, NormalImageData, kImageRecordNormal);
    } else {
      // This is the one branch that switches the face image off, so that the plain colour shows.
      FaceView->SetBackgroundImageEnabled(FALSE);
      SetBackgroundIf(BackgroundColour, TRUE);  // 306, also 0
    }
    SetTextColourIf(TextColour);               // 305
    SetLabelBackgroundIf(LabelBackground, TRUE);
    ShowIcon(kImageRecordIconNormal);
  } else {
    if (!ShowFaceImage(ImageFlags[kImageMarkFocused], PressedImageData, kImageRecordFocused)) {
      if (Focused) {
        SetBackgroundIf(Values[0], FALSE);  // 336
      } else if (Values[0] != 0) {
        SetBackgroundIf((Values[0] & 0x00FFFFFFu) | (static_cast<UINT32>(kViewFocusedAlpha) << 24), TRUE);
      }
    }
    if (Focused) {
      SetTextColourIf(Colours[0]);  // 314
    } else {
      SetTextColourIf(ExtraValue);  // 1024
      // A button marked only by its view keeps whatever alpha its face has; every other branch
      // goes back to SavedAlpha.
      RestoreAlpha = FALSE;
    }
    SetLabelBackgroundIf(FocusedLabelBackground, FALSE);
    ShowIcon(kImageRecordIconFocused);
  }
  if (RestoreAlpha && FaceView->GetAlpha() != SavedAlpha) {
    FaceView->SetAlpha(static_cast<UINT8>(SavedAlpha));
  }
}

// --- Image roles of any control. ----------------------------------------------

VOID SetFocusImageAndMark(CControl* Control, UINTN Size, const VOID* Data, UINT16 ImageId) {
  if (Control == nullptr) {
    return;
  }
  Control->SetFocusImage(Size, Data, ImageId);
  // The mark is only ever set here, not cleared, and nothing is repainted. SetProperties of a
  // button later derives it again from the same data.
  if (RoleHasImage(Control, Control->FocusImageData, kImageRecordHover)) {
    Control->ImageFlags[kImageMarkHover] = TRUE;
  }
}

VOID SetPressedImageAndMark(CControl* Control, UINTN Size, const VOID* Data, UINT16 ImageId) {
  if (Control == nullptr) {
    return;
  }
  Control->SetPressedImage(Size, Data, ImageId);
  // A GUID is enough even with image id 0, as RoleHasImage accepts either.
  if (RoleHasImage(Control, Control->PressedImageData, kImageRecordFocused)) {
    Control->ImageFlags[kImageMarkFocused] = TRUE;
  }
}
