// One-byte request flags: see flag_variable.h.
#include "engine/post/flag_variable.h"

#include "engine/core/driver_globals.h"

// Checks the arguments, then the runtime services, then fetches the variable into a local byte,
// and refuses one whose size comes back as anything but one, such as zero.
EFI_STATUS ReadFlagVariable(const CHAR16* Name, const EFI_GUID* Guid, UINT8* Value) {
  if (Value == nullptr || Name == nullptr || Guid == nullptr) return EFI_INVALID_PARAMETER;
  if (gRT == nullptr) return EFI_NOT_READY;
  UINT8 byte = 0;
  UINTN size = sizeof byte;
  EFI_STATUS status = gRT->GetVariable(const_cast<CHAR16*>(Name), const_cast<EFI_GUID*>(Guid), nullptr, &size, &byte);
  if (EFI_ERROR(status)) return status;
  if (size != sizeof byte) return EFI_BAD_BUFFER_SIZE;
  *Value = byte;
  return EFI_SUCCESS;
}
