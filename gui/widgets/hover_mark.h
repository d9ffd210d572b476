// The hover mark of the controls that only follow the pointer (no event):
// the base's pointer handling and the mark, nothing while the control is
// disabled or hidden. Each answers whether the mark changed, so that the
// caller applies its state colours.
#pragma once

#include "gui/runtime/control/control.h"

BOOLEAN MarkHoverEntered(CControl* Control, INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);
BOOLEAN MarkHoverLeft(CControl* Control, INT32 X, INT32 Y, UINT32 Buttons, CView* Hit);
