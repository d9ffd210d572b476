// The power-on screen's hold on the consoles: the Graphics Output it draws
// on and the Console Control interface (set once the screen is set up).
#pragma once

#include "uefi/protocol/console_control.h"
#include "uefi/protocol/graphics_output.h"

extern EFI_GRAPHICS_OUTPUT_PROTOCOL* gGraphicsOutput;
extern EFI_CONSOLE_CONTROL_PROTOCOL* gConsoleControl;
// Non-zero while the graphical logo screen is the power-on screen (the
// quiet-boot byte of the engine's state); cleared when it switches to text.
extern UINT8 gLogoScreenShown;
// The power-on screen's 80-byte state record (from binding the setup tables).
extern VOID* gPostScreenState;

// Looks the Graphics Output up again: gGraphicsOutput becomes the located
// interface when some handle carries Graphics Output together with a device
// path (a display without one is not a screen the engine draws on), else none.
VOID RelocateGraphicsOutput();
// The notification form of RelocateGraphicsOutput.
VOID EFIAPI RelocateGraphicsOutputNotify(EFI_EVENT Event, VOID* Context);
