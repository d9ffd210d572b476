// The setup session until the graphical setup is built: a text screen that
// lists the titles of the engine's top-level setup pages and returns when
// ESC is pressed.
#pragma once

#include "uefi/system_table.h"

// Runs of SetupGuiSession (tests read it).
extern UINTN gSetupGuiSessionPlaceholderRuns;

// Runs the setup-entry signal, clears ConOut, writes the version line and
// the page titles, and waits for ESC (keys from the key-code reader of the
// console-input handle, else from ConIn). Leaving clears EnterSetupFlag.
// @retval EFI_SUCCESS    ESC was pressed.
// @retval EFI_NOT_READY  No system table, ConOut or key input.
// @retval others         Waiting for a key failed.
EFI_STATUS SetupGuiSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
