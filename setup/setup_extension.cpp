// The engine's setup extension interface: see setup_extension.h. The
// message box, the edit box, the user-profile launch and the standard
// defaults belong to the graphical setup; until it provides them they
// answer as failed.
#include "setup/setup_extension.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/firmware_support.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_store.h"
#include "gui/widgets/widget_state.h"

namespace {

// Answers the engine's setup extension calls from the variable tables and cached values that the
// forms code keeps. Callers reach the functions through the gSetupExtension table, which
// InstallSetupExtension publishes on the driver's image handle before it signals the listeners.
// Reads and writes by index pass straight to the variable store, while a search by name walks the
// engine's variable list and uses the matching index in the value cache. The entries for dialogs,
// profile launch and defaults are fixed answers.
BOOLEAN SameName(const CHAR16* Stored, UINTN Capacity, const CHAR16* Name) {
  for (UINTN i = 0; i < Capacity; ++i) {
    if (Stored[i] != Name[i]) return FALSE;
    if (Name[i] == 0) return TRUE;
  }
  return FALSE;  // the stored name fills its field: no terminator to match
}

BOOLEAN SameGuid(const EFI_GUID& A, const EFI_GUID& B) {
  const UINT8* a = reinterpret_cast<const UINT8*>(&A);
  const UINT8* b = reinterpret_cast<const UINT8*>(&B);
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) {
    if (a[i] != b[i]) return FALSE;
  }
  return TRUE;
}

// Hands out the table pointers themselves, not copies, so a caller sees later changes to the
// cache.
EFI_STATUS EFIAPI GetVariableCache(SETUP_EXTENSION_CACHE_INFO* Info) {
  if (Info == nullptr) return EFI_INVALID_PARAMETER;
  Info->CurrentValues = gCurrentValues;
  Info->VariableTable = gSetupVariableTable;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WriteVariable(UINTN Index, const VOID* Data, UINTN Size) {
  return WriteVariableByIndex(Index, Data, Size);
}

VOID* EFIAPI ReadVariable(UINTN Index, UINTN* Size) {
  if (Size == nullptr) return nullptr;
  return ReadVariableByIndex(Index, Size);
}

UINT8 EFIAPI MessageBoxNotReady(VOID*, UINT8) { return 0xFF; }
UINT64 EFIAPI GetState() { return WidgetStateMask; }
UINTN EFIAPI ReturnZero() { return 0; }
UINTN EFIAPI EditBoxNotReady(UINTN, UINTN, UINTN, UINTN, UINTN) { return EFI_NOT_READY; }
EFI_STATUS EFIAPI LaunchUserProfileNotReady(VOID*) { return EFI_LOAD_ERROR; }
VOID EFIAPI LoadStdDefaultsNotReady() {}

}  // namespace

// The initializer is positional: entries must stay in the order of the protocol's members.
SETUP_EXTENSION_PROTOCOL gSetupExtension = {
    &GetVariableCache, &WriteVariable, &ReadVariable, &MessageBoxNotReady, &SetupExtFindVariable,
    &GetState,         &ReturnZero,    &EditBoxNotReady, &LaunchUserProfileNotReady, &LoadStdDefaultsNotReady,
};

EFI_STATUS EFIAPI SetupExtFindVariable(const CHAR16* Name, const EFI_GUID* VendorGuid, VOID** Buffer, UINTN* Size) {
  if (Name == nullptr || VendorGuid == nullptr || Buffer == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  const UINTN Count = GetVariableCount();
  for (UINTN Index = 0; Index < Count; ++Index) {
    const VARIABLE_RECORD* Record = GetVariableRecord(Index);
    if (Record == nullptr || !SameName(Record->Name, kVariableNameChars, Name) ||
        !SameGuid(Record->VendorGuid, *VendorGuid)) {
      continue;
    }
    // Values are looked up by the variable's list index. The first name and GUID match decides:
    // without a cached image the search ends here, and a later duplicate is not tried.
    if (gCurrentValues == nullptr || Index >= gCurrentValueCount || gCurrentValues[Index].Image == nullptr) {
      return EFI_NOT_FOUND;
    }
    *Buffer = gCurrentValues[Index].Image;
    *Size = static_cast<UINTN>(gCurrentValues[Index].Size);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

UINTN InstallSetupExtension() {
  if (gBS == nullptr) return EFI_NOT_READY;
  VOID* Installed = nullptr;
  // A successful lookup means an earlier start installed the interface, so only the signal below
  // is repeated.
  if (EFI_ERROR(gBS->HandleProtocol(gImageHandle, GuidPtr(gSetupExtensionProtocolGuid), &Installed))) {
    // The install service takes the handle by address, so it gets a local copy and gImageHandle
    // stays out of its reach.
    EFI_HANDLE Handle = gImageHandle;
    const EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, GuidPtr(gSetupExtensionProtocolGuid),
                                                            EFI_NATIVE_INTERFACE, &gSetupExtension);
    if (EFI_ERROR(Status)) return Status;
  }
  SignalProtocolListeners(&gSetupExtensionReadyGuid);
  return EFI_SUCCESS;
}
