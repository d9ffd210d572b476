// CCheckBox: construction, input, the property and value rules and the
// state rule of track image and label colours.
#include "gui/widgets/check_box.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/gui_image_package.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/key_actions.h"

namespace {

// Draws a two-valued switch as a track image with a label on each half and reports a wish for the
// other value without taking it on. SetProperties stores style, images and ids, SetValueData
// stores the value in On, and the input and state handlers keep Hovered and the inherited state
// current. ApplyStateColours then picks one image and one label colour from all of these. Clicks
// and Enter go through Activate and the delegate to the owner's callback, and On follows only when
// SetValueData is called. That call picks no new image after setting On, so a later
// ApplyStateColours, for example through SetState, has to show it.
constexpr INT32 kLabelTextSize = 14;
constexpr UINT32 kLabelColour = 0xFFF2B700;

// The image of each role for the value on [0] and off [1]: the index of
// its GUID tag (501 + n), set tag (539 + n) and id tag (549 + n).
struct ROLE_PAIR {
  UINT8 Guid[2];
  UINT8 Set[2];
  UINT8 Id[2];
};
constexpr ROLE_PAIR kNormal = {{0, 1}, {0, 1}, {0, 1}};
constexpr ROLE_PAIR kDisabled = {{2, 3}, {2, 3}, {2, 3}};
// The three indices of a role need not agree: hover uses GUID tags 505/506 and set tags 543/544,
// but id tags 555/556.
constexpr ROLE_PAIR kHover = {{4, 5}, {4, 5}, {6, 7}};
// Hover with focus takes GUID tags 509/510, set tags 545/546 and id tags 553/554. Focus alone
// takes GUID tags 507/508, set tags 547/548 and id tags 557/558, so GUIDs and sets run in opposite
// order.
constexpr ROLE_PAIR kHoverFocused = {{8, 9}, {6, 7}, {4, 5}};
constexpr ROLE_PAIR kFocused = {{6, 7}, {8, 9}, {8, 9}};

// Two spellings on purpose of the caller: SetProperties offers "On"/"Off", SetValueData
// "ON"/"OFF", and MakeTexts keeps the pair that comes first.
const CHAR16 kOn[] = u"On";
const CHAR16 kOff[] = u"Off";
const CHAR16 kOnValue[] = u"ON";
const CHAR16 kOffValue[] = u"OFF";
const CHAR16 kPwm[] = u"PWM";
const CHAR16 kDc[] = u"DC";

CTextLabel* NewLabel(CView* Parent) {
  CTextLabel* Label = new CTextLabel(Parent);
  if (Label == nullptr) {
    return nullptr;
  }
  Label->Release();  // the label lives as long as its view
  Label->TextSize = GuiScaleSigned(kLabelTextSize, GuiScaleY);
  if (CView* LabelView = Label->GetView()) {
    LabelView->RequestLayout();
    LabelView->SetForegroundColour(kLabelColour);
    LabelView->SetAutoSize(TRUE);
    LabelView->SetAutoHeight(TRUE);
  }
  return Label;
}

// Treats a missing label and a label without a view alike, so callers need one null test.
CView* LabelView(CTextLabel* Label) { return Label != nullptr ? Label->GetView() : nullptr; }

}  // namespace

CCheckBox::CCheckBox(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    TrackView = new CView(ContentView);
  }
  if (TrackView != nullptr) {
    TrackView->SetVisible(TRUE);
    FirstLabel = NewLabel(TrackView);
    SecondLabel = NewLabel(TrackView);
  }
  for (UINT32 Index = 0; Index < kCheckBoxImageCount; Index++) {
    // Each slot owns its own copy, so a set tag can overwrite one slot in place and the destructor
    // can free them one by one.
    Sets[Index] = static_cast<EFI_GUID*>(PoolAlloc(sizeof(EFI_GUID)));
    if (Sets[Index] != nullptr) {
      *Sets[Index] = gGuiImagePackageGuid;
    }
  }
  ContentInsetX = 0;
  ContentInsetY = 0;
  if (ContentView != nullptr) {
    ContentView->SetAlignMarginX(0);
    ContentView->SetAlignMarginY(0);
    ContentView->SetX(0);
    ContentView->SetY(0);
  }
  // The box holds the delegate's first reference until its destructor.
  ClickDelegate = new CCheckBoxClickDelegate(this);
}

CCheckBox::~CCheckBox() {
  if (ClickDelegate != nullptr) {
    // Drops only the box's reference. During an activation InvokeHeld has its own, so the delegate
    // outlives a box destroyed by the owner's handler.
    ClickDelegate->Release();
    ClickDelegate = nullptr;
  }
  for (UINT32 Index = 0; Index < kCheckBoxImageCount; Index++) {
    FreePoolAndClear(&Guids[Index]);
    FreePoolAndClear(&Sets[Index]);
  }
}

// --- Input. -------------------------------------------------------------------

VOID CCheckBox::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden || View == nullptr) {
    return;
  }
  // The left half stands for on, the right half for off: a click on the
  // half of the other value asks for it.
  INT32 Half = View->GetWidth() / 2;
  // Both comparisons are strict, so the middle does nothing: at width 100 Half is 50, x 70 asks an
  // on box for off, x 30 asks an off box for on, and x 50 is ignored for both. X must count from
  // the box's left edge.
  if ((On && X > Half) || (!On && X < Half)) {
    Activate();
  }
}

VOID CCheckBox::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // The test of Hovered makes a repeated enter silent, so one stay of the pointer raises one
  // event.
  if (State == kControlStateDisabled || State == kControlStateHidden || Hovered == 1) {
    return;
  }
  CControl::OnPointerEnter(X, Y, Buttons, Hit);
  Hovered = 1;
  ApplyStateColours();
  UINT32 Extra = 0;
  // Raised last, so the handler finds the hover mark and colours already updated. Extra is a
  // local: its address is good only during the call.
  RaiseControlEvent(this, kEventHoverEntered, &Extra);
}

VOID CCheckBox::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) {
    return;
  }
  CControl::OnPointerLeave(X, Y, Buttons, Hit);
  Hovered = 0;
  ApplyStateColours();
  UINT32 Extra = 1;
  RaiseControlEvent(this, kEventHoverLeft, &Extra);
}

BOOLEAN CCheckBox::OnKey(UINT32 Action) {
  if (Action == kActionEnter) {
    Activate();
    // The key counts as handled even when Activate raises nothing, as with a view that is not
    // focusable.
    return TRUE;
  }
  return CControl::OnKey(Action);
}

VOID CCheckBox::OnSetFocus() {
  // The base handler goes first because ApplyStateColours reads Focused, which this class does not
  // set itself.
  CControl::OnSetFocus();
  ApplyStateColours();
}

VOID CCheckBox::OnKillFocus() {
  CControl::OnKillFocus();
  ApplyStateColours();
}

// --- Layout. ------------------------------------------------------------------

VOID CCheckBox::OnXChanged() {
  if (TrackView == nullptr) {
    return;
  }
  TrackView->SetX(0);
  if (Style == kCheckBoxNoLabels || LabelView(FirstLabel) == nullptr || LabelView(SecondLabel) == nullptr) {
    return;
  }
  INT32 Track = TrackView->GetWidth();
  // Centres the labels on one quarter and three quarters of the track: with a track of 100 and
  // labels 40 wide, x is 25 - 20 = 5 and 75 - 20 = 55. The result holds for the labels' widths at
  // this moment.
  LabelView(FirstLabel)->SetX(Track / 4 - LabelView(FirstLabel)->GetWidth() / 2);
  LabelView(SecondLabel)->SetX(3 * Track / 4 - LabelView(SecondLabel)->GetWidth() / 2);
}

VOID CCheckBox::OnYChanged() {
  if (TrackView == nullptr) {
    return;
  }
  TrackView->SetY(0);
  if (Style == kCheckBoxNoLabels) {
    return;
  }
  INT32 Track = TrackView->GetHeight();
  CTextLabel* const Both[2] = {FirstLabel, SecondLabel};
  for (CTextLabel* Label : Both) {
    if (CView* V = LabelView(Label)) {
      // Centres on the track's height: 30 with a label 16 high gives 15 - 8 = 7. Each label is
      // tested alone here, so one missing label does not stop the other.
      V->SetY(Track / 2 - V->GetHeight() / 2);
    }
  }
}

VOID CCheckBox::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  // Works from the outside in: the track reads the content view's width and the labels read the
  // track's, so changing the order would size them from old widths.
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  if (TrackView == nullptr) {
    return;
  }
  TrackView->SetWidth(ContentView->GetWidth());
  if (Style == kCheckBoxNoLabels) {
    return;
  }
  CTextLabel* const Both[2] = {FirstLabel, SecondLabel};
  for (CTextLabel* Label : Both) {
    if (CView* V = LabelView(Label)) {
      V->SetWidth(TrackView->GetWidth() / 2);
    }
  }
}

VOID CCheckBox::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  if (TrackView != nullptr) {
    // The labels get no height here; NewLabel switched on their automatic height.
    TrackView->SetHeight(ContentView->GetHeight());
  }
}

// --- Activation. --------------------------------------------------------------

VOID CCheckBox::CCheckBoxClickDelegate::Invoke(UINT32 Index, UINTN Value1, UINTN Value2) {
  CControl* Box = Owner;
  CView* BoxView = Box->GetView();
  // The event context is not tested: the callback and a focusable view are.
  if (Box->EventCallback == nullptr || BoxView == nullptr || !BoxView->GetFocusable()) {
    return;
  }
  // Index carries the wanted value, 0 or 1, and is passed on as a 32-bit local that lives only for
  // the call.
  UINT32 NewValue = Index;
  RaiseControlEvent(Box, kEventActivate, &NewValue, RaiseGuard::CallbackOnly);
}

VOID CCheckBox::Activate() {
  // An on box asks for 0, an off box for 1. InvokeHeld's result may be dropped only because
  // nothing here touches the box afterwards.
  InvokeHeld(this, ClickDelegate, On ? 0 : 1);
}

// --- Properties and value. ----------------------------------------------------

VOID CCheckBox::UpdateRoleMarks() {
  // Takes tags, not indices: 505 reads Guids[4] and 555 reads Ids[6]. Either kind will do for each
  // value, so a GUID for on and an id for off also set the mark; ApplyRole then decides whether
  // there is something to show. Marks are set here but not cleared.
  auto Has = [this](UINT32 Guid, UINT32 Id) {
    return Guids[Guid - kPropCheckBoxGuidFirst] != nullptr || Ids[Id - kPropCheckBoxIdFirst] != 0;
  };
  if (Has(505, 555) && Has(506, 556)) {
    ImageFlags[kImageMarkHover] = TRUE;
  }
  if (Has(503, 551) && Has(504, 552)) {
    ImageFlags[kImageMarkDisabled] = TRUE;
  }
}

VOID CCheckBox::ApplyOwnProperty(const PROPERTY_ENTRY* Entry) {
  UINT32 Tag = Entry->Tag;
  UINT64 Value = 0;
  if (Tag == kPropCheckBoxStyle) {
    if (PropertyReadUnsigned(Entry, 4, &Value)) {
      Style = static_cast<UINT32>(Value);
    }
  } else if (Tag >= kPropCheckBoxGuidFirst && Tag <= kPropCheckBoxGuidLast) {
    // An empty entry keeps the GUID stored before.
    if (Entry->Size == 0) {
      return;
    }
    UINT32 Index = Tag - kPropCheckBoxGuidFirst;
    // At least a whole GUID, so that the image lookup never reads past it.
    UINTN Size = Entry->Size < sizeof(EFI_GUID) ? sizeof(EFI_GUID) : Entry->Size;
    VOID* Copy = PoolAllocZeroed(Size);
    if (Copy == nullptr) {
      return;
    }
    PropertyCopyField(Entry, Copy, Size);
    // The old GUID goes only once its replacement is filled, so a failed allocation leaves the
    // earlier image usable.
    FreePoolAndClear(&Guids[Index]);
    Guids[Index] = static_cast<EFI_GUID*>(Copy);
    GuidSizes[Index] = Size;
  } else if (Tag >= kPropCheckBoxSetFirst && Tag <= kPropCheckBoxSetLast) {
    EFI_GUID* Set = Sets[Tag - kPropCheckBoxSetFirst];
    if (Set != nullptr) {
      PropertyCopyField(Entry, Set, sizeof(EFI_GUID));
    }
  } else if (Tag >= kPropCheckBoxIdFirst && Tag <= kPropCheckBoxIdLast) {
    if (PropertyReadUnsigned(Entry, 2, &Value)) {
      Ids[Tag - kPropCheckBoxIdFirst] = static_cast<UINT16>(Value);
    }
  }
}

VOID CCheckBox::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    ApplyOwnProperty(Entry);
    // Run after each entry and over all the tags, so a pair is found in whatever order its two
    // halves stand in the list.
    UpdateRoleMarks();
  }
  if (Style == kCheckBoxNoLabels) {
    CTextLabel* const Both[2] = {FirstLabel, SecondLabel};
    for (CTextLabel* Label : Both) {
      if (CView* V = LabelView(Label)) V->SetVisible(FALSE);
    }
    // Without labels the method ends here and picks no image itself; the next state, hover or
    // focus change does.
    return;
  }
  if (Style == kCheckBoxOnOff) {
    MakeTexts(kOn, kOff);
  } else {
    MakeTexts(kPwm, kDc);
  }
  ApplyStateColours();
  OnXChanged();
  OnYChanged();
  OnWidthChanged();
  OnHeightChanged();
}

VOID CCheckBox::MakeTexts(const CHAR16* OnText, const CHAR16* OffText) {
  // The first pair offered wins: a box given "On" by SetProperties still shows it when
  // SetValueData offers "ON". Only the pointer is kept, so a text must outlive the box, as the
  // constants above do.
  if (FirstText == nullptr) {
    FirstText = OnText;
  }
  if (SecondText == nullptr) {
    SecondText = OffText;
  }
  if (FirstLabel != nullptr) {
    FirstLabel->SetText(FirstText);
  }
  if (SecondLabel != nullptr) {
    SecondLabel->SetText(SecondText);
  }
}

VOID CCheckBox::SetValueData(VOID* Buffer, UINTN Size) {
  CControl::SetValueData(Buffer, Size);
  if (ValueData != nullptr && ValueSize != 0) {
    // Only the first byte counts: the bytes 00 01 mean off. Without data On keeps its last value.
    // The base call must come first, since ValueData and ValueSize are read after it.
    On = *static_cast<const UINT8*>(ValueData) != 0 ? TRUE : FALSE;
  }
  if (Style == kCheckBoxNoLabels) {
    return;
  }
  if (Style == kCheckBoxOnOff) {
    MakeTexts(kOnValue, kOffValue);
  } else {
    MakeTexts(kPwm, kDc);
  }
}

VOID CCheckBox::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  if (TrackView == nullptr) {
    return;
  }
  if (NewState == kControlStateHidden) {
    TrackView->SetVisible(FALSE);
    // A hidden box picks no image or colour; both are chosen when another state shows the track
    // again.
    return;
  }
  TrackView->SetVisible(TRUE);
  ApplyStateColours();
}

CView* CCheckBox::Reserved53() { return TrackView; }

// --- State images and colours. ------------------------------------------------

VOID CCheckBox::ShowGuid(UINT8 Index) {
  // TrackView is used untested here and in ShowSet: ApplyStateColours, from which both are
  // reached, returns early when it is null.
  TrackView->SetBackgroundImageEnabled(TRUE);
  TrackView->SetImageById(Guids[Index], 0);
}

VOID CCheckBox::ShowSet(UINT8 Index, UINT8 IdIndex) {
  TrackView->SetBackgroundImageEnabled(TRUE);
  TrackView->SetImageById(Sets[Index], Ids[IdIndex]);
}

BOOLEAN CCheckBox::ApplyRole(const IMAGE_ROLE* Pair, BOOLEAN NeedBothIds) {
  const IMAGE_ROLE& Mine = Pair[On ? 0 : 1];
  // GUID images come before set images, but only as a complete pair; with one GUID of the two the
  // role falls through to its sets.
  if (Guids[Pair[0].Guid] != nullptr && Guids[Pair[1].Guid] != nullptr) {
    ShowGuid(Mine.Guid);
    return TRUE;
  }
  BOOLEAN SetsThere = Sets[Pair[0].Set] != nullptr && Sets[Pair[1].Set] != nullptr;
  BOOLEAN IdsThere = Ids[Pair[0].Id] != 0 && Ids[Pair[1].Id] != 0;
  // An id of 0 names no image: the image shown stays.
  if (SetsThere && (!NeedBothIds || IdsThere) && Ids[Mine.Id] != 0) {
    ShowSet(Mine.Set, Mine.Id);
    return TRUE;
  }
  return FALSE;
}

VOID CCheckBox::SetLabelColour(UINT32 Colour) {
  // Colour 0 means none was given, and the labels keep theirs.
  if (Colour == 0) {
    return;
  }
  CTextLabel* const Both[2] = {FirstLabel, SecondLabel};
  for (CTextLabel* Label : Both) {
    CView* V = LabelView(Label);
    if (V != nullptr && V->GetForegroundColour() != Colour) {
      V->SetForegroundColour(Colour);
    }
  }
}

VOID CCheckBox::ApplyStateColours() {
  // The first case that fits decides and returns: disabled or dimmed, hover with focus, hover,
  // focus, then the plain state. A role without a usable image leaves the previous one on the
  // track while the label colour still changes.
  if (TrackView == nullptr) {
    return;
  }
  auto Roles = [](const ROLE_PAIR& R, IMAGE_ROLE* Out) {
    for (UINT32 V = 0; V < 2; V++) {
      // Turns the columns of a role into one row per value: kHover becomes {4, 4, 6} for on and
      // {5, 5, 7} for off.
      Out[V] = {R.Guid[V], R.Set[V], R.Id[V]};
    }
  };
  IMAGE_ROLE Pair[2];
  BOOLEAN Dimmed = SpareFlag;  // the dimmed mark
  if (State == kControlStateDisabled || Dimmed) {
    if (ImageFlags[kImageMarkDisabled]) {
      Roles(kDisabled, Pair);
      ApplyRole(Pair, FALSE);
    }
    SetLabelColour(Colours[1]);
    return;
  }
  // The constructor fills these slots, so this is TRUE unless an allocation failed; whether an
  // image exists is left to ApplyRole.
  BOOLEAN HoverFocusSets = Sets[kHoverFocused.Set[0]] != nullptr && Sets[kHoverFocused.Set[1]] != nullptr;
  if (Hovered != 0 && Focused && HoverFocusSets) {
    Roles(kHoverFocused, Pair);
    ApplyRole(Pair, TRUE);
    SetLabelColour(Colours[3]);
    return;
  }
  if (Hovered != 0) {
    if (ImageFlags[kImageMarkHover]) {
      Roles(kHover, Pair);
      ApplyRole(Pair, FALSE);
    }
    // Focus can still be set here when the sets for hover with focus are missing, hence the choice
    // between the two colours.
    SetLabelColour(Focused ? Colours[3] : Colours[2]);
    return;
  }
  if (Focused) {
    Roles(kFocused, Pair);
    ApplyRole(Pair, FALSE);
    SetLabelColour(Colours[0]);
    return;
  }
  if (On && Guids[0] != nullptr) {
    ShowGuid(0);
  } else if (Guids[1] != nullptr) {
    ShowGuid(1);
  } else if (On && Sets[0] != nullptr && Ids[0] != 0) {
    ShowSet(0, 0);
  } else if (Sets[1] != nullptr && Ids[1] != 0) {
    ShowSet(1, 1);
  }
  // Brings back the plain colour after hover or focus ends.
  SetLabelColour(TextColour);
}
