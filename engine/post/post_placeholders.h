// Routines of the power-on screen, the POST flow and the passwords whose
// own code is not built yet, in one place.
// Each counts its runs (tests read the counts) and returns the neutral value
// its caller expects: EFI_UNSUPPORTED for a protocol method, nothing for the
// screen routines. Real code replaces an entry here.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/uefi_base.h"

struct POST_PLACEHOLDER_RUNS {
  UINTN PostPopups;  // every popup, message and progress method of the POST manager
};
extern POST_PLACEHOLDER_RUNS gPostPlaceholderRuns;

