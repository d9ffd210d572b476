// The image's library constructors and destructors: what every part of the
// driver relies on before the driver entry runs (the system tables, the HOB
// list, a small working pool for the runtime library, the HII protocols).
#pragma once

#include "uefi/system_table.h"

// The HOB list from the configuration table, or null.
extern VOID* gHobList;
// The runtime library's reserved pool block (0x2000 bytes), or null.
extern VOID* gRuntimeLibraryPool;
constexpr UINTN RUNTIME_LIBRARY_POOL_SIZE = 0x2000;

// Records the tables (those of the first call stay), finds the HOB list,
// reserves the working pool and locates the HII protocols (a failure there is
// ignored: the entry looks again).
VOID DriverLibraryConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
// Releases what the constructor reserved.
VOID DriverLibraryDestructor();
