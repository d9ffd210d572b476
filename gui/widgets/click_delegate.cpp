// The activate-event variant of the click delegate.
#include "gui/widgets/click_delegate.h"

#include "gui/widgets/control_event.h"

// Passes an activation on as an event of the owner, and invokes delegates while holding
// references, so that a handler may let go of the control.
VOID CActivateEventDelegate::Invoke(UINT32 Index, UINTN Value1, UINTN Value2) {
  RaiseControlEvent(Owner, kEventActivate, nullptr);
}

BOOLEAN InvokeHeld(CControl* Control, CClickDelegate* Delegate, UINT32 Index) {
  if (Delegate == nullptr || Control == nullptr) {
    return TRUE;
  }
  Delegate->AddRef();
  Control->AddRef();
  Delegate->Invoke(Index, 0, 0);
  // Read before the release: a count of 1 is the reference taken here, and dropping it ends the
  // control.
  BOOLEAN Alive = Control->GetRefCount() > 1;
  Control->Release();
  Delegate->Release();
  return Alive;
}
