// The board's signature service and TPM state: see security_services.h.
#include "emu/devices/security_services.h"

#include <mbedtls/md.h>

#include <cstring>

namespace emu {

// Publishes a signature service and, if a TPM state of the right size is given, that state on the
// same handle. The TPM part comes second and also claims the TPM access register on the board's
// bus; HasTpm_ is set once its interface is installed, so the destructor knows whether to remove
// it. Hash computes SHA-256 over a list of buffers, while both verify entries answer
// EFI_UNSUPPORTED.
SecurityServices::SecurityServices(Core& core, Board& board, const std::vector<uint8_t>& tpmState) : Core_(core) {
  Signature_.Pkcs1Verify = &Verify;
  Signature_.Pkcs7Verify = &Verify;
  Signature_.Hash = &Hash;
  EFI_BOOT_SERVICES* bs = core.BootServices();
  bs->InstallProtocolInterface(&Handle_, GuidPtr(gDigitalSignatureProtocolGuid), EFI_NATIVE_INTERFACE, &Signature_);
  if (tpmState.size() != sizeof Tpm_) return;
  // Filled before installation, because the published interface is this member itself.
  std::memcpy(&Tpm_, tpmState.data(), sizeof Tpm_);
  if (bs->InstallProtocolInterface(&Handle_, GuidPtr(gTpmStateProtocolGuid), EFI_NATIVE_INTERFACE, &Tpm_) !=
      EFI_SUCCESS)
    return;
  HasTpm_ = true;
  // Reads give a constant and writes are dropped; the handlers capture nothing, so they do not
  // depend on this object's lifetime.
  board.RegisterMmio(
      kTpmAccessAddress, 1, [](uint64_t, uint8_t) -> uint64_t { return kTpmAccessValidActive; },
      [](uint64_t, uint8_t, uint64_t) {});
  core.GetRecorder().Event("tpm_state", {{"flags", (uint64_t)Tpm_.Flags}});
}

SecurityServices::~SecurityServices() {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  if (HasTpm_) bs->UninstallProtocolInterface(Handle_, GuidPtr(gTpmStateProtocolGuid), &Tpm_);
  bs->UninstallProtocolInterface(Handle_, GuidPtr(gDigitalSignatureProtocolGuid), &Signature_);
}

EFI_STATUS EFIAPI SecurityServices::Verify(DIGITAL_SIGNATURE_PROTOCOL*, ...) { return EFI_UNSUPPORTED; }

// Feeds the buffers in order into one digest, so "ab" followed by "c" hashes the same as "abc".
EFI_STATUS EFIAPI SecurityServices::Hash(DIGITAL_SIGNATURE_PROTOCOL* This, const EFI_GUID* HashAlgorithm, UINTN Count,
                                         const UINT8** Addresses, const UINTN* Lengths, UINT8* Digest) {
  if (This == nullptr || HashAlgorithm == nullptr || Count == 0 || Addresses == nullptr || Lengths == nullptr ||
      Digest == nullptr)
    return EFI_INVALID_PARAMETER;
  if (std::memcmp(HashAlgorithm, &gEfiHashAlgorithmSha256Guid, sizeof(EFI_GUID)) != 0) return EFI_UNSUPPORTED;
  mbedtls_md_context_t ctx;
  mbedtls_md_init(&ctx);
  // The final 0 asks for a plain hash without HMAC.
  bool ok = mbedtls_md_setup(&ctx, mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), 0) == 0 &&
            mbedtls_md_starts(&ctx) == 0;
  for (UINTN i = 0; ok && i < Count; ++i) {
    // A null address is accepted only with length 0, and such a buffer adds nothing.
    if (Addresses[i] == nullptr && Lengths[i] != 0) ok = false;
    else if (Lengths[i] != 0) ok = mbedtls_md_update(&ctx, Addresses[i], Lengths[i]) == 0;
  }
  // Digest is written only after every buffer went in, and needs room for 32 bytes.
  ok = ok && mbedtls_md_finish(&ctx, Digest) == 0;
  // Reached after a failure too, so the context is released on each path.
  mbedtls_md_free(&ctx);
  return ok ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

}  // namespace emu
