// First-boot initialisation of the setup variables (see the header).
// Not built yet: counts its runs and does nothing.
#include "engine/forms/setup_variables_init.h"

UINTN gInitializeSetupVariablesRuns = 0;

EFI_STATUS InitializeSetupVariables() {
  ++gInitializeSetupVariablesRuns;
  return EFI_SUCCESS;
}
