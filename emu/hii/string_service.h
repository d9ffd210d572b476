// The strings of the HII database by package list, id and language, with
// the HII String protocol's semantics and return codes (the protocol layer
// adds Tick() and the pool copy of font information).
//
// Languages: a string package's Language field is "primary;secondary;...".
// A lookup takes the package whose primary language equals the requested
// one (RFC 4646 tags compare without case), else the first package that
// lists it as a secondary language, else fails with EFI_INVALID_LANGUAGE.
//
// NewString gives the new string the next id of the package list (one past
// the highest id any of its string packages covers); the other language
// packages get that id reserved as a skip, so ids stay aligned and a
// GetString there answers EFI_NOT_FOUND until SetString fills it. A new
// language gets a new string package; its printable name (LanguageName)
// then takes the following id, reserved the same way in the others.
#pragma once

#include <string>
#include <vector>

#include "emu/hii/package_database.h"
#include "uefi/protocol/hii_string.h"

namespace emu::hii {

class StringService {
 public:
  explicit StringService(PackageDatabase& db) : Db_(db) {}

  // @retval EFI_INVALID_PARAMETER  id, language or text is null.
  // @retval EFI_NOT_FOUND          No list has this handle.
  // @retval EFI_OUT_OF_RESOURCES   The id space or a package is full.
  EFI_STATUS NewString(EFI_HII_HANDLE list, EFI_STRING_ID* id, const CHAR8* language, const CHAR16* languageName,
                       const CHAR16* text, const EFI_FONT_INFO* font);
  // Copies the string with its terminator to buffer; *font (when asked)
  // receives the string's font record or null.
  // @retval EFI_INVALID_PARAMETER  language or size null, or buffer null with a non-zero size.
  // @retval EFI_NOT_FOUND          No list has this handle, or no string has this id.
  // @retval EFI_INVALID_LANGUAGE   No string package of the list is in that language.
  // @retval EFI_BUFFER_TOO_SMALL   *size (bytes) is set to what the string needs.
  // @retval EFI_UNSUPPORTED        The string is SCSU text outside the decoded subset.
  EFI_STATUS GetString(const CHAR8* language, EFI_HII_HANDLE list, EFI_STRING_ID id, CHAR16* buffer, UINTN* size,
                       const StringFontRecord** font);
  // @retval EFI_INVALID_PARAMETER  language or text null.
  // @retval EFI_NOT_FOUND          No list, no package of the language or no such id.
  // @retval EFI_OUT_OF_RESOURCES   The package would pass its 24-bit length.
  EFI_STATUS SetString(EFI_HII_HANDLE list, EFI_STRING_ID id, const CHAR8* language, const CHAR16* text,
                       const EFI_FONT_INFO* font);
  // The primary languages, ";"-separated, NUL-terminated.
  // @retval EFI_INVALID_PARAMETER  size null, or buffer null with a non-zero size.
  // @retval EFI_NOT_FOUND          No list has this handle.
  // @retval EFI_BUFFER_TOO_SMALL   *size is set to the bytes needed.
  EFI_STATUS GetLanguages(EFI_HII_HANDLE list, CHAR8* buffer, UINTN* size);
  // The secondary languages of the package whose primary language is given.
  // @retval EFI_INVALID_LANGUAGE   No package has that primary language.
  // (and as GetLanguages)
  EFI_STATUS GetSecondaryLanguages(EFI_HII_HANDLE list, const CHAR8* primary, CHAR8* buffer, UINTN* size);

  // For the font service: the text of a string in `language`, or in the
  // list's first language when language is null.
  EFI_STATUS Text(EFI_HII_HANDLE list, EFI_STRING_ID id, const CHAR8* language, std::u16string* text);

 private:
  // Index of the string package for `language` in the list, -1 when none.
  static int FindPackage(const PackageList& list, const std::string& language, bool primaryOnly);
  static EFI_STATUS CopyAscii(const std::string& s, CHAR8* buffer, UINTN* size);

  PackageDatabase& Db_;
};

bool LanguageEquals(const std::string& a, const std::string& b);

}  // namespace emu::hii
