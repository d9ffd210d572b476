// A small shared object built like the driver image that stays inside the
// boundary: an entry point using only memcpy and its own code.
#include <string.h>

#include "uefi/uefi_base.h"

namespace {
struct Counter {
  UINTN Calls = 0;
};
Counter gCounter;
}  // namespace

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle,
                                                                                     VOID* SystemTable) {
  UINT8 Copy[64];
  const UINTN Size = reinterpret_cast<UINTN>(ImageHandle) % sizeof(Copy);
  memcpy(Copy, SystemTable, Size);
  gCounter.Calls++;
  return Size == 0 || Copy[0] != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}
