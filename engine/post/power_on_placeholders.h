// Routines the power-on screen calls whose own code lives with the boot
// option names and is not built yet. Each counts its runs and returns a
// neutral value.
#pragma once

#include "uefi/uefi_base.h"

struct POWER_ON_PLACEHOLDER_STATE {
  UINTN LoadPlatformLanguages;
};
extern POWER_ON_PLACEHOLDER_STATE gPowerOnPlaceholders;

// Builds the engine's language list from "PlatformLangCodes".
VOID LoadPlatformLanguages();
