// First-boot initialisation of the setup variables (see the header): the
// formsets parsed, the drivers told the forms open, the default images and
// the variable cache built, the drivers asked for their values, the
// formsets' stores that are not stored yet written from their standard
// defaults, and the engine's variable brought to its full size.
#include "engine/forms/setup_variables_init.h"

#include "engine/core/pool_memory.h"
#include "engine/core/driver_globals.h"
#include "engine/forms/default_images.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/setup_database.h"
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

// A formset's own non-volatile GetVariable/SetVariable store: the kind a
// fresh board must hold from its defaults. The engine's variable is padded
// below instead (its password fields never come from defaults); stores of
// other drivers and memory-only stores are left to their owners.
BOOLEAN TakesDefaultsWhenMissing(UINTN Index, const VARIABLE_RECORD* Record) {
  if (Index == kVarEngineState || Record == nullptr || Record->HiiHandle == 0) return FALSE;
  if ((Record->Flags & VARIABLE_FLAG_EFI_VARSTORE) == 0) return FALSE;
  if ((Record->Flags & (VARIABLE_FLAG_NOT_STORED | VARIABLE_FLAG_MEMORY_ONLY)) != 0) return FALSE;
  UINT32 Attributes = Record->Attributes == 0 ? EFI_VARIABLE_NON_VOLATILE : Record->Attributes;
  return (Attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
}

// TRUE only when the store answers that it does not hold the variable: a
// store that fails to read keeps what it may hold.
BOOLEAN NotStored(const VARIABLE_RECORD* Record) {
  CHAR16 Name[kVariableNameChars];
  EFI_GUID Guid;
  MemCopy(Name, Record->Name, sizeof Name);
  Name[kVariableNameChars - 1] = 0;
  MemCopy(&Guid, &Record->VendorGuid, sizeof Guid);
  // A size query: an existing variable answers that no room was given.
  UINTN Size = 0;
  return gRT->GetVariable(Name, &Guid, nullptr, &Size, nullptr) == EFI_NOT_FOUND;
}

// Stores every such variable that the store does not hold yet from its
// standard default (the write re-reads it into the current values). A
// variable already stored is never overwritten. Returns the first failing
// write; the others are still tried.
EFI_STATUS StoreMissingFromDefaults() {
  EFI_STATUS Result = EFI_SUCCESS;
  UINTN Count = GetVariableCount();
  for (UINTN I = 0; I < Count && I < gStdDefaultValueCount; I++) {
    if (!TakesDefaultsWhenMissing(I, GetVariableRecord(I))) continue;
    const VARIABLE_CACHE_ENTRY& Default = gStdDefaultValues[I];
    if (Default.Image == nullptr || Default.Size == 0) continue;
    if (!NotStored(GetVariableRecord(I))) continue;
    EFI_STATUS Status = WriteVariableByIndex(I, Default.Image, Default.Size);
    if (EFI_ERROR(Status) && !EFI_ERROR(Result)) Result = Status;
  }
  return Result;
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
  if (!EFI_ERROR(Status)) Status = StoreMissingFromDefaults();
  if (!EFI_ERROR(Status)) Status = PadEngineState();
  FreeNvramVariableCopy();
  return Status;
}
