// The stored form of a setup password: see password_hash.h.
#include "engine/core/password_hash.h"

#include "engine/core/little_endian.h"
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/platform_util.h>
#include <mbedtls/sha256.h>

#include "engine/core/driver_globals.h"
#include "engine/core/hardware_access.h"
#include "engine/core/pool_memory.h"
#include "uefi/protocol/rng.h"

#ifndef VELK_PASSWORD_KILO_ITERATIONS
#define VELK_PASSWORD_KILO_ITERATIONS 48
#endif

UINT16 gPasswordHashKiloIterations = VELK_PASSWORD_KILO_ITERATIONS;

namespace {

constexpr UINTN kSha256BlockBytes = 64;
// A field asking for more work than this (about a second) is refused
// rather than hashed: the count comes from the variable.
constexpr UINT16 kPasswordMaxKiloIterations = 1024;

// The HMAC-SHA256 state of mbedTLS's digest layer, with its two buffers in
// the boot-services pool instead of the library's own heap: the library
// then only computes in them.
struct PoolHmacContext {
  mbedtls_md_context_t Md;
  mbedtls_sha256_context* Sha;
  UINT8* Pads;
};

BOOLEAN PoolHmacSetup(PoolHmacContext* Context) {
  mbedtls_md_init(&Context->Md);
  Context->Sha = (mbedtls_sha256_context*)PoolAllocZeroed(sizeof(mbedtls_sha256_context));
  Context->Pads = (UINT8*)PoolAllocZeroed(2 * kSha256BlockBytes);
  const mbedtls_md_info_t* info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA256);
  if (Context->Sha == nullptr || Context->Pads == nullptr || info == nullptr) return FALSE;
  mbedtls_sha256_init(Context->Sha);
  Context->Md.md_info = info;
  Context->Md.md_ctx = Context->Sha;
  Context->Md.hmac_ctx = Context->Pads;
  return TRUE;
}

// Wipes both buffers (they hold key-derived pads) and frees them.
VOID PoolHmacRelease(PoolHmacContext* Context) {
  if (Context->Sha != nullptr) {
    PasswordWipe(Context->Sha, sizeof(mbedtls_sha256_context));
    PoolFree(Context->Sha);
  }
  if (Context->Pads != nullptr) {
    PasswordWipe(Context->Pads, 2 * kSha256BlockBytes);
    PoolFree(Context->Pads);
  }
  Context->Sha = nullptr;
  Context->Pads = nullptr;
  mbedtls_md_init(&Context->Md);
}

CHAR16 FoldCase(CHAR16 Character) {
  return (Character >= u'a' && Character <= u'z') ? (CHAR16)(Character - u'a' + u'A') : Character;
}

// The password as it is hashed or stored plain: the folded characters up
// to the first zero (20 at most) as UTF-16LE bytes, zero-padded to 40.
// Returns the count of bytes before the padding.
UINTN FoldedPasswordBytes(const CHAR16* Text, UINT8* Out) {
  MemZero(Out, kPasswordFieldBytes);
  UINTN chars = 0;
  while (chars < kPasswordFieldChars && Text[chars] != 0) {
    CHAR16 folded = FoldCase(Text[chars]);
    Out[2 * chars] = (UINT8)(folded & 0xFF);
    Out[2 * chars + 1] = (UINT8)(folded >> 8);
    ++chars;
  }
  return 2 * chars;
}


VOID WriteU16(UINT8* Bytes, UINT16 Value) {
  Bytes[0] = (UINT8)(Value & 0xFF);
  Bytes[1] = (UINT8)(Value >> 8);
}

BOOLEAN RngSalt(UINT8* Salt) {
  if (gBS == nullptr) return FALSE;
  EFI_RNG_PROTOCOL* rng = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiRngProtocolGuid), nullptr, (VOID**)&rng)) || rng == nullptr ||
      rng->GetRNG == nullptr)
    return FALSE;
  return !EFI_ERROR(rng->GetRNG(rng, nullptr, kPasswordSaltBytes, Salt));
}

UINT64 gSaltCounter = 0;

// Without a generator: SHA-256 over the time-stamp counter, the clock, a
// counter and the address of a stack cell, so that two salts of one boot
// differ and two boots' salts differ.
VOID MixedSalt(UINT8* Salt) {
  struct {
    UINT64 Tsc;
    EFI_TIME Time;
    UINT64 Counter;
    UINT64 StackAddress;
    UINT64 TscAfter;
  } mix = {};
  mix.Tsc = ReadTsc();
  if (gRT != nullptr && gRT->GetTime != nullptr) gRT->GetTime(&mix.Time, nullptr);
  mix.Counter = ++gSaltCounter;
  mix.StackAddress = (UINT64)(UINTN)&mix;
  mix.TscAfter = ReadTsc();
  UINT8 digest[32];
  mbedtls_sha256_context sha;
  mbedtls_sha256_init(&sha);
  mbedtls_sha256_starts_ret(&sha, 0);
  mbedtls_sha256_update_ret(&sha, (const unsigned char*)&mix, sizeof mix);
  mbedtls_sha256_finish_ret(&sha, digest);
  mbedtls_sha256_free(&sha);
  MemCopy(Salt, digest, kPasswordSaltBytes);
  PasswordWipe(digest, sizeof digest);
  PasswordWipe(&mix, sizeof mix);
}

}  // namespace

VOID PasswordWipe(VOID* Buffer, UINTN Size) {
  if (Buffer != nullptr && Size != 0) mbedtls_platform_zeroize(Buffer, Size);
}

BOOLEAN PasswordBytesEqual(const UINT8* A, const UINT8* B, UINTN Length) {
  volatile UINT8 difference = 0;
  for (UINTN i = 0; i < Length; ++i) difference = (UINT8)(difference | (A[i] ^ B[i]));
  return difference == 0;
}

VOID PasswordSalt(UINT8* Salt) {
  if (Salt == nullptr) return;
  if (!RngSalt(Salt)) MixedSalt(Salt);
}

EFI_STATUS PasswordHashField(const CHAR16* Text, const UINT8* Salt, UINT16 KiloIterations, UINT8* Field) {
  if (Text == nullptr || Salt == nullptr || Field == nullptr || KiloIterations == 0) return EFI_INVALID_PARAMETER;
  UINT8 folded[kPasswordFieldBytes];
  UINTN length = FoldedPasswordBytes(Text, folded);
  UINT8 digest[kPasswordDigestBytes];
  PoolHmacContext hmac = {};
  EFI_STATUS status = EFI_OUT_OF_RESOURCES;
  if (PoolHmacSetup(&hmac) &&
      mbedtls_pkcs5_pbkdf2_hmac(&hmac.Md, folded, length, Salt, kPasswordSaltBytes, (UINT32)KiloIterations * 1024u,
                                kPasswordDigestBytes, digest) == 0) {
    WriteU16(Field, kPasswordHashMarker);
    WriteU16(Field + 2, KiloIterations);
    MemCopy(Field + kPasswordSaltOffset, Salt, kPasswordSaltBytes);
    MemCopy(Field + kPasswordDigestOffset, digest, kPasswordDigestBytes);
    status = EFI_SUCCESS;
  } else {
    MemZero(Field, kPasswordFieldBytes);
  }
  PoolHmacRelease(&hmac);
  PasswordWipe(folded, sizeof folded);
  PasswordWipe(digest, sizeof digest);
  return status;
}

BOOLEAN PasswordFieldIsHashed(const UINT8* Field) {
  return Field != nullptr && ReadLe16(Field) == kPasswordHashMarker;
}

BOOLEAN PasswordFieldMatches(const CHAR16* Typed, const UINT8* Field) {
  if (Typed == nullptr || Field == nullptr) return FALSE;
  UINT8 zero[kPasswordFieldBytes] = {};
  if (PasswordBytesEqual(Field, zero, kPasswordFieldBytes)) return FALSE;
  UINT8 candidate[kPasswordFieldBytes];
  BOOLEAN match = FALSE;
  if (PasswordFieldIsHashed(Field)) {
    UINT16 kilo = ReadLe16(Field + 2);
    match = kilo != 0 && kilo <= kPasswordMaxKiloIterations && !EFI_ERROR(PasswordHashField(Typed, Field + kPasswordSaltOffset, kilo, candidate)) &&
            PasswordBytesEqual(candidate, Field, kPasswordFieldBytes);
  } else {
    FoldedPasswordBytes(Typed, candidate);
    match = PasswordBytesEqual(candidate, Field, kPasswordFieldBytes);
  }
  PasswordWipe(candidate, sizeof candidate);
  return match;
}
