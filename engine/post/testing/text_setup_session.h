// A setup session for the tests of the POST flow and SendForm, which run on
// a platform without the graphical setup's devices: a text screen that
// lists the titles and page ids of the engine's top-level setup pages,
// follows the forms packages that drivers add or remove meanwhile, and
// returns on ESC, on F10 after saving, or when a driver's action request
// asks to leave.
#pragma once

#include "uefi/system_table.h"

// Runs of TextSetupSession (tests read it).
extern UINTN gSetupGuiSessionPlaceholderRuns;

// Runs the setup-entry signal, loads the formsets when no page has one
// (always for SendForm) and runs the drivers' form-open callbacks, clears
// ConOut, writes the version line and the page titles, and waits (keys from
// the key-code reader of the console-input handle, else from ConIn).
// Leaving clears EnterSetupFlag.
// @retval EFI_SUCCESS    Left by ESC, F10 or a driver's request.
// @retval EFI_NOT_READY  No system table, ConOut or key input.
// @retval others         Waiting for a key failed.
EFI_STATUS TextSetupSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
