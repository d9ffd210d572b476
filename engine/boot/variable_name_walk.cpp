// The bounded walk over the variable names of the store.
#include "engine/boot/variable_name_walk.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"

namespace {
// Steps through the store by feeding each returned name and GUID back into GetNextVariableName,
// passing every bounded name to the visitor. One pool buffer serves the whole walk and is
// overwritten or replaced as it goes, so a visitor must copy a name it wants to keep. Once walking
// has begun, only a visitor's error changes the result from success.
constexpr UINTN kFirstBufferSize = 80;
constexpr UINTN kMaxBufferSize = 0x10000;
constexpr UINTN kMaxNames = 0x10000;
}  // namespace

EFI_STATUS WalkVariableNames(VARIABLE_NAME_VISITOR Visitor, VOID* Context) {
  if (Visitor == nullptr) return EFI_INVALID_PARAMETER;
  if (gRT == nullptr) return EFI_NOT_READY;
  UINTN bufferSize = kFirstBufferSize;
  CHAR16* name = (CHAR16*)PoolAllocZeroed(bufferSize);
  if (name == nullptr) return EFI_OUT_OF_RESOURCES;
  EFI_GUID guid = {};
  EFI_STATUS result = EFI_SUCCESS;
  for (UINTN walked = 0; walked < kMaxNames && !EFI_ERROR(result); ++walked) {
    UINTN size = bufferSize;
    EFI_STATUS status = gRT->GetNextVariableName(&size, name, &guid);
    if (status == EFI_BUFFER_TOO_SMALL) {
      if (size <= bufferSize || size > kMaxBufferSize) break;
      // Rounds an odd byte count up to whole characters: 83 becomes 84.
      size = (size + 1) & ~(UINTN)1;
      // The old contents must move along, because the repeated call resumes from the name in the
      // buffer.
      VOID* grown = ReallocateCopy(name, bufferSize, size);
      if (grown == nullptr) break;
      name = (CHAR16*)grown;
      bufferSize = size;
      continue;
    }
    if (EFI_ERROR(status)) break;
    UINTN length = WideStrnLen(name, bufferSize / sizeof(CHAR16));
    if (length >= bufferSize / sizeof(CHAR16)) break;
    result = Visitor(name, (length + 1) * sizeof(CHAR16), &guid, Context);
  }
  PoolFree(name);
  return result;
}
