// Routines of the boot flow whose own code is not built yet: the boot-flow
// message box. Each counts its runs and returns a neutral value.
#pragma once

#include "uefi/uefi_base.h"

struct BOOT_FLOW_ENTRY;

struct BOOT_FLOW_PLACEHOLDER_RUNS {
  UINTN ShowBootFlowMessage;
};
extern BOOT_FLOW_PLACEHOLDER_RUNS gBootFlowPlaceholderRuns;

// Shows the row's message in the engine's message box on the text screen,
// closing itself after the row's seconds. The placeholder shows nothing.
VOID ShowBootFlowMessage(const BOOT_FLOW_ENTRY* Row);
