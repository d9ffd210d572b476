// CInputDispatcher: hit tests, hover enter and leave, press, drag and
// release to the pressed view, click recognition with the focus move, and
// the singleton with its focus manager and registrations.
#include "gui/runtime/app/input_dispatcher.h"

#include "engine/core/cxx_runtime.h"
#include "gui/runtime/app/focus_manager.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_hold.h"
#include "gui/runtime/view/view_services.h"

namespace {

// The singleton is built in this static buffer by placement new and its destructor is never run,
// so the raw pointers handed to the application's handler tables stay valid for the rest of the
// program.
alignas(CInputDispatcher) UINT8 gInputDispatcherStorage[sizeof(CInputDispatcher)];
CInputDispatcher* gInputDispatcher = nullptr;

// The difference is taken in 64 bits, so two INT32 values far apart cannot overflow. Both ends
// count as inside: a press at 125 matches a release at 145 but not one at 146.
BOOLEAN WithinSlop(INT32 A, INT32 B) {
  INT64 D = static_cast<INT64>(A) - B;
  return D >= -kClickSlopPixels && D <= kClickSlopPixels;
}

}  // namespace

CInputDispatcher* GetInputDispatcher() {
  if (gInputDispatcher == nullptr) {
    // Work goes through the local pointer, and gInputDispatcher is set last. Until then
    // PeekInputDispatcher returns null, so ForgetDyingView does nothing while the registrations
    // are under way.
    CInputDispatcher* Dispatcher = new (gInputDispatcherStorage, CxxPlacement{}) CInputDispatcher();
    CGuiApplication* App = GetGuiApplication();
    Dispatcher->PointerHandlerIndex = App->AddPointerHandler(Dispatcher);
    Dispatcher->FocusManager = new CFocusManager();
    // A null focus manager is tolerated here and in the other methods: clicks are still delivered,
    // but no focus moves.
    if (Dispatcher->FocusManager != nullptr) {
      Dispatcher->FocusManager->SetKeyHandlerIndex(App->AddKeyHandler(Dispatcher->FocusManager));
    }
    // RootView, PressedView and HoverView are plain pointers without a reference, so this hook is
    // what keeps them from dangling when a view goes away.
    AddViewReleaseHook(CInputDispatcher::ForgetDyingView);
    gInputDispatcher = Dispatcher;
  }
  return gInputDispatcher;
}

CInputDispatcher* PeekInputDispatcher() { return gInputDispatcher; }

// This peeks instead of calling GetInputDispatcher, so releasing a view never creates the
// dispatcher. The fields are tested independently because one view can hold several roles, such as
// hovered and pressed at once.
VOID CInputDispatcher::ForgetDyingView(CView* View) {
  CInputDispatcher* Dispatcher = PeekInputDispatcher();
  if (Dispatcher == nullptr) {
    return;
  }
  if (Dispatcher->RootView == View) Dispatcher->RootView = nullptr;
  if (Dispatcher->PressedView == View) Dispatcher->PressedView = nullptr;
  if (Dispatcher->HoverView == View) Dispatcher->HoverView = nullptr;
  if (Dispatcher->FocusManager != nullptr) Dispatcher->FocusManager->ForgetView(View);
}

VOID CInputDispatcher::ResetState() {
  RootView = nullptr;
  PressedView = nullptr;
  HoverView = nullptr;
  PressX = -1;
  PressY = -1;
  if (FocusManager != nullptr) {
    FocusManager->Clear();
  }
  // The registrations come back when a test reset the application's tables.
  CGuiApplication* App = GetGuiApplication();
  // Registering again depends on whether the slot still holds this object. A reset with the tables
  // intact therefore adds no second entry, which would deliver pointer calls twice.
  if (App->GetPointerHandler(static_cast<UINT32>(PointerHandlerIndex)) != this) {
    PointerHandlerIndex = App->AddPointerHandler(this);
  }
  if (FocusManager != nullptr &&
      App->GetKeyHandler(static_cast<UINT32>(FocusManager->GetKeyHandlerIndex())) != FocusManager) {
    FocusManager->SetKeyHandlerIndex(App->AddKeyHandler(FocusManager));
  }
  AddViewReleaseHook(ForgetDyingView);
}

// A missing root and a miss both give null, so callers need one check for "no view here".
CView* CInputDispatcher::Hit(INT32 X, INT32 Y) { return RootView != nullptr ? RootView->HitTest(X, Y, TRUE) : nullptr; }

// Without a root only the press is forgotten.
VOID CInputDispatcher::OnPointerMove(INT32 X, INT32 Y, UINT32 Value) {
  // Forgetting the press before anything else is what separates a drag from a click: after a move,
  // OnLeftUp finds no remembered press, even if the pointer came back to where it started.
  PressX = -1;
  PressY = -1;
  if (RootView == nullptr) {
    return;
  }
  CView* Under = Hit(X, Y);
  CViewHold HoldUnder(Under);
  // HoverView is cleared before the event, so the leave handler already sees no hover view and the
  // leave is sent once. The position is local to the view being left and may be negative: a move
  // to (5,5) leaves a view at (200,100) with (-195,-95).
  if (HoverView != nullptr && HoverView != Under) {
    CView* Left = HoverView;
    HoverView = nullptr;
    CViewHold Hold(Left);
    Left->FirePointerLeave(X - Left->GetAbsX(), Y - Left->GetAbsY(), Value, Left);
  }
  // PressedView is read after the leave event, whose handler may have removed that view. While a
  // view is pressed it gets the moves wherever the pointer is, with the view really underneath
  // passed as the hit, and no view becomes hovered.
  if (PressedView != nullptr) {
    CView* Pressed = PressedView;
    CViewHold Hold(Pressed);
    Pressed->FirePointerMove(X - Pressed->GetAbsX(), Y - Pressed->GetAbsY(), Value, Under);
  } else if (Under != nullptr) {
    // There is no test for Under already being the hover view, so enter fires again for further
    // moves inside the same view.
    HoverView = Under;
    Under->FirePointerEnter(X - Under->GetAbsX(), Y - Under->GetAbsY(), Value, Under);
  }
}

VOID CInputDispatcher::OnLeftDown(INT32 X, INT32 Y, UINT32 Value) {
  CView* Under = Hit(X, Y);
  if (Under == nullptr) {
    return;
  }
  CViewHold Hold(Under);
  // The view is recorded before its handler runs, so a handler that removes the view has
  // PressedView cleared again through ForgetDyingView. The later release then finds nothing
  // pressed.
  PressedView = Under;
  Under->FirePointerDown(X - Under->GetAbsX(), Y - Under->GetAbsY(), Value, Under);
  PressX = X;
  PressY = Y;
}

// Without a view under the pointer the pointer-up-other position stays in
// screen pixels.
VOID CInputDispatcher::OnLeftUp(INT32 X, INT32 Y, UINT32 Value) {
  if (RootView == nullptr) {
    return;
  }
  CView* Under = Hit(X, Y);
  CViewHold HoldUnder(Under);
  // The pressed view is copied, held and cleared from the field before any event goes out.
  // Handlers thus see no pressed view, and one that removes the view on release still leaves it
  // alive for the click below.
  CView* Pressed = PressedView;
  if (Pressed != nullptr) {
    CView* Focused = FocusManager != nullptr ? FocusManager->GetFocusedView() : nullptr;
    CViewHold HoldPressed(Pressed);
    CViewHold HoldFocused(Focused);
    PressedView = nullptr;
    // The focused view hears of the release first, with a position local to the view under the
    // pointer and not to itself.
    if (Focused != nullptr && Focused != Pressed) {
      INT32 OriginX = Under != nullptr ? Under->GetAbsX() : 0;
      INT32 OriginY = Under != nullptr ? Under->GetAbsY() : 0;
      Focused->FirePointerUpOther(X - OriginX, Y - OriginY, Value, Under);
    }
    Pressed->FirePointerUp(X - Pressed->GetAbsX(), Y - Pressed->GetAbsY(), Value, Under);
    // The (-1, -1) marker needs its own test, because the slop check alone would accept it: a
    // release at (5, 5) is just 6 pixels from it on both axes.
    BOOLEAN Remembered = PressX != -1 || PressY != -1;
    if (Remembered && WithinSlop(X, PressX) && WithinSlop(Y, PressY)) {
      // Focus moves before the click is fired, so the click handler runs with the new focus. If no
      // view had the focus at the start of the release, the click does not give it to one.
      if (Focused != nullptr && Focused != Pressed && FocusManager != nullptr) {
        FocusManager->SetFocus(Pressed);
      }
      Pressed->FireClick(X - Pressed->GetAbsX(), Y - Pressed->GetAbsY(), Value, Under);
    }
  }
  PressX = -1;
  PressY = -1;
}

// The view hit at (HitX, HitY) gets Operation at (X, Y) made local to it;
// with Press it becomes the pressed view first.
VOID CInputDispatcher::SendToHit(INT32 HitX, INT32 HitY, INT32 X, INT32 Y, UINT32 Value, VIEW_POINTER_OPERATION Operation,
                                 BOOLEAN Press) {
  CView* Under = Hit(HitX, HitY);
  if (Under == nullptr) {
    return;
  }
  CViewHold Hold(Under);
  // The view is recorded before the operation runs, so its handler can already see itself as the
  // pressed view.
  if (Press) {
    PressedView = Under;
  }
  (Under->*Operation)(X - Under->GetAbsX(), Y - Under->GetAbsY(), Value, Under);
}

// The right-button press is hit-tested relative to the root view.
VOID CInputDispatcher::OnRightDown(INT32 X, INT32 Y, UINT32 Value) {
  if (RootView != nullptr) {
    SendToHit(X - RootView->GetAbsX(), Y - RootView->GetAbsY(), X, Y, Value, &CView::OnRightDown, TRUE);
  }
}

VOID CInputDispatcher::OnRightUp(INT32 X, INT32 Y, UINT32 Value) {
  // The release also marks its view as pressed. Later moves are sent to that view until a left
  // release, ResetState or the view's own end clears PressedView.
  SendToHit(X, Y, X, Y, Value, &CView::OnRightUp, TRUE);
}

VOID CInputDispatcher::OnThirdButton(INT32 X, INT32 Y, UINT32 Value) {
  // Press is FALSE, so a drag in progress keeps its view.
  SendToHit(X, Y, X, Y, Value, &CView::FireThirdButton, FALSE);
}

VOID CInputDispatcher::OnPointerEvent6(INT32 X, INT32 Y, UINT32 Value) {
  SendToHit(X, Y, X, Y, Value, &CView::OnPointerEvent6, TRUE);
}

VOID CInputDispatcher::OnPointerEvent7(INT32 X, INT32 Y, UINT32 Value) {
  SendToHit(X, Y, X, Y, Value, &CView::OnPointerEvent7, TRUE);
}

VOID CInputDispatcher::OnPointerEvent8(INT32 X, INT32 Y, UINT32 Value) {
  SendToHit(X, Y, X, Y, Value, &CView::OnPointerEvent8, TRUE);
}

// No leave event is sent, and the pressed view and the remembered press stay as they are.
VOID CInputDispatcher::Reset() { HoverView = nullptr; }
