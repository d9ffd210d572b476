// Strings of a formset's package list in every language and their widths.
#include "engine/forms/form_strings.h"

#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"

namespace {

constexpr UINTN kCellUnits = 19;

}  // namespace

EFI_STRING_ID HiiStoreStringAllLanguages(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR16* String) {
  EFI_STRING_ID Current = Id;
  for (UINTN I = 0; I < EngineLanguageCount && EngineLanguageList != nullptr; I++) {
    EFI_STRING_ID Got = HiiStoreString(Handle, Current, EngineLanguageList[I].WideCode, String);
    if (Got != Current && Got != 0xFFFF && Got != 0) Current = Got;
  }
  return Current;
}

UINTN HiiStringColumns(EFI_HII_HANDLE Handle, EFI_STRING_ID Id) {
  if (Id == 0xFFFF) return 0;
  CHAR16* Text = HiiFetchString(Handle, Id, nullptr);
  if (Text == nullptr) return 0;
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
