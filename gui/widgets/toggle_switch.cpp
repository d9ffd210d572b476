// CToggleSwitch: construction, input and the image rule of base and
// overlay.
#include "gui/widgets/toggle_switch.h"

#include "gui/runtime/view/view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/hover_mark.h"
#include "gui/widgets/key_actions.h"

namespace {

// The image records of the switch's pictures (ids of tags 372-376).
constexpr UINT32 kOff = kImageRecordNormal;          // 372
constexpr UINT32 kOffLit = kImageRecordFocused;      // 373
constexpr UINT32 kOnImage = kImageRecordHover;       // 375
constexpr UINT32 kOnLit = kImageRecordHoverFocused;  // 376

}  // namespace

// Without a content view both picture views stay null and ApplyStateColours draws nothing; the
// click delegate is made either way.
CToggleSwitch::CToggleSwitch(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    BaseView = new CView(ContentView);
    OverlayView = new CView(ContentView);
  }
  ClickDelegate = new CActivateEventDelegate(this);
}

CToggleSwitch::~CToggleSwitch() {
  if (ClickDelegate != nullptr) {
    ClickDelegate->Release();
    ClickDelegate = nullptr;
  }
}

VOID CToggleSwitch::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State != kControlStateDisabled && State != kControlStateHidden) {
    Activate();
  }
}

// The redraw depends on the helper's result, so an enter it does not accept leaves the pictures
// alone.
VOID CToggleSwitch::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (MarkHoverEntered(this, X, Y, Buttons, Hit)) ApplyStateColours();
}

VOID CToggleSwitch::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (MarkHoverLeft(this, X, Y, Buttons, Hit)) ApplyStateColours();
}

// After Activate the switch may already be destroyed, so this path returns a constant and touches
// no member.
BOOLEAN CToggleSwitch::OnKey(UINT32 Action) {
  if (Action == kActionEnter) {
    Activate();
    return TRUE;
  }
  return CControl::OnKey(Action);
}

VOID CToggleSwitch::OnSetFocus() {
  CControl::OnSetFocus();
  ApplyStateColours();
}

VOID CToggleSwitch::OnKillFocus() {
  CControl::OnKillFocus();
  ApplyStateColours();
}

// The inset is taken off both sides: width 60 with an inset of 4 leaves 52. Base and overlay get
// the same width so that their pictures stay aligned.
VOID CToggleSwitch::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  CView* const Both[2] = {OverlayView, BaseView};
  for (CView* Part : Both) {
    if (Part != nullptr) Part->SetWidth(ContentView->GetWidth());
  }
}

VOID CToggleSwitch::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  CView* const Both[2] = {OverlayView, BaseView};
  for (CView* Part : Both) {
    if (Part != nullptr) Part->SetHeight(ContentView->GetHeight());
  }
}

// On is not flipped here. If the handler calls SetOn, the redraw below picks up the new mark.
VOID CToggleSwitch::Activate() {
  // The owner may destroy the switch in its handler.
  if (InvokeHeld(this, ClickDelegate, 0)) {
    ApplyStateColours();
  }
}

VOID CToggleSwitch::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  if (Images[kImageRecordDisabled].ImageId != 0 || SpareImageData != nullptr) {
    ImageFlags[kImageMarkDisabled] = TRUE;
  }
  // Either a hover image id or focus image data counts as a hover picture. With neither, the
  // overlay is made transparent, so it stays unseen even when ApplyStateColours enables its
  // picture for a focused switch that is on.
  BOOLEAN HoverImage = FocusImageData != nullptr || Images[kImageRecordHover].ImageId != 0;
  if (HoverImage) {
    ImageFlags[kImageMarkHover] = TRUE;
  } else if (OverlayView != nullptr) {
    OverlayView->SetAlpha(0);
  }
  if (BackgroundColour != 0 && BaseView != nullptr) {
    BaseView->SetBackgroundColour(BackgroundColour);
  }
}

VOID CToggleSwitch::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  // A hidden switch needs no pictures, so the redraw is skipped.
  if (NewState == kControlStateHidden) {
    if (View != nullptr) View->SetVisible(FALSE);
    return;
  }
  ApplyStateColours();
}

CView* CToggleSwitch::Reserved53() { return BaseView; }

// The set's GUID is taken from the normal record for each picture; only the id comes from Record.
// The caller must have checked BaseView.
VOID CToggleSwitch::ShowBase(UINT32 Record) {
  BaseView->SetBackgroundImageEnabled(TRUE);
  BaseView->SetImageById(Images[kImageRecordNormal].Guid, Images[Record].ImageId);
}

// The first matching case wins: disabled or dimmed, then hovered, then focused, then plain. A
// disabled switch that is off and hovered thus shows the plain off picture, not the lit one.
VOID CToggleSwitch::ApplyStateColours() {
  if (BaseView == nullptr || OverlayView == nullptr) {
    return;
  }
  BOOLEAN Dimmed = SpareFlag;  // the dimmed mark
  if (State == kControlStateDisabled || Dimmed) {
    ShowBase(On ? kOnImage : kOff);
  } else if (Hovered != 0) {
    // Returning here also skips the overlay's switch-off at the end, so a focus overlay already
    // enabled stays so.
    if (!ImageFlags[kImageMarkHover]) {
      return;  // without a hover picture the switch keeps what it shows
    }
    ShowBase(On ? kOnLit : kOffLit);
  } else if (Focused) {
    // This is the one case that uses the overlay: the on picture on the base with the lit off
    // picture above it. It returns early because the last line would disable the overlay again.
    if (On) {
      ShowBase(kOnImage);
      OverlayView->SetBackgroundImageEnabled(TRUE);
      OverlayView->SetImageById(Images[kImageRecordNormal].Guid, Images[kOffLit].ImageId);
      return;
    }
    ShowBase(kOffLit);
  } else {
    ShowBase(On ? kOnImage : kOff);
  }
  // Clears an overlay left from an earlier focused and on state.
  OverlayView->SetBackgroundImageEnabled(FALSE);
}
