// CIconButton: activation, the pictures and the transition.
#include "gui/widgets/icon_button.h"

#include "gui/runtime/view/view.h"
#include "gui/widgets/content_fit.h"
#include "gui/widgets/control_event.h"

// Shows a button picture in two stacked child views and raises an activation event on a click.
// Outside a transition BaseView carries the picture and OverlayView is switched off. A press
// animation saves BaseView's geometry, each step derives position, size and alpha from the saved
// values, and the end puts them back. TransitionRunning ties the three together: steps and ends do
// nothing unless a start has set it.
CIconButton::CIconButton(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    BaseView = new CView(ContentView);  // the content view holds the creation references
    OverlayView = new CView(ContentView);
  }
  Transition = new CAnimation();
  if (Transition != nullptr) {
    Transition->SetDuration(kTransitionMs);
    Transition->SetEasing(&EaseLinear);
    Transition->SetTarget(&TransitionTarget);
  }
}

// The animation's own destructor gives its manager slot back.
CIconButton::~CIconButton() { delete Transition; }

CView* CIconButton::Reserved53() { return View; }

VOID CIconButton::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) return;
  // A click without a callback is dropped, and so is one whose context is 0 or all ones; both
  // values count as not set.
  if (EventCallback == nullptr || EventContext == 0 || EventContext == ~static_cast<UINT64>(0)) return;
  RaiseControlEvent(this, kEventActivate, nullptr, RaiseGuard::CallbackOnly);
}

VOID CIconButton::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // The Hovered test keeps repeated enter events from running the base handling twice.
  if (State == kControlStateDisabled || State == kControlStateHidden || Hovered == 1) return;
  CControl::OnPointerEnter(X, Y, Buttons, Hit);
  Hovered = 1;
  ApplyStateColours();
}

VOID CIconButton::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) return;
  CControl::OnPointerLeave(X, Y, Buttons, Hit);
  // Must be cleared before ApplyStateColours, which does nothing while it is set.
  Hovered = 0;
  ApplyStateColours();
}

VOID CIconButton::OnWidthChanged() {
  CView* const Filling[] = {BaseView, OverlayView};
  FitContentWidth(this, Filling, 2);
}

VOID CIconButton::OnHeightChanged() {
  CView* const Filling[] = {BaseView, OverlayView};
  FitContentHeight(this, Filling, 2);
}

VOID CIconButton::ShowNormal(CView* Target) {
  if (Target == nullptr || Images[0].Guid == nullptr) return;
  Target->SetImageById(Images[0].Guid, Images[0].ImageId);
}

VOID CIconButton::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  // BaseView draws the picture, so the outer view's background image is off. OverlayView is given
  // the same picture but stays off until a transition starts.
  if (View != nullptr) View->SetBackgroundImageEnabled(FALSE);
  if (BaseView != nullptr) {
    BaseView->SetBackgroundImageEnabled(TRUE);
    ShowNormal(BaseView);
  }
  if (OverlayView != nullptr) {
    OverlayView->SetBackgroundImageEnabled(FALSE);
    ShowNormal(OverlayView);
  }
}

VOID CIconButton::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  // A hidden button is skipped; its picture is set again by the next change to another state.
  if (NewState != kControlStateHidden) ApplyStateColours();
}

// Puts the normal picture back, but leaves a disabled or hovered button as it is, as well as one
// with picture number 0.
VOID CIconButton::ApplyStateColours() {
  if (State == kControlStateDisabled || Hovered != 0 || Images[0].ImageId == 0 || BaseView == nullptr) return;
  BaseView->SetBackgroundImageEnabled(TRUE);
  ShowNormal(BaseView);
}

// The number is stored even when it cannot be shown yet. With Id 0 the picture on screen stays.
// Only BaseView is updated; OverlayView keeps what it had.
VOID CIconButton::SetImageNumber(UINT16 Id) {
  Images[0].ImageId = Id;
  if (Images[0].Guid != nullptr && Id != 0 && BaseView != nullptr) ShowNormal(BaseView);
}

VOID CIconButton::StartPressAnimation() {
  if (Transition == nullptr || BaseView == nullptr || OverlayView == nullptr) return;
  // A running transition is finished first, so that BaseView is back at rest before its geometry
  // is read below. Otherwise a position halfway through the slide would be saved as the resting
  // one.
  if (TransitionRunning != 0) {
    Transition->GetRecord()->Running = FALSE;
    EndTransition();
  }
  BaseView->SetBackgroundImageEnabled(TRUE);
  OverlayView->SetBackgroundImageEnabled(TRUE);
  TransitionRunning = 1;
  OverlayAlphaStart = 0;
  OverlayAlphaEnd = 255;
  if (GrowMode == 0) {
    BaseX = BaseView->GetX();
    BaseY = BaseView->GetY();
    // The slide begins one full width to the right: at x 0 with width 40 it runs from 40 to 0,
    // while y does not change.
    SlideStartX = BaseX + BaseView->GetWidth();
    SlideEndX = BaseX;
    SlideStartY = SlideEndY = BaseY;
  } else {
    BaseWidth = BaseView->GetWidth();
    BaseHeight = BaseView->GetHeight();
  }
  Transition->Start();
}

VOID CIconButton::StepTransition(double T) {
  // Also stands in for null checks: the flag is set only after StartPressAnimation has found both
  // views.
  if (TransitionRunning == 0) return;
  BaseView->SetAlpha(255);
  const INT32 Faded = static_cast<INT32>(255 * T);
  // The overlay fades out as T goes from 0 to 1: at 0.5 Faded is 127 and the alpha 128. If T runs
  // past 1, the test keeps the subtraction from wrapping to a nearly opaque value.
  OverlayView->SetAlpha(Faded > 255 ? 0 : static_cast<UINT8>(255 - Faded));
  if (GrowMode == 0) {
    // Linear from start to end: for a slide from 40 to 0, T 0.25 gives -40 * 0.25 + 40 = 30.
    BaseView->SetX(static_cast<INT32>((SlideEndX - SlideStartX) * T + SlideStartX));
    BaseView->SetY(static_cast<INT32>((SlideEndY - SlideStartY) * T + SlideStartY));
  } else {
    // Growing shows no fade: the overlay alpha set above is overridden, and only the width rises,
    // from 0 to its saved value.
    OverlayView->SetAlpha(0);
    BaseView->SetWidth(static_cast<INT32>(BaseWidth * T));
  }
}

// Restores the saved values instead of relying on the last step having reached T 1, so it can end
// a transition at any point. GrowMode must not change in between, since it selects which saved
// fields are valid.
VOID CIconButton::EndTransition() {
  if (TransitionRunning == 0) return;
  BaseView->SetAlpha(255);
  OverlayView->SetAlpha(0);
  TransitionRunning = 0;
  BaseView->SetBackgroundImageEnabled(TRUE);
  OverlayView->SetBackgroundImageEnabled(FALSE);
  if (GrowMode == 0) {
    BaseView->SetX(BaseX);
    BaseView->SetY(BaseY);
  } else {
    BaseView->SetWidth(BaseWidth);
  }
}
