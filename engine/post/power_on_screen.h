// The power-on screen: its hold on the consoles (the Graphics Output it
// draws on, the Console Control interface), the set-up that draws the logo
// or the text POST screen, the start of the POST input with the hot-key
// timer, and the text-mode choice.
#pragma once

#include "engine/post/graphics_screen.h"  // ClearGraphicsScreen, InvalidateBootLogoTable
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/graphics_output.h"

extern EFI_GRAPHICS_OUTPUT_PROTOCOL* gGraphicsOutput;
// Set by InitPostScreen (its run mark).
extern EFI_CONSOLE_CONTROL_PROTOCOL* gConsoleControl;
// Non-zero while the graphical logo screen is the power-on screen (the
// quiet-boot byte of the engine's state); cleared when it switches to text.
extern UINT8 gLogoScreenShown;
// The power-on screen's 80-byte state record (from binding the setup tables).
extern VOID* gPostScreenState;

// The 0.5 s hot-key timer that StartPostInput starts (its notification is
// the hook point of ENGINE_HOOK_POST_KEY_POLL); the POST flow closes it when
// it takes the polling over.
extern EFI_EVENT gHotKeyTimer;
// The POST timer that the POST flow and the before-image-start hook cancel
// and close when it is set.
extern EFI_EVENT gPostTimer;

// The display's resolution when the power-on screen was set up (0 x 0
// without a display); a launch puts the display back to it.
extern UINT32 gPowerOnScreenWidth;
extern UINT32 gPowerOnScreenHeight;

// The hot-key timer's period in 100 ns units (0.5 s).
constexpr UINT64 kHotKeyTimerPeriod = 5000000;
// The glyph cell the text area is measured in, in pixels.
constexpr UINTN kTextCellWidth = 8;
constexpr UINTN kTextCellHeight = 19;
// The firmware-volume file drawn at the top left of the text POST screen.
inline constexpr EFI_GUID gPostTextScreenImageFileGuid = {
    0x63819805, 0x67BB, 0x46EF, {0xAA, 0x8D, 0x15, 0x24, 0xA1, 0x9A, 0x01, 0xE4}};

// Sets up and draws the power-on screen once: the Console Control interface,
// the languages, the quiet-boot byte, the text geometry, then the logo
// screen (quiet boot with a display) or the text POST screen.
VOID InitPostScreen();
// Runs once after InitPostScreen: loads the Key#### hot keys, runs the POST
// security check (the screen it draws over is saved and put back) and
// starts the hot-key timer, signalled once so the keys are polled at once.
VOID StartPostInput();
// Creates gHotKeyTimer unless it exists and signals it once.
VOID StartHotKeyTimer();
// Draws the text POST screen (its image at the top left of the centred text
// area) and places the POST message area below the image.
VOID DrawTextPostScreen();
// Sets the first text mode of exactly gTextColumns x gTextRows; without one
// (or when SetMode fails) the geometry becomes 80 x 24 and mode 0 is set.
// @retval EFI_SUCCESS      The mode was set.
// @retval EFI_UNSUPPORTED  No ConOut.
// @retval others           The last SetMode status.
EFI_STATUS SelectTextMode();

// Looks the Graphics Output up again: gGraphicsOutput becomes the located
// interface when some handle carries Graphics Output together with a device
// path (a display without one is not a screen the engine draws on), else none.
VOID RelocateGraphicsOutput();
// The notification form of RelocateGraphicsOutput.
VOID EFIAPI RelocateGraphicsOutputNotify(EFI_EVENT Event, VOID* Context);
