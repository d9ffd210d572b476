// DIGITAL_SIGNATURE_PROTOCOL: the platform's signature and hash service.
// The engine calls only its third operation, a digest over a list of
// buffers; the first two (signature checks) are listed by position.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gDigitalSignatureProtocolGuid = {
    0x5F87BA17, 0x957D, 0x433D, {0x9E, 0x15, 0xC0, 0xE7, 0xC8, 0x79, 0x88, 0x99}};
// The SHA-256 algorithm of the Hash operation.
inline constexpr EFI_GUID gEfiHashAlgorithmSha256Guid = {
    0x51AA59DE, 0xFDF2, 0x4EA3, {0xBC, 0x63, 0x87, 0x5F, 0xB7, 0x84, 0x2E, 0xE9}};

constexpr UINTN kSha256DigestSize = 32;

struct DIGITAL_SIGNATURE_PROTOCOL;

typedef EFI_STATUS(EFIAPI* DIGITAL_SIGNATURE_VERIFY)(IN DIGITAL_SIGNATURE_PROTOCOL* This, ...);

/// The digest of Count buffers (Addresses[i], Lengths[i] bytes each, hashed
/// one after the other) with the algorithm HashAlgorithm, into Hash (the
/// algorithm's digest size).
/// @retval EFI_SUCCESS            Hash holds the digest.
/// @retval EFI_UNSUPPORTED        an algorithm the service does not know.
/// @retval EFI_INVALID_PARAMETER  a null pointer, or Count 0.
typedef EFI_STATUS(EFIAPI* DIGITAL_SIGNATURE_HASH)(IN DIGITAL_SIGNATURE_PROTOCOL* This,
                                                   IN CONST EFI_GUID* HashAlgorithm, IN UINTN Count,
                                                   IN CONST UINT8** Addresses, IN CONST UINTN* Lengths,
                                                   OUT UINT8* Hash);

struct DIGITAL_SIGNATURE_PROTOCOL {
  DIGITAL_SIGNATURE_VERIFY Pkcs1Verify;
  DIGITAL_SIGNATURE_VERIFY Pkcs7Verify;
  DIGITAL_SIGNATURE_HASH Hash;
};
