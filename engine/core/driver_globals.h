// The image handle and the system tables the driver was started with. The
// entry point sets them before anything else runs; the rest of the driver
// reaches the firmware's services through them.
#pragma once

#include "uefi/system_table.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

// Records ImageHandle and SystemTable with its boot and runtime services.
// SystemTable must not be null (the entry point checks it).
VOID SetDriverGlobals(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
