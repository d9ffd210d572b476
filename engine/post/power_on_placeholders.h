// Routines the power-on screen calls whose own code lives with the boot
// option names and the setup passwords and is not built yet. Each counts its
// runs and returns a neutral value; tests may hand the engine-state read a
// variable image to return.
#pragma once

#include "uefi/uefi_base.h"

struct POWER_ON_PLACEHOLDER_STATE {
  UINTN LoadPlatformLanguages;
  UINTN ReadEngineSetupVariable;
  // The image ReadEngineSetupVariable returns a copy of; null: not found.
  const UINT8* EngineStateImage;
  UINTN EngineStateSize;
};
extern POWER_ON_PLACEHOLDER_STATE gPowerOnPlaceholders;

// Builds the engine's language list from "PlatformLangCodes".
VOID LoadPlatformLanguages();
// A new pool copy of VIRERIDivev (the caller frees it).
// @retval EFI_SUCCESS    *Record and *Size written.
// @retval EFI_NOT_FOUND  No image (nothing written).
EFI_STATUS ReadEngineSetupVariable(UINT8** Record, UINTN* Size);
