// The stored form of a setup password: one 40-byte field of VIRERIDivev.
//
// A password set or changed is stored one-way and salted, so that reading
// the variable (which the operating system can) does not give the password
// back:
//
//   bytes 0..1    kPasswordHashMarker, a character no typed password can
//                 begin with (typed characters are 0x20 to 0x7E)
//   bytes 2..3    the PBKDF2 iteration count in units of 1024 (u16)
//   bytes 4..19   the salt (16 random bytes)
//   bytes 20..39  PBKDF2-HMAC-SHA256 of the password, truncated
//
// The password is folded to upper case ("a" to "z") and hashed as the
// UTF-16LE bytes of its characters up to the first zero (20 at most).
// A field without the marker holds the earlier plain form: the upper-case
// text zero-padded to 40 bytes. Both forms are accepted when a typed
// password is checked; every comparison takes the same time whatever the
// bytes.
#pragma once

#include "uefi/uefi_base.h"

constexpr UINTN kPasswordFieldBytes = 40;
constexpr UINTN kPasswordFieldChars = 20;
constexpr UINT16 kPasswordHashMarker = 0xFDD0;
constexpr UINTN kPasswordSaltBytes = 16;
constexpr UINTN kPasswordSaltOffset = 4;
constexpr UINTN kPasswordDigestOffset = kPasswordSaltOffset + kPasswordSaltBytes;
constexpr UINTN kPasswordDigestBytes = kPasswordFieldBytes - kPasswordDigestOffset;

// Iterations (in units of 1024) that a new field gets: the build setting
// VELK_PASSWORD_KILO_ITERATIONS, chosen so that one check takes about
// 50 ms. Tests may lower it; a stored field keeps the count it was made with.
extern UINT16 gPasswordHashKiloIterations;

// 16 salt bytes: from the platform's random number generator when there is
// one, else mixed from the time-stamp counter, the clock and a counter.
VOID PasswordSalt(UINT8* Salt);

// Writes the salted one-way field of Text (at most 20 characters are
// taken, folded to upper case) into Field (40 bytes).
// @retval EFI_SUCCESS            Field written.
// @retval EFI_INVALID_PARAMETER  Text, Salt or Field is null, or
//                                KiloIterations is 0.
// @retval EFI_OUT_OF_RESOURCES   No pool for the digest state (Field is
//                                then zeroed).
EFI_STATUS PasswordHashField(const CHAR16* Text, const UINT8* Salt, UINT16 KiloIterations, UINT8* Field);

// TRUE when Field holds the one-way form (it begins with the marker).
BOOLEAN PasswordFieldIsHashed(const UINT8* Field);

// TRUE when Typed (a zero-terminated text; at most 20 characters count, the
// case of "a" to "z" does not) is the password stored in Field, in either
// form. An all-zero field (no password) never matches.
BOOLEAN PasswordFieldMatches(const CHAR16* Typed, const UINT8* Field);

// Constant-time equality of two byte runs.
BOOLEAN PasswordBytesEqual(const UINT8* A, const UINT8* B, UINTN Length);

// Overwrites Size bytes with zeros in a way the compiler keeps.
VOID PasswordWipe(VOID* Buffer, UINTN Size);
