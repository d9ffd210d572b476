// The activate-event variant of the click delegate.
#include "gui/widgets/click_delegate.h"

#include "gui/widgets/control_event.h"

VOID CActivateEventDelegate::Invoke(UINT32 Index, UINTN Value1, UINTN Value2) {
  RaiseControlEvent(Owner, kEventActivate, nullptr);
}
