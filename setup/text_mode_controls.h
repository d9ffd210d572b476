// The engine's text-mode date, time and numeric controls while the
// graphical setup runs: they draw nothing and only keep their values
// fresh; the date and time controls still take keys and clicks while they
// are active, through their own editors. Installed by the setup-pages
// hook of the Advanced-mode entry.
#pragma once

#include "engine/browser/control_base.h"

// The handler of the setup-pages hook: replaces Draw of the date and
// numeric controls by an operation that draws nothing, and HandleAction of
// the three by the operations below. Running it again changes nothing.
// EFI_SUCCESS.
UINTN PatchTextModeControls();
// Puts the tables' own operations back (the driver's unload, tests).
VOID UnpatchTextModeControls();

// The replacement HandleAction operations. Every control takes the 100 ms
// tick: outside an edit its refresh countdown re-reads its value. The
// numeric control takes nothing else (EFI_UNSUPPORTED); the date and time
// controls hand keys and clicks to their editors while they are active
// (focused), and refuse them otherwise.
EFI_STATUS DateControlHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader);
EFI_STATUS TimeControlHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader);
EFI_STATUS NumericControlHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader);
