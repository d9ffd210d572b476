// The engine's message box as the boot flow shows it: drawn once without
// buttons, no key awaited, destroyed when the boot flow's timer closes it
// (the routines of gBootFlowMessageBoxOps, engine/post/boot_flow_message.h).
#pragma once

#include "uefi/hii/hii_types.h"

// A box without buttons over string MessageId of the engine's package,
// drawn and flushed to the screen; null when it cannot be made.
VOID* ShowBootFlowMessageBox(EFI_STRING_ID MessageId);
// Destroys a box ShowBootFlowMessageBox returned.
VOID CloseBootFlowMessageBox(VOID* Box);
