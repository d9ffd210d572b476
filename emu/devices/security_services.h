// SecurityServices: what the board's secure-boot and TPM drivers publish
// for the setup driver: the digital-signature service (its hash operation,
// SHA-256 over a list of buffers) and, when the board has a TPM, the TPM
// state record (TPM_STATE_PROTOCOL) and the TPM's locality-0 access
// register at 0xFED40000, which reads 0xFF (nothing there) without one.
// Records "tpm_state" {flags} when the TPM's record is published.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/board/board.h"
#include "emu/core/core.h"
#include "uefi/protocol/digital_signature.h"
#include "uefi/protocol/tpm_state.h"

namespace emu {

// What the locality-0 access register of a present TPM reads: the register
// is valid and locality 0 is active.
constexpr uint8_t kTpmAccessValidActive = 0xA1;
constexpr uint64_t kTpmAccessAddress = 0xFED40000;

class SecurityServices {
 public:
  // tpmState: the 28 bytes of the TPM state record (24 state bytes, the
  // flag word little-endian); empty: the board has no TPM.
  SecurityServices(Core& core, Board& board, const std::vector<uint8_t>& tpmState);
  ~SecurityServices();
  SecurityServices(const SecurityServices&) = delete;
  SecurityServices& operator=(const SecurityServices&) = delete;

  bool HasTpm() const { return HasTpm_; }

 private:
  static EFI_STATUS EFIAPI Verify(DIGITAL_SIGNATURE_PROTOCOL* This, ...);
  static EFI_STATUS EFIAPI Hash(DIGITAL_SIGNATURE_PROTOCOL* This, const EFI_GUID* HashAlgorithm, UINTN Count,
                                const UINT8** Addresses, const UINTN* Lengths, UINT8* Digest);

  Core& Core_;
  DIGITAL_SIGNATURE_PROTOCOL Signature_{};
  TPM_STATE_PROTOCOL Tpm_{};
  bool HasTpm_ = false;
  EFI_HANDLE Handle_ = nullptr;
};

}  // namespace emu
