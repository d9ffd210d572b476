// Strings of a formset's package list in every language and their widths.
#include "engine/forms/form_strings.h"

#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"

namespace {

// Stores one string under a common id across a package list's languages, and measures strings in
// text columns by dividing their cell width by this constant.
constexpr UINTN kCellUnits = 19;

}  // namespace

EFI_STRING_ID HiiStoreStringAllLanguages(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR16* String) {
  struct STORE {
    EFI_HII_HANDLE Handle;
    EFI_STRING_ID Current;
    const CHAR16* String;
  } Store = {Handle, Id, String};
  ForEachStringLanguage(
      Handle,
      [](const CHAR16* Language, VOID* Context) {
        STORE* S = static_cast<STORE*>(Context);
        EFI_STRING_ID Got = HiiStoreString(S->Handle, S->Current, Language, S->String);
        // An answer of 0 or 0xFFFF is not adopted. If Id is 0 and a language returns 12, the next
        // one stores under 12.
        if (Got != S->Current && Got != 0xFFFF && Got != 0) S->Current = Got;
      },
      &Store);
  return Store.Current;
}

UINTN HiiStringColumns(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  if (Id == 0xFFFF) return 0;
  CHAR16* Text = HiiFetchString(Handle, Id, nullptr);
  if (Text == nullptr) return 0;
  // The division drops a partial column: 40 units make 2 columns.
  UINTN Columns = HiiStringCellWidth(Text) / kCellUnits;
  PoolFree(Text);
  return Columns;
}

UINTN HiiStringMaxLineColumns(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  if (Id == 0xFFFF) return 0;
  CHAR16* Text = HiiFetchString(Handle, Id, nullptr);
  if (Text == nullptr) return 0;
  UINTN Widest = 0;
  CHAR16* Line = Text;
  for (CHAR16* At = Text;; At++) {
    BOOLEAN Break = *At == u'\r' && At[1] == u'\n';
    if (*At != 0 && !Break) continue;
    // Each line is measured in place by ending the text at its break for a moment. In "AB", CR LF,
    // "C" the pieces are "AB" and "C"; a lone CR or LF does not split.
    CHAR16 Saved = *At;
    *At = 0;
    UINTN Columns = HiiStringCellWidth(Line) / kCellUnits;
    if (Columns > Widest) Widest = Columns;
    *At = Saved;
    if (Saved == 0) break;
    At++;  // past the LF
    Line = At + 1;
  }
  PoolFree(Text);
  return Widest;
}
