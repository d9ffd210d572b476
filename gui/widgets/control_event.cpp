// Raising a control's events.
#include "gui/widgets/control_event.h"

#include "gui/runtime/view/view.h"

// Decides whether a control may raise an event and raises it, holding a reference so the control
// outlasts its own callback.
BOOLEAN ControlReportsEvents(CControl* Control) {
  if (Control == nullptr || Control->EventCallback == nullptr) {
    return FALSE;
  }
  UINT64 Context = Control->EventContext;
  CView* View = Control->GetView();
  return Context != 0 && Context != ~static_cast<UINT64>(0) && View != nullptr && View->GetFocusable();
}

BOOLEAN RaiseControlEvent(CControl* Control, UINT32 Code, VOID* Extra, RaiseGuard Guard) {
  if (Control == nullptr) {
    return FALSE;
  }
  BOOLEAN Allowed = Guard == RaiseGuard::Full ? ControlReportsEvents(Control) : Control->EventCallback != nullptr;
  if (!Allowed) {
    return TRUE;
  }
  CONTROL_EVENT Event = {Code};
  Control->AddRef();
  Control->EventCallback(Control->EventContext, &Event, Extra);
  // Read before Release: a count of 1 means only the hold above is left, so Release destroys the
  // control.
  BOOLEAN Alive = Control->GetRefCount() > 1;
  Control->Release();
  return Alive;
}
