// A small shared object built like the driver image that stays inside the
// boundary: an entry point using only strlen, memcpy and its own code.
#include <string.h>

#include "uefi/uefi_base.h"

namespace {
struct Counter {
  UINTN Calls = 0;
};
Counter gCounter;
}  // namespace

// Copies the NUL-terminated text at SystemTable over the buffer at
// ImageHandle (a test object: only its symbols matter).
extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle,
                                                                                     VOID* SystemTable) {
  if (ImageHandle == nullptr || SystemTable == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Length = strlen(static_cast<const char*>(SystemTable));
  memcpy(ImageHandle, SystemTable, Length + 1);
  gCounter.Calls++;
  return EFI_SUCCESS;
}
