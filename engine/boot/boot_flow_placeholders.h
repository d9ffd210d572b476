// Routines of the boot flow whose own code is not built yet: the boot-flow
// message box, the platform languages and the legacy BIOS.
// Each counts its runs and returns a neutral value.
#pragma once

#include "uefi/uefi_base.h"

struct BOOT_FLOW_ENTRY;

struct BOOT_FLOW_PLACEHOLDER_RUNS {
  UINTN ShowBootFlowMessage;
  UINTN LocateLegacyBios;
  UINTN LegacyBootDefault;
};
extern BOOT_FLOW_PLACEHOLDER_RUNS gBootFlowPlaceholderRuns;

// Shows the row's message in the engine's message box on the text screen,
// closing itself after the row's seconds. The placeholder shows nothing.
VOID ShowBootFlowMessage(const BOOT_FLOW_ENTRY* Row);
// Locates the Legacy BIOS protocol once. The placeholder finds none
// (EFI_NOT_FOUND).
EFI_STATUS LocateLegacyBios();
// LegacyBoot of the located Legacy BIOS with no device path and no options.
EFI_STATUS LegacyBootDefault();
