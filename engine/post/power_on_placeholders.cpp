// Placeholders of the power-on screen's callees: see power_on_placeholders.h.
#include "engine/post/power_on_placeholders.h"

#include "engine/core/pool_memory.h"

POWER_ON_PLACEHOLDER_STATE gPowerOnPlaceholders = {};

VOID LoadPlatformLanguages() { ++gPowerOnPlaceholders.LoadPlatformLanguages; }

EFI_STATUS ReadEngineSetupVariable(UINT8** Record, UINTN* Size) {
  ++gPowerOnPlaceholders.ReadEngineSetupVariable;
  if (Record == nullptr || Size == nullptr || gPowerOnPlaceholders.EngineStateImage == nullptr) return EFI_NOT_FOUND;
  UINT8* copy = (UINT8*)PoolAlloc(gPowerOnPlaceholders.EngineStateSize + 1);
  if (copy == nullptr) return EFI_NOT_FOUND;
  MemCopy(copy, gPowerOnPlaceholders.EngineStateImage, gPowerOnPlaceholders.EngineStateSize);
  *Record = copy;
  *Size = gPowerOnPlaceholders.EngineStateSize;
  return EFI_SUCCESS;
}
