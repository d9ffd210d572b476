// The image handle and the system tables the driver was started with. The
// entry point sets them before anything else runs; the rest of the driver
// reaches the firmware's services through them.
#pragma once

#include "uefi/system_table.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;

// How many times SetDriverGlobals has run. What the driver looks up through
// the tables and keeps (protocol interfaces) is kept together with this
// count and looked up again when it changes: a new start may come with new
// tables at the addresses of the old ones.
extern UINTN gDriverStartCount;

// Records ImageHandle and SystemTable with its boot and runtime services and
// counts the start.
// SystemTable must not be null (the entry point checks it).
VOID SetDriverGlobals(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
