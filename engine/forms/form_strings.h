// Strings of a formset's package list as the loader and the pages use
// them: a string stored in every engine language, and the widths of a
// string in text columns.
#pragma once

#include "uefi/hii/hii_types.h"

// Sets or adds String as Id in every language of EngineLanguageList (while
// that is not built: of the package list's own string packages); the
// first new id a language returns (other than Id and 0xFFFF) is the id the
// following languages use. Returns that id (Id when none was new).
EFI_STRING_ID HiiStoreStringAllLanguages(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR16* String);
// Columns of string Id (cell width / 19); 0 for id 0xFFFF or a missing string.
UINTN HiiStringColumns(EFI_HII_HANDLE Handle, EFI_STRING_ID Id);
// The same for the widest line of the string split at CR LF.
UINTN HiiStringMaxLineColumns(EFI_HII_HANDLE Handle, EFI_STRING_ID Id);
