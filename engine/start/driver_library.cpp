// The image's library constructors and destructors: see driver_library.h.
#include "engine/start/driver_library.h"

#include "engine/core/driver_globals.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"

// Prepares the shared state the driver needs and releases its pool again. The globals come first
// because the HOB list is looked up through gST; globals and pool already present are kept.
VOID* gHobList = nullptr;
VOID* gRuntimeLibraryPool = nullptr;

VOID DriverLibraryConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  if (gST == nullptr) SetDriverGlobals(ImageHandle, SystemTable);
  gHobList = FindConfigurationTable(gST, &gEfiHobListGuid);
  if (gRuntimeLibraryPool == nullptr) gRuntimeLibraryPool = PoolAlloc(RUNTIME_LIBRARY_POOL_SIZE);
  HiiLocateProtocols();
}

// Clearing the pointer lets a later constructor call allocate the pool again.
VOID DriverLibraryDestructor() { FreePoolAndClear(&gRuntimeLibraryPool); }
