// The fan variables, read within their sizes: see zfan_variables.h.
#include "tools/zfan/zfan_variables.h"

#include "engine/core/driver_globals.h"
#include "engine/forms/setup_extension_protocol.h"
#include "tools/zfan/zfan_fan_table.h"

// Gives bounded access to variable bytes. The two finders first mark the result missing and fill
// in Data and Size only on success, so a failed lookup can still be passed to ZfanReadByte, which
// reports every byte absent.
BOOLEAN ZfanHasBytes(const ZFAN_BYTES& Bytes, UINTN Offset, UINTN Length) {
  // Testing Offset first keeps the subtraction from wrapping. With Size 9, offset 8 and length 1
  // pass, offset 9 and length 1 fail.
  return Bytes.Data != nullptr && Offset <= Bytes.Size && Length <= Bytes.Size - Offset;
}

BOOLEAN ZfanReadByte(const ZFAN_BYTES& Bytes, UINTN Offset, UINT8* Value) {
  if (Offset == ZFAN_NO_BYTE || !ZfanHasBytes(Bytes, Offset, 1)) return FALSE;
  *Value = Bytes.Data[Offset];
  return TRUE;
}

BOOLEAN ZfanFindCachedVariable(const CHAR16* Name, ZFAN_BYTES* Bytes) {
  Bytes->Data = nullptr;
  Bytes->Size = 0;
  if (gBS == nullptr) return FALSE;
  VOID* Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gSetupExtensionProtocolGuid), nullptr, &Interface)) ||
      Interface == nullptr) {
    return FALSE;
  }
  SETUP_EXTENSION_PROTOCOL* Extension = static_cast<SETUP_EXTENSION_PROTOCOL*>(Interface);
  VOID* Buffer = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(Extension->FindVariable(Name, &gZfanSetupVariableGuid, &Buffer, &Size)) || Buffer == nullptr) {
    return FALSE;
  }
  // Nothing is copied here: Data is the very buffer the protocol returned, so writes through it
  // land there.
  Bytes->Data = static_cast<UINT8*>(Buffer);
  Bytes->Size = Size;
  return TRUE;
}

BOOLEAN ZfanReadPlatformVariable(const CHAR16* Name, const EFI_GUID* Guid, UINT8* Buffer, UINTN Capacity,
                                 ZFAN_BYTES* Bytes) {
  Bytes->Data = nullptr;
  Bytes->Size = 0;
  if (gRT == nullptr) return FALSE;
  // GetVariable takes the capacity in Size and replaces it with the variable's actual size.
  UINTN Size = Capacity;
  const EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16*>(Name), GuidPtr(*Guid), nullptr, &Size, Buffer);
  if (EFI_ERROR(Status) || Size > Capacity) return FALSE;
  Bytes->Data = Buffer;
  Bytes->Size = Size;
  return TRUE;
}
