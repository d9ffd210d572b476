// EFI_HII_STRING_PROTOCOL: the strings of the string packages in the HII
// database, by package list, string id and language.
#pragma once

#include "uefi/hii/hii_font_package.h"
#include "uefi/hii/hii_types.h"

// Declares the call table for creating, reading and replacing HII strings and for listing the
// languages a package list offers. A string is addressed by package list, string id and language
// together, so one id can have a text in each language. NewString hands out the id that GetString
// and SetString take. The calls that return text write into buffers the caller supplies, with an
// in-out size beside each one.
inline constexpr EFI_GUID gEfiHiiStringProtocolGuid = {
    0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}};

struct EFI_HII_STRING_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_HII_NEW_STRING)(IN CONST EFI_HII_STRING_PROTOCOL* This,
                                               IN EFI_HII_HANDLE PackageList, OUT EFI_STRING_ID* StringId,
                                               IN CONST CHAR8* Language,
                                               IN CONST CHAR16* LanguageName OPTIONAL,
                                               IN CONST EFI_STRING String,
                                               IN CONST EFI_FONT_INFO* StringFontInfo OPTIONAL);
// StringSize counts bytes, not characters, and includes the terminating null: "Boot" needs (4 + 1)
// * 2 = 10. It carries the buffer's capacity in and the string's size out, so a caller can retry
// with a larger buffer after EFI_BUFFER_TOO_SMALL.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_STRING)(IN CONST EFI_HII_STRING_PROTOCOL* This, IN CONST CHAR8* Language,
                                               IN EFI_HII_HANDLE PackageList, IN EFI_STRING_ID StringId,
                                               OUT EFI_STRING String, IN OUT UINTN* StringSize,
                                               OUT EFI_FONT_INFO** StringFontInfo OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_STRING)(IN CONST EFI_HII_STRING_PROTOCOL* This,
                                               IN EFI_HII_HANDLE PackageList, IN EFI_STRING_ID StringId,
                                               IN CONST CHAR8* Language, IN CONST EFI_STRING String,
                                               IN CONST EFI_FONT_INFO* StringFontInfo OPTIONAL);
// The result is one ASCII string of language codes separated by semicolons, such as "en-US;fr-FR",
// so the caller has to split it. LanguagesSize is in bytes.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_LANGUAGES)(IN CONST EFI_HII_STRING_PROTOCOL* This,
                                                  IN EFI_HII_HANDLE PackageList, IN OUT CHAR8* Languages,
                                                  IN OUT UINTN* LanguagesSize);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_2ND_LANGUAGES)(IN CONST EFI_HII_STRING_PROTOCOL* This,
                                                      IN EFI_HII_HANDLE PackageList,
                                                      IN CONST CHAR8* PrimaryLanguage,
                                                      IN OUT CHAR8* SecondaryLanguages,
                                                      IN OUT UINTN* SecondaryLanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};

// SetString is the third entry: two 8-byte pointers precede it, giving 0x10. This holds only for
// 64-bit builds.
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, SetString) == 0x10, "string protocol order");
static_assert(sizeof(EFI_HII_STRING_PROTOCOL) == 0x28, "string protocol size");
