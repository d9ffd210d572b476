// Vendor GUIDs of platform variables that several of the engine's board
// handlers read or write.
#pragma once

#include "uefi/uefi_base.h"

// "Setup", the platform's settings (and "VgaNotFoundFlag", "ForceCsmEnable").
inline constexpr EFI_GUID gSetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
// "SecureBootSetup" and "SecureVarPresent".
inline constexpr EFI_GUID gSecureBootSetupVariableGuid = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
// The image-security databases "db", "dbx", "dbt" and "dbr".
inline constexpr EFI_GUID gImageSecurityDatabaseGuid = {
    0xD719B2CB, 0x3D3A, 0x4596, {0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F}};

inline BOOLEAN GuidEquals(const EFI_GUID& A, const EFI_GUID& B) {
  const UINT8* a = reinterpret_cast<const UINT8*>(&A);
  const UINT8* b = reinterpret_cast<const UINT8*>(&B);
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) {
    if (a[i] != b[i]) return FALSE;
  }
  return TRUE;
}
