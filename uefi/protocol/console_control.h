// EFI_CONSOLE_CONTROL_PROTOCOL: the classic switch between the text and
// the graphics screen, and the lock of standard input behind a password.
#pragma once

#include "uefi/uefi_base.h"

// Gives callers a table of function pointers, found by this GUID, for reading and switching the
// screen mode and for locking standard input. Each call takes the table itself as This.
inline constexpr EFI_GUID gEfiConsoleControlProtocolGuid = {
    0xF42F7782, 0x012E, 0x4C12, {0x99, 0x56, 0x49, 0xF9, 0x43, 0x04, 0xF7, 0x21}};

// The values run from 0, so EfiConsoleControlScreenMaxValue is 2: a bound for range checks, not a
// mode to pass to SetMode.
enum EFI_CONSOLE_CONTROL_SCREEN_MODE : UINT32 {
  EfiConsoleControlScreenText,
  EfiConsoleControlScreenGraphics,
  EfiConsoleControlScreenMaxValue
};

struct EFI_CONSOLE_CONTROL_PROTOCOL;

// Mode is the required output; a caller that needs only the mode may pass NULL for the two
// OPTIONAL flags.
typedef EFI_STATUS(EFIAPI* EFI_CONSOLE_CONTROL_PROTOCOL_GET_MODE)(IN EFI_CONSOLE_CONTROL_PROTOCOL* This,
                                                                  OUT EFI_CONSOLE_CONTROL_SCREEN_MODE* Mode,
                                                                  OUT BOOLEAN* GopUgaExists OPTIONAL,
                                                                  OUT BOOLEAN* StdInLocked OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_CONSOLE_CONTROL_PROTOCOL_SET_MODE)(IN EFI_CONSOLE_CONTROL_PROTOCOL* This,
                                                                  IN EFI_CONSOLE_CONTROL_SCREEN_MODE Mode);
typedef EFI_STATUS(EFIAPI* EFI_CONSOLE_CONTROL_PROTOCOL_LOCK_STD_IN)(IN EFI_CONSOLE_CONTROL_PROTOCOL* This,
                                                                     IN CHAR16* Password);

struct EFI_CONSOLE_CONTROL_PROTOCOL {
  EFI_CONSOLE_CONTROL_PROTOCOL_GET_MODE GetMode;
  EFI_CONSOLE_CONTROL_PROTOCOL_SET_MODE SetMode;
  EFI_CONSOLE_CONTROL_PROTOCOL_LOCK_STD_IN LockStdIn;
};

// Two 8-byte pointers precede LockStdIn, so this holds only in a 64-bit build.
static_assert(offsetof(EFI_CONSOLE_CONTROL_PROTOCOL, LockStdIn) == 16, "protocol order");
static_assert(sizeof(EFI_CONSOLE_CONTROL_SCREEN_MODE) == 4, "screen mode is an enum of 32 bits");
