// The summary of the secure-boot key databases, "SecureVarPresent": one
// byte each for dbx, dbt, dbr, db, KEK and PK (0 absent, 1 present, 2 equal
// to its default, 3 its default followed by more lists, 4 holding one of
// the known certificates), and the browser's copies of it and of the
// secure-boot mode variables.
#pragma once

#include "uefi/uefi_base.h"

// "SecureVarPresent" under gSecureBootSetupVariableGuid: 6 bytes, boot
// services only.
constexpr UINTN kSecureVarPresentBytes = 6;
enum SECURE_VAR_STATE : UINT8 {
  kSecureVarAbsent = 0,
  kSecureVarPresent = 1,
  kSecureVarIsDefault = 2,
  kSecureVarDefaultAndMore = 3,
  kSecureVarKnownCertificate = 4,
};

// Bounds of one signature list.
constexpr UINT32 kSignatureListHeaderBytes = 28;
constexpr UINT32 kSignatureListMinBytes = 45;
constexpr UINT32 kSignatureListMaxBytes = 0x20000;

// Checks that Buffer (Size bytes) is a sequence of signature lists of known
// types that fills it exactly, each 45 to 0x20000 bytes long with header
// size 0 and a signature size above 0; *Count (optional) gets the number of
// signatures, counted as ceil((list size - 28) / signature size) a list.
// @retval EFI_SUCCESS             the whole buffer is valid lists.
// @retval EFI_SECURITY_VIOLATION  no buffer, a size 0 or above 0x20000, a
//                                 bad list, or bytes after the last whole list.
EFI_STATUS ValidateSignatureLists(const UINT8* Buffer, UINTN Size, UINTN* Count);

// Writes "SecureVarPresent" from the six databases and their default
// variables, then RefreshSecureBootState. A database whose content is not
// valid lists ends it with that error and nothing is written.
EFI_STATUS ComputeSecureVarPresent();

// Hands "SecureVarPresent" and "SetupMode", "SecureBoot", "VendorKeys",
// "AuditMode" and "DeployedMode" to the form browser (with
// gCallbacksRunning set for the time of the updates).
EFI_STATUS RefreshSecureBootState();

// The digests of the certificates that byte state 4 recognises: SHA-256 of
// an X.509 or RSA-2048 signature's data.
constexpr UINTN kKnownCertificateDigestCount = 2;
extern const UINT8 kKnownCertificateDigests[kKnownCertificateDigestCount][32];
