// First-boot initialisation of the setup variables (see the header): the
// formsets parsed, the drivers told the forms open, the default images and
// the variable cache built, the drivers asked for their values, and the
// engine's variable brought to its full size.
#include "engine/forms/setup_variables_init.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/default_images.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_store.h"
#include "uefi/hii/hii_types.h"

UINTN gInitializeSetupVariablesRuns = 0;

namespace {

// Builds the tables, the default images and the current values.
EFI_STATUS LoadFormsAndValues() {
  EFI_STATUS Status = SetupDataLoad();
  if (EFI_ERROR(Status)) return Status;
  Status = SetupInvokeCallbacksAll(EFI_BROWSER_ACTION_FORM_OPEN);
  if (EFI_ERROR(Status)) return Status;
  Status = LoadDefaultImages();
  if (EFI_ERROR(Status)) return Status;
  Status = LoadVariableCache(gStdDefaultValues);
  if (EFI_ERROR(Status)) return Status;
  SetupInvokeCallbacksAll(EFI_BROWSER_ACTION_RETRIEVE);
  return EFI_SUCCESS;
}

// Pads a short engine variable with zeros to its full size, stores it and
// takes the stored value into both default images.
EFI_STATUS PadEngineState() {
  UINTN Size = 0;
  VOID* Stored = ReadVariableByIndex(kVarEngineState, &Size);
  PoolFree(Stored);
  if (Size >= kEngineStateSize) return EFI_SUCCESS;
  UINT8* Value = static_cast<UINT8*>(PoolAllocZeroed(kEngineStateSize));
  if (Value == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Cached = kEngineStateSize;
  VOID* Current = CopyCachedVariable(kVarEngineState, &Cached);
  if (Current != nullptr) MemCopy(Value, Current, Cached);
  PoolFree(Current);
  EFI_STATUS Status = WriteVariableByIndex(kVarEngineState, Value, kEngineStateSize);
  PoolFree(Value);
  if (EFI_ERROR(Status)) return Status;
  if (gStdDefaultValues != nullptr && kVarEngineState < gStdDefaultValueCount)
    RereadCacheEntry(&gStdDefaultValues[kVarEngineState], kVarEngineState);
  if (gMfgDefaultValues != nullptr && kVarEngineState < gMfgDefaultValueCount)
    RereadCacheEntry(&gMfgDefaultValues[kVarEngineState], kVarEngineState);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS InitializeSetupVariables() {
  ++gInitializeSetupVariablesRuns;
  EFI_STATUS Status = LoadFormsAndValues();
  if (!EFI_ERROR(Status)) Status = PadEngineState();
  FreeNvramVariableCopy();
  return Status;
}
