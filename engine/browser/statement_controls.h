// The label, action and reset controls of a text-mode page: one row with
// a prompt in the plain or the focused colours. A label shows a static
// text of the engine's own strings, an action routes its configuration
// string (and runs its driver callback) on Enter, a reset button applies
// its default store to the page.
#pragma once

#include "engine/browser/control_base.h"

struct STATEMENT_CONTROL {
  CONTROL_OBJECT Control;
  UINT8 FocusedForeground;
  UINT8 FocusedBackground;
  UINT8 RefreshCounter;  // action: runs through 256 timer actions without a refresh count
  UINT16 HelpId;
};

extern const CONTROL_METHODS gLabelControlMethods;
extern const CONTROL_METHODS gActionControlMethods;
extern const CONTROL_METHODS gResetControlMethods;

// The RESET_BUTTON opcode and the offset of its default id.
constexpr UINT8 kIfrResetButtonOpcode = 0x0D;
constexpr UINTN kIfrResetButtonDefaultIdOffset = 6;
