// The setup passwords at POST and at setup entry: which of the two are
// set, the prompt with its three tries, the access level it leaves in the
// engine and in "SystemAccess", and the lock-out after a failed prompt.
#pragma once

#include "engine/forms/control_record.h"
#include "uefi/uefi_base.h"

// Password-state bits.
constexpr UINT8 kPasswordUserSet = 0x01;
constexpr UINT8 kPasswordAdminSet = 0x02;
// Access levels.
constexpr UINT8 kAccessUndecided = 0;
constexpr UINT8 kAccessUser = 1;
constexpr UINT8 kAccessAdministrator = 2;
constexpr UINTN kPasswordRetries = 3;

// "SystemAccess" {E770BB69-BCB4-4D04-9E97-23FF9456FEAC}: 1 user, 0 administrator.
inline constexpr EFI_GUID gSystemAccessVariableGuid = {
    0xE770BB69, 0xBCB4, 0x4D04, {0x9E, 0x97, 0x23, 0xFF, 0x94, 0x56, 0xFE, 0xAC}};

// Bit 0 user password set, bit 1 administrator password set, from
// VIRERIDivev (0 when it is missing or not 81 bytes).
UINT8 GetPasswordState();

// Sets AccessLevel; for a level other than 0 also writes "SystemAccess"
// (boot-service access, 1 byte): 1 for the user level, 0 for any other.
// Returns SetVariable's status (EFI_SUCCESS for level 0).
EFI_STATUS SetSystemAccess(UINT8 Level);

// The prompt: up to *Retries tries (a wrong password uses one, ESC none),
// on the text screen, which it puts back afterwards. Returns the access
// level (1 user, 2 administrator) or 0 when every try failed.
UINT8 CheckSystemPassword(UINTN Unused, UINTN* Retries);

// What a failed prompt ends in: the machine waits for keys until it is
// reset. Never returns.
VOID PasswordLockOut();

// TRUE when the password question of Control holds a password: the first
// character of the maximum length's bytes at the question's offset in its
// variable is not 0 (a missing or unreadable value counts as none).
BOOLEAN PasswordControlIsSet(const CONTROL_RECORD* Control);
