// The engine's languages (EngineLanguageList, filled from
// "PlatformLangCodes" when the platform languages are loaded) and the
// strings that are stored in every one of them.
#pragma once

#include "uefi/hii/hii_types.h"

// One language of the engine; 32 bytes, the UTF-16 code in the second
// field.
struct LANGUAGE_ENTRY {
  CHAR8* AsciiCode;      // owned
  CHAR16* WideCode;      // owned
  CHAR16* DisplayName;   // owned: string 1 of the engine's package in that language
  EFI_STRING_ID NameId;  // that name's id in the engine's package, in every language
};
static_assert(sizeof(LANGUAGE_ENTRY) == 32, "LANGUAGE_ENTRY is 32 bytes");

extern LANGUAGE_ENTRY* EngineLanguageList;
extern UINTN EngineLanguageCount;

// One string id that holds Text in each of the Count languages (UTF-16
// codes), or 0xFFFF. The id is created in the first language and set in the
// others; when a language refuses it, a new id is created there and set in
// every other language again.
EFI_STRING_ID AddStringInLanguages(EFI_HII_HANDLE HiiHandle, const CHAR16* Text, const CHAR16* const* Languages,
                                   UINTN Count);

// AddStringInLanguages over the codes of EngineLanguageList.
EFI_STRING_ID AddStringAllLanguages(EFI_HII_HANDLE HiiHandle, const CHAR16* Text);

// Overwrites StringId with the empty text in every language of
// EngineLanguageList, so that a value handed to a driver through a
// temporary string (a password) does not stay in the database.
VOID BlankStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId);

// Calls Visit with each language of EngineLanguageList (UTF-16 codes) or,
// while that list is not built, with each language of HiiHandle's own
// string packages.
typedef VOID (*STRING_LANGUAGE_VISIT)(const CHAR16* Language, VOID* Context);
VOID ForEachStringLanguage(EFI_HII_HANDLE HiiHandle, STRING_LANGUAGE_VISIT Visit, VOID* Context);
