// The driver image's entry point, the address in the ELF header that the
// platform's loader calls. It records the image handle and the system tables
// and says on the console that the driver runs.
#include "engine/core/driver_globals.h"

namespace {
CHAR16 kStartedBanner[] = u"Velk setup driver started\r\n";
}  // namespace

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI
_ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SetDriverGlobals(ImageHandle, SystemTable);
  if (gST->ConOut != nullptr) {
    gST->ConOut->OutputString(gST->ConOut, kStartedBanner);
  }
  return EFI_SUCCESS;
}
