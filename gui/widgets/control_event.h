// CONTROL_EVENT: the record a control hands to its event callback, the
// event codes of the widget library, and the one way a control raises an
// event: under a guard that also keeps the control alive during the call.
#pragma once

#include "gui/runtime/control/control.h"

struct CONTROL_EVENT {
  UINT32 Code;
};

// Event codes raised to the owner (their meaning is the owner's).
enum : UINT32 {
  kEventFocusChanged = 3,     // setup item row: focus entered (no extra) or left (extra 3)
  kEventActivate = 9,         // activation; extra as the control says
  kEventPageTick = 23,        // page container tick, extra 0
  kEventFocusGained = 26,     // button, extra a 32-bit 1
  kEventFocusLost = 27,       // button, extra a 32-bit 0
  kEventHoverEntered = 28,    // button with hover events, extra a 32-bit 0
  kEventHoverLeft = 29,       // button with hover events, extra a 32-bit 1
  kEventPageFocus = 30,       // setup page container: the context of the focused control
  kEventTextClicked = 32,     // static text, no extra
};

// Conditions a raise is checked against.
enum class RaiseGuard : UINT8 {
  Full,          // callback set, context neither 0 nor all ones, view focusable
  CallbackOnly,  // callback set
};

// TRUE when Control may raise events under the full guard.
BOOLEAN ControlReportsEvents(CControl* Control);

/**
  Calls Control's event callback with its event context, a CONTROL_EVENT of
  Code and Extra, when Guard holds. Control is held for the call, so a
  callback that destroys it (by releasing its page, say) cannot free it
  under the caller.

  @retval TRUE   Control is still alive (raised or not)
  @retval FALSE  the callback released Control's last other reference: it
                 has been destroyed now and the caller must not touch it
**/
BOOLEAN RaiseControlEvent(CControl* Control, UINT32 Code, VOID* Extra, RaiseGuard Guard = RaiseGuard::Full);
