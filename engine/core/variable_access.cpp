// Variable reads with allocation.
#include "engine/core/variable_access.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"

// Reads UEFI variables by asking GetVariable for the size, allocating from pool and reading again.
// GetVariableAlloc returns a fresh terminated buffer, while ReadVariableAlloc first tries the
// caller's buffer and replaces it when too small. Either way the caller owns the resulting buffer.
VOID* GetVariableAlloc(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Attributes, UINTN* Size) {
  if (Name == nullptr || Guid == nullptr || Size == nullptr || gRT == nullptr) {
    return nullptr;
  }
  UINTN DataSize = 0;
  UINT32 Attr = Attributes != nullptr ? *Attributes : 0;
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16*>(Name), const_cast<EFI_GUID*>(Guid),
                                       Attributes != nullptr ? &Attr : nullptr, &DataSize, nullptr);
  // A size of all ones would make DataSize + 1 wrap to 0.
  if (Status != EFI_BUFFER_TOO_SMALL || DataSize == (UINTN)-1) {
    return nullptr;
  }
  UINT8* Buffer = static_cast<UINT8*>(PoolAllocZeroed(DataSize + 1));
  if (Buffer == nullptr) {
    return nullptr;
  }
  UINTN ReadSize = DataSize;
  Status = gRT->GetVariable(const_cast<CHAR16*>(Name), const_cast<EFI_GUID*>(Guid),
                            Attributes != nullptr ? &Attr : nullptr, &ReadSize, Buffer);
  // A variable that grew between the two reads fails here; one that shrank is accepted with its
  // new size.
  if (EFI_ERROR(Status) || ReadSize > DataSize) {
    PoolFree(Buffer);
    return nullptr;
  }
  Buffer[ReadSize] = 0;
  *Size = ReadSize;
  if (Attributes != nullptr) {
    *Attributes = Attr;
  }
  return Buffer;
}

EFI_STATUS ReadVariableAlloc(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Attributes, UINTN* Size,
                             VOID** Buffer) {
  if (Name == nullptr || Guid == nullptr || Size == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gRT == nullptr) {
    return EFI_NOT_READY;
  }
  if (*Buffer == nullptr) {
    *Size = 0;
  }
  EFI_STATUS Status =
      gRT->GetVariable(const_cast<CHAR16*>(Name), const_cast<EFI_GUID*>(Guid), Attributes, Size, *Buffer);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;
  }
  // The old buffer is freed, so it must come from pool, and its contents are lost.
  FreePoolAndClear(Buffer);
  *Buffer = PoolAlloc(*Size == 0 ? 1 : *Size);
  if (*Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // There is no third try: the status is returned, and *Buffer stays allocated even on failure.
  return gRT->GetVariable(const_cast<CHAR16*>(Name), const_cast<EFI_GUID*>(Guid), Attributes, Size, *Buffer);
}
