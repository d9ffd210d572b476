// Languages of HII strings: the cached platform language, the choice of the
// best supported language for a list of candidates, the languages of a
// package list, and reading and writing strings in the best or in every
// language.
#pragma once

#include "uefi/hii/hii_types.h"

// The platform language as an ASCII string: a pool copy of "PlatformLang"
// (up to its first NUL), or the literal "en-US" when the variable cannot be
// read or is empty. Read (again) when nothing is cached or Refresh is set;
// kept for the life of the driver start. Never null.
const CHAR8* GetPlatformLangCached(BOOLEAN Refresh);

// Frees the cached platform language (driver tear-down); the next call of
// GetPlatformLangCached reads it again.
VOID ReleasePlatformLangCached();

// Chooses among the ';'-separated Supported entries for the Count candidates
// in order (null candidates are skipped). For a candidate, an entry matches
// when at least one character matched and either the whole candidate was
// consumed ("en" matches "en-US"; the search ends there) or the matched part
// reaches a hyphen ("en-GB" matches "en-US", "en-US" matches "en"; later
// entries are still tried and a later match replaces it). The first
// candidate with a match decides. Returns a new copy of the chosen entry,
// or null.
CHAR8* MatchBestLanguageList(const CHAR8* Supported, const CHAR8* const* Candidates, UINTN Count);
// The same with the candidates as arguments, the list ended by null.
CHAR8* EFIAPI MatchBestLanguage(const CHAR8* Supported, ...);

// The length of the language code at Entry of a ';'-separated list (up to
// the next ';' or the list's end).
UINTN LanguageCodeLength(const CHAR8* Entry);
// The code after the one at Entry: past its ';', or the list's end (where
// *Entry is 0) when it was the last.
const CHAR8* NextLanguageCode(const CHAR8* Entry);

// A new copy of the package list's ';'-separated language list, or null.
CHAR8* HiiGetSupportedLanguages(EFI_HII_HANDLE HiiHandle);

// GetString of StringId in the best language for the candidates: the
// platform language (read again on every call), "en-US", then the list's
// first language; when that language answers EFI_INVALID_LANGUAGE, every
// language of the list in its order. *Size is in bytes.
// @retval EFI_BUFFER_TOO_SMALL  *Size = the bytes needed.
// @retval EFI_NOT_FOUND         no String protocol, no language list, or no
//                               language matches.
// @retval others                as GetString.
EFI_STATUS HiiReadString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, CHAR16* Buffer, UINTN* Size);

// As HiiReadString with the candidates PreferredLanguage (may be null), the
// cached platform language (not read again), "en-US", then the list's first
// language.
EFI_STATUS HiiReadStringLang(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8* PreferredLanguage,
                             CHAR16* Buffer, UINTN* Size);

// SetString of StringId to Text in every language of the package list, in
// its order; stops at the first failure and returns it.
EFI_STATUS HiiWriteString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16* Text);

// The first entry of a ';'-separated list as a new string, or null.
CHAR8* FirstLanguageOf(const CHAR8* Languages);
