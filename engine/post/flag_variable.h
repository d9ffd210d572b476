// One-byte request flags that other drivers and the graphical setup leave
// in variables for the POST flow ("EnterVyUpdate", "WizardRaidFlag",
// "SecureErase"), with the vendor GUIDs they are stored under.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEnterVyUpdateVariableGuid = {
    0x96569704, 0xFCF8, 0x4D11, {0x99, 0x72, 0x95, 0xC0, 0xE1, 0xFF, 0x65, 0xB7}};
inline constexpr CHAR16 kEnterVyUpdateVariableName[] = u"EnterVyUpdate";
// The vendor GUID of the graphical setup's own variables.
inline constexpr EFI_GUID gSetupGuiVariableGuid = {
    0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
inline constexpr CHAR16 kWizardRaidFlagVariableName[] = u"WizardRaidFlag";
inline constexpr EFI_GUID gSecureEraseVariableGuid = {
    0x97FF3BFE, 0x6AB4, 0x47A6, {0xB6, 0x64, 0xE1, 0x59, 0x6C, 0x18, 0x1E, 0x78}};
inline constexpr CHAR16 kSecureEraseVariableName[] = u"SecureErase";

// GetVariable of Name into one byte. A variable of more than one byte
// cannot be read this way (EFI_BUFFER_TOO_SMALL). *Value is written only on
// success.
// @retval EFI_SUCCESS            *Value holds the byte.
// @retval EFI_INVALID_PARAMETER  Value null.
// @retval EFI_NOT_READY          No runtime services.
// @retval others                 GetVariable's status.
EFI_STATUS ReadFlagVariable(const CHAR16* Name, const EFI_GUID* Guid, UINT8* Value);
