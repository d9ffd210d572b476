// The default images from the controls' stored defaults.
#include "engine/forms/control_defaults.h"

#include "engine/forms/control_record.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_slice.h"
#include "engine/forms/variable_store.h"

namespace {

// Picks one of the two defaults stored behind the 64-byte header: with Width 2, the manufacturing
// value is at bytes 64-65 and the standard one at 66-67. Bit 0x20 of Flags decides which is
// written.
VOID WriteControlDefault(VARIABLE_CACHE_ENTRY* Cache, CONTROL_RECORD* Control, UINTN Flags) {
  // Width 0 means that the record holds no default bytes, so nothing behind the header may be read
  // as a value.
  if (Control->Width == 0 || Control->Opcode == 0 || Control->VariableIndex >= GetVariableCount()) return;
  const VARIABLE_RECORD* Record = GetVariableRecord(Control->VariableIndex);
  if (Record == nullptr || IsDirectVariable(Control->VariableIndex, Record)) return;
  UINTN Offset = ControlVarOffset(Control);
  UINT8* Value = (Flags & kCollectManufacturingDefaults) ? ControlMfgDefault(Control) : ControlStdDefault(Control);
  AccessVariableSlice(TRUE, Cache, Control->VariableIndex, Offset, Control->Width, Value);
}

}  // namespace

EFI_STATUS CollectControlDefaults(VARIABLE_CACHE_ENTRY** Cache, UINTN Flags) {
  if (Cache == nullptr) return EFI_INVALID_PARAMETER;
  if (gSetupPageTable == nullptr || gSetupControlBlob == nullptr) return EFI_NOT_READY;
  VARIABLE_CACHE_ENTRY* Array = nullptr;
  EFI_STATUS Status = CopyNvramVariables(&Array);
  // The array decides, not the status: a null array returned with a success status becomes
  // EFI_OUT_OF_RESOURCES. *Cache is assigned only at the end, so a failure leaves the caller's
  // pointer untouched.
  if (Array == nullptr) return EFI_ERROR(Status) ? Status : EFI_OUT_OF_RESOURCES;
  for (UINTN Page = 0; Page < gSetupPageTable->Count; Page++) {
    PAGE_RECORD* Record = nullptr;
    UINTN Count = 0;
    if (EFI_ERROR(GetPageRecord(Page, &Record)) || Record->HiiHandle == kPageHandleRemoved) continue;
    if (EFI_ERROR(GetPageControlCount(Page, &Count))) continue;
    for (UINTN I = 0; I < Count; I++) {
      CONTROL_RECORD* Control = nullptr;
      if (!EFI_ERROR(GetPageControl(Page, I, &Control))) WriteControlDefault(Array, Control, Flags);
    }
  }
  *Cache = Array;
  return EFI_SUCCESS;
}
