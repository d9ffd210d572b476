// Entering setup from the POST flow and from SendForm: the pending setup
// requests left in variables, the one-time setup-entry signal, and the
// session itself (hot-key timer stopped, version line filled in, the
// graphical session run).
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/system_table.h"

// The engine's version numbers and build year as the version line (HII
// string 4 of the engine's package) shows them: "%x.%02x.%04x" and the
// year as a "%04x" field.
constexpr UINT32 kEngineVersionMajor = 2;
constexpr UINT32 kEngineVersionMinor = 0x17;
constexpr UINT32 kEngineVersionBuild = 0x1246;
inline constexpr CHAR8 kEngineBuildYear[] = "2023";
constexpr EFI_STRING_ID kVersionLineStringId = 4;

// The setup-entry moment: listeners of this GUID are woken twice.
inline constexpr EFI_GUID gSetupEntrySignalGuid = {
    0x71202EEE, 0x5F53, 0x40D9, {0xAB, 0x3D, 0x9E, 0x0C, 0x26, 0xD9, 0x66, 0x57}};

// Set by the first SetupEntrySignal of the boot.
extern UINT8 gSetupEntrySignalled;

// The build year's four digits, each shifted in as a hexadecimal nibble
// ("2023" gives 0x2023), so that a "%04x" field shows the year.
UINT32 EngineBuildYearField();

// A new pool string: Text formatted with the version numbers and the build
// year; null when Text holds other conversions than hexadecimal fields (at
// most four) or without pool.
CHAR16* FormatVersionLine(const CHAR16* Text);

// Reads "WizardRaidFlag" and "EnterVyUpdate" (one byte each): a non-zero
// raid flag or an update flag of 1 makes BootFlowValue 0xA001.
// Returns the status of the "EnterVyUpdate" read.
EFI_STATUS CheckPendingSetupEntryRequest();

// The one-time setup-entry work of the boot: status codes, the listeners,
// ENGINE_HOOK_SETUP_ENTRY, and in setup (PostState 4 or 5) the first
// graphics mode 1024 pixels wide. Later calls return at once.
VOID SetupEntrySignal();

// Formats HII string 4 of the engine's package in every engine language
// with the version numbers and the build year and stores it back. A
// language whose text holds other conversions than hexadecimal fields is
// left as it is.
VOID RefreshVersionLine();

// The first Graphics Output mode 1024 pixels wide, set unless it is the
// current one; without such a mode (or without Gop) nothing changes.
VOID SetGraphicsMode1024(EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop);

// The graphical setup session (the setup layer defines it): the graphics
// mode, the pointer driver, the screens, the main loop and the end.
// @retval EFI_SUCCESS    the session ended (without a reset)
// @retval EFI_NOT_FOUND  no Graphics Output or no pointer driver: nothing shown
EFI_STATUS SetupGuiSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// The session SetupSessionEnter runs: SetupGuiSession (tests of the POST
// flow put a session of their own in).
extern EFI_STATUS (*gSetupGuiSessionRoutine)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Runs one setup session: stops the POST hot-key timer, sets
// gInSetupSession, refreshes the version line, runs gSetupGuiSessionRoutine
// with the image handle and the system table, clears gInSetupSession.
// @retval the session's status.
EFI_STATUS SetupSessionEnter();
