// The watch for an EFI shell while a launched image runs: when either shell
// protocol is installed, the power-on screens are cleared and the text
// console is put into the shell's mode with the cursor on.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gShellEnvironmentProtocolGuid = {
    0x47C7B223, 0xC42A, 0x11D2, {0x8E, 0x57, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID gShellProtocolGuid = {
    0x6302D008, 0x7F9B, 0x4F30, {0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E}};

// The text mode a shell gets.
constexpr UINTN kShellTextMode = 3;

// The two watch events (null when not watching).
extern EFI_EVENT gShellWatchEvents[2];

// Registers arrival notifications for both shell protocols (watches still
// open from an earlier launch are closed first).
VOID WatchForShell();
// Closes the watch events that are still open.
VOID CloseShellWatches();
// The notification of either watch.
VOID EFIAPI ShellArrivalNotify(EFI_EVENT Event, VOID* Context);
