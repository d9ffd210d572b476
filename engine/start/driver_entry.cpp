// The driver image's entry point, the address in the ELF header that the
// platform's loader calls: the library constructors, then the driver entry,
// and the library destructors again when the entry fails.
#include "engine/core/driver_globals.h"
#include "engine/core/driver_start.h"
#include "engine/start/driver_library.h"

extern "C" __attribute__((visibility("default"))) EFI_STATUS EFIAPI
_ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DriverLibraryConstructor(ImageHandle, SystemTable);
  EFI_STATUS status = DriverEntry(ImageHandle, SystemTable);
  if (EFI_ERROR(status)) DriverLibraryDestructor();
  return status;
}
