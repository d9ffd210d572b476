// The graphical power-on screen that the logo hook composes: the board's
// logo and the board maker's badges, the hint to enter setup (as text, or
// on a 4K screen as an image of its own), and the signal that the console
// input is ready. The overclocking badge that the same hook draws under
// the logo is in overclocking_badge.h.
#pragma once

#include "uefi/uefi_base.h"

// The firmware-volume files of the logo and of the 4K hint image.
inline constexpr EFI_GUID gPostLogoFileGuid = {
    0x7BB28B99, 0x61BB, 0x11D5, {0x9A, 0x5D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID gUhdHintImageFileGuid = {
    0x88EAB212, 0xC64F, 0x4DE0, {0xB8, 0x3C, 0x0D, 0xBE, 0x61, 0x4E, 0xEA, 0xCC}};
// The event group signalled once the console input is ready.
inline constexpr EFI_GUID gConsoleReadyEventGroupGuid = {
    0x1BB13967, 0x8B24, 0x411B, {0x98, 0x28, 0x18, 0xD2, 0x85, 0xA9, 0xCC, 0x4D}};

// The hint text: byte 666 of "Setup" asks for it (1: the text on a screen
// below 4K; not 0: the image on a 4K screen).
inline constexpr CHAR16 kPowerOnHintText[] = u"Please press DEL or F2 to enter UEFI BIOS setting";
constexpr UINTN kPowerOnHintSetupByte = 666;
constexpr UINT32 kPowerOnHintColor = 0x989898;
constexpr UINT32 kPowerOnHintBottomMargin = 60;
// A screen at least this wide or this high is a 4K screen.
constexpr UINT32 kUhdScreenWidth = 3840;
constexpr UINT32 kUhdScreenHeight = 2160;
// At most this many images are taken from one badging service (a service
// that never reports the end of its list cannot hold the screen).
constexpr UINT32 kMaxOemBadgesPerService = 16;

// The resolution the logo screen was composed at (refreshed at the end of
// DrawPostLogoScreen).
extern UINT32 gLogoScreenWidth;
extern UINT32 gLogoScreenHeight;

// The first raw section of a firmware-volume file of the logo screen, as
// a new pool buffer; FALSE when no volume has it.
BOOLEAN ReadLogoScreenFile(const EFI_GUID* File, VOID** Image, UINTN* Size);
// Whether the quiet-boot byte of the engine's variable (byte 80) is 2: the
// logo screen's fit mode.
BOOLEAN LogoFitModeRequested();
// The byte at Offset of "Setup", read only when the variable holds it.
// FALSE when the variable is missing, cannot be read or is shorter.
BOOLEAN ReadSetupVariableByte(UINTN Offset, UINT8* Value);

// Closes the console-input watch that SignalConsoleReady registers when
// the system table has no console input yet (tear-down, tests).
VOID StopConsoleInputWatch();

// DrawPostLogoScreen, DrawUhdHintImage and SignalConsoleReady are handlers
// of the engine hook table (engine_hook_handlers.h).
