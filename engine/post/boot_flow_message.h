// The boot-flow message: a row of the boot-flow table that names a message
// shows it in the engine's message box on the text screen, without waiting
// for a key, and closes it after the row's seconds. The box itself belongs
// to the engine's text-mode objects (a layer above this one); the driver's
// start hands its two routines in.
#pragma once

#include "engine/post/boot_flow_table.h"
#include "uefi/hii/hii_types.h"

// The engine's message box as the boot flow uses it: Show draws a box
// without buttons whose text is string MessageId of the engine's package
// and returns it (null when it could not be shown); Close destroys it.
struct BOOT_FLOW_MESSAGE_BOX_OPS {
  VOID* (*Show)(EFI_STRING_ID MessageId);
  VOID (*Close)(VOID* Box);
};
// Null entries: no box is shown.
extern BOOT_FLOW_MESSAGE_BOX_OPS gBootFlowMessageBoxOps;

// The box on the screen (one at a time) and its closing timer.
extern VOID* gBootFlowMessageBox;
extern EFI_EVENT gBootFlowMessageTimer;

// The row's message on a cleared text screen in the console's own
// geometry (80 x 24 when it cannot be read); with MessageSeconds a one-shot
// timer closes it. A box still shown from an earlier row is closed first.
VOID ShowBootFlowMessage(const BOOT_FLOW_ENTRY* Row);
// The timer's notification: closes the box and the timer.
VOID EFIAPI CloseBootFlowMessage(EFI_EVENT Event, VOID* Context);
