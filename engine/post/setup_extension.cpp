// The engine's setup extension interface: see setup_extension.h.
#include "engine/post/setup_extension.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_languages.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_store.h"

namespace {

// It shares the return byte with the button result, so callers cannot tell it from a button
// numbered 0xFF.
constexpr UINT8 kMessageBoxFailed = 0xFF;

// All entries are null until SetSetupExtensionGuiServices fills them. Each forwarding function
// therefore tests its entry first and has its own fallback: GetState gives 0, EditBox
// EFI_NOT_READY and LaunchUserProfile EFI_LOAD_ERROR.
SETUP_EXTENSION_GUI_SERVICES gGuiServices = {};

BOOLEAN SameName(const CHAR16* Stored, UINTN Capacity, const CHAR16* Name) {
  for (UINTN i = 0; i < Capacity; ++i) {
    // The comparison leaves at the first difference, so Name is never read past its terminator.
    // "Setup" against "SetupX" ends at index 5, where the stored 0 meets the X.
    if (Stored[i] != Name[i]) return FALSE;
    if (Name[i] == 0) return TRUE;
  }
  return FALSE;  // the stored name fills its field: no terminator to match
}

EFI_STATUS EFIAPI GetVariableCache(SETUP_EXTENSION_CACHE_INFO* Info) {
  if (Info == nullptr) return EFI_INVALID_PARAMETER;
  // These are the engine's own pointers, not copies: writing through them changes the live values.
  // The call succeeds even when nothing is loaded, so the caller has to check for null.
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

UINT64 EFIAPI GetState() { return gGuiServices.GetState != nullptr ? gGuiServices.GetState() : 0; }

UINTN EFIAPI ReturnZeroSlot() { return 0; }

UINTN EFIAPI EditBox(UINTN Arg1, UINTN Arg2, UINTN Arg3, UINTN Arg4, UINTN Arg5) {
  if (gGuiServices.EditBox == nullptr) return EFI_NOT_READY;
  return gGuiServices.EditBox(Arg1, Arg2, Arg3, Arg4, Arg5);
}

EFI_STATUS EFIAPI LaunchUserProfile(VOID* ProfileCallback) {
  if (gGuiServices.LaunchUserProfile == nullptr) return EFI_LOAD_ERROR;
  return gGuiServices.LaunchUserProfile(ProfileCallback);
}

VOID EFIAPI LoadStdDefaults() { LoadDefaultValues(gStdDefaultValues, nullptr); }

// A new buffer with the string, read with a size query first; null when it
// cannot be read.
CHAR16* ReadPackageString(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  UINTN size = 0;
  // With a null buffer, EFI_BUFFER_TOO_SMALL is the good answer, as it comes with the size needed.
  // Any other status, success included, means there is nothing to read.
  if (HiiReadString(Handle, Id, nullptr, &size) != EFI_BUFFER_TOO_SMALL || size == 0) return nullptr;
  // One zeroed character beyond the reported size keeps the text terminated even if the string
  // fills all of it.
  CHAR16* text = static_cast<CHAR16*>(PoolAllocZeroed(size + sizeof(CHAR16)));
  if (text == nullptr) return nullptr;
  // A failed second read frees the buffer and nulls the pointer, so the return below hands out
  // either a complete string or null.
  if (EFI_ERROR(HiiReadString(Handle, Id, text, &size))) FreePoolAndClear(&text);
  return text;
}

}  // namespace

// The table is filled by position, and clients call through these slots. ReturnZeroSlot holds the
// seventh place, and removing it would shift EditBox and the entries after it.
SETUP_EXTENSION_PROTOCOL gSetupExtension = {
    &GetVariableCache, &WriteVariable, &ReadVariable, &SetupExtMessageBox, &SetupExtFindVariable,
    &GetState,         &ReturnZeroSlot, &EditBox,     &LaunchUserProfile,  &LoadStdDefaults,
};

VOID SetSetupExtensionGuiServices(const SETUP_EXTENSION_GUI_SERVICES* Services) {
  // The table is copied, so Services need not outlive the call. Null empties the entries and
  // brings the fallbacks back.
  gGuiServices = Services != nullptr ? *Services : SETUP_EXTENSION_GUI_SERVICES{};
}

// On success *Buffer points into the value cache itself, so the caller must not free it. On
// failure neither output is written.
EFI_STATUS EFIAPI SetupExtFindVariable(const CHAR16* Name, const EFI_GUID* VendorGuid, VOID** Buffer, UINTN* Size) {
  if (Name == nullptr || VendorGuid == nullptr || Buffer == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  const UINTN Count = GetVariableCount();
  for (UINTN Index = 0; Index < Count; ++Index) {
    const VARIABLE_RECORD* Record = GetVariableRecord(Index);
    if (Record == nullptr || !SameName(Record->Name, kVariableNameChars, Name) ||
        !GuidEquals(Record->VendorGuid, *VendorGuid)) {
      continue;
    }
    // One index serves both the variable table and the value array, and the array may be absent or
    // shorter. The first record that matches decides: without a loaded image the search ends here
    // and later records are not tried.
    if (gCurrentValues == nullptr || Index >= gCurrentValueCount || gCurrentValues[Index].Image == nullptr) {
      return EFI_NOT_FOUND;
    }
    *Buffer = gCurrentValues[Index].Image;
    *Size = static_cast<UINTN>(gCurrentValues[Index].Size);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

UINT8 EFIAPI SetupExtMessageBox(SETUP_EXTENSION_MESSAGE* Message, UINT8 BoxType) {
  if (Message == nullptr || gBS == nullptr) return kMessageBoxFailed;
  POST_MANAGER_PROTOCOL* post = nullptr;
  // Everything the box needs is checked before the strings are read, so this early return has
  // nothing to free.
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, (VOID**)&post)) || post == nullptr ||
      post->PostMessageBox == nullptr) {
    return kMessageBoxFailed;
  }
  // A string that cannot be read is passed to the box as null and does not stop it from being
  // shown.
  CHAR16* title = ReadPackageString(Message->HiiHandle, Message->TitleStringId);
  CHAR16* text = ReadPackageString(Message->HiiHandle, Message->TextStringId);
  UINT8 result = 0;
  EFI_STATUS status = post->PostMessageBox(title, text, BoxType, &result);
  FreePoolAndClear(&title);
  FreePoolAndClear(&text);
  return EFI_ERROR(status) ? kMessageBoxFailed : result;
}

EFI_STATUS FindSetupExtensionVariable(const CHAR16* Name, const EFI_GUID* VendorGuid, UINT8** Buffer, UINTN* Size) {
  if (gBS == nullptr || Buffer == nullptr || Size == nullptr) return EFI_NOT_FOUND;
  SETUP_EXTENSION_PROTOCOL* extension = nullptr;
  // The lookup goes through the installed protocol instead of calling SetupExtFindVariable
  // directly, so it depends on the interface having been published.
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gSetupExtensionProtocolGuid), nullptr, (VOID**)&extension)) ||
      extension == nullptr || extension->FindVariable == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Local results keep the caller's Buffer and Size unchanged unless the lookup succeeds. Every
  // failure is reported as EFI_NOT_FOUND, whatever status the extension gave.
  VOID* found = nullptr;
  UINTN size = 0;
  EFI_STATUS status = extension->FindVariable(Name, VendorGuid, &found, &size);
  if (EFI_ERROR(status) || found == nullptr) return EFI_NOT_FOUND;
  *Buffer = static_cast<UINT8*>(found);
  *Size = size;
  return EFI_SUCCESS;
}

UINTN InstallSetupExtension() {
  if (gBS == nullptr) return EFI_NOT_READY;
  VOID* Installed = nullptr;
  // A protocol can be on a handle only once, so a repeated call finds it here and skips the
  // installation, yet still signals the listeners.
  if (EFI_ERROR(gBS->HandleProtocol(gImageHandle, GuidPtr(gSetupExtensionProtocolGuid), &Installed))) {
    // InstallProtocolInterface takes the handle by address, so it gets a copy and gImageHandle
    // itself is not exposed to a write.
    EFI_HANDLE Handle = gImageHandle;
    const EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, GuidPtr(gSetupExtensionProtocolGuid),
                                                            EFI_NATIVE_INTERFACE, &gSetupExtension);
    if (EFI_ERROR(Status)) return Status;
  }
  // Signalled only once the interface is in place, so that a listener woken by it can locate the
  // protocol right away.
  SignalProtocolListeners(&gSetupExtensionReadyGuid);
  return EFI_SUCCESS;
}
