// First-boot initialisation of the setup variables: every formset parsed,
// the drivers asked for their values, the defaults loaded, every formset's
// non-volatile variable store that is not stored yet written from its
// standard defaults, and the engine's own variable brought to its full size.
#pragma once

#include "uefi/uefi_base.h"

// Runs of InitializeSetupVariables (tests read it).
extern UINTN gInitializeSetupVariablesRuns;

// Runs on a first boot (the engine's variable missing or short) before the
// boot's first setup session or boot, whichever comes first.
// @retval EFI_SUCCESS  The variables are initialised.
// Otherwise the first failing status of the parse, of the form-open
// callbacks, of the default images, of the variable cache, of the writes of
// the defaults or of the write of the padded engine variable. The NVRAM copy is released on every path.
EFI_STATUS InitializeSetupVariables();
