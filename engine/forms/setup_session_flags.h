// The session flags of setup: a reset is due on exit, changes were saved,
// values changed since the last save, and the two callback states.
#pragma once

#include "uefi/uefi_base.h"

extern BOOLEAN gResetOnExit;
extern BOOLEAN gChangesSaved;
extern BOOLEAN gValuesChanged;
extern BOOLEAN gInDriverCallback;
extern BOOLEAN gCallbacksRunning;
