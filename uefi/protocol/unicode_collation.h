// EFI_UNICODE_COLLATION_PROTOCOL: language-aware case-insensitive compare,
// wildcard match, case mapping and FAT 8.3 name conversion. The same table
// serves the current protocol (RFC 4646 languages) and the older one
// (ISO 639-2 languages).
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiUnicodeCollation2ProtocolGuid = {
    0xA4C751FC, 0x23AE, 0x4C3E, {0x92, 0xE9, 0x49, 0x64, 0xCF, 0x63, 0xF3, 0x49}};
inline constexpr EFI_GUID gEfiUnicodeCollationProtocolGuid = {
    0x1D85CD7F, 0xF43D, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

struct EFI_UNICODE_COLLATION_PROTOCOL;

// <0, 0 or >0 as s1 sorts before, equal to or after s2, ignoring case.
typedef INTN(EFIAPI* EFI_UNICODE_COLLATION_STRICOLL)(IN EFI_UNICODE_COLLATION_PROTOCOL* This, IN CHAR16* s1,
                                                     IN CHAR16* s2);
// TRUE when String matches Pattern (*, ?, [set]), ignoring case.
typedef BOOLEAN(EFIAPI* EFI_UNICODE_COLLATION_METAIMATCH)(IN EFI_UNICODE_COLLATION_PROTOCOL* This,
                                                          IN CHAR16* String, IN CHAR16* Pattern);
typedef VOID(EFIAPI* EFI_UNICODE_COLLATION_STRLWR)(IN EFI_UNICODE_COLLATION_PROTOCOL* This, IN OUT CHAR16* Str);
typedef VOID(EFIAPI* EFI_UNICODE_COLLATION_STRUPR)(IN EFI_UNICODE_COLLATION_PROTOCOL* This, IN OUT CHAR16* Str);
typedef VOID(EFIAPI* EFI_UNICODE_COLLATION_FATTOSTR)(IN EFI_UNICODE_COLLATION_PROTOCOL* This, IN UINTN FatSize,
                                                     IN CHAR8* Fat, OUT CHAR16* String);
// TRUE when a character had to be substituted.
typedef BOOLEAN(EFIAPI* EFI_UNICODE_COLLATION_STRTOFAT)(IN EFI_UNICODE_COLLATION_PROTOCOL* This, IN CHAR16* String,
                                                        IN UINTN FatSize, OUT CHAR8* Fat);

struct EFI_UNICODE_COLLATION_PROTOCOL {
  EFI_UNICODE_COLLATION_STRICOLL StriColl;
  EFI_UNICODE_COLLATION_METAIMATCH MetaiMatch;
  EFI_UNICODE_COLLATION_STRLWR StrLwr;
  EFI_UNICODE_COLLATION_STRUPR StrUpr;
  EFI_UNICODE_COLLATION_FATTOSTR FatToStr;
  EFI_UNICODE_COLLATION_STRTOFAT StrToFat;
  CHAR8* SupportedLanguages;
};

static_assert(offsetof(EFI_UNICODE_COLLATION_PROTOCOL, FatToStr) == 32, "unicode collation order");
static_assert(sizeof(EFI_UNICODE_COLLATION_PROTOCOL) == 56, "unicode collation size");
