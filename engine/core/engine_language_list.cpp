// The engine's language list and the strings stored in all its languages.
#include "engine/core/engine_language_list.h"

#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"

LANGUAGE_ENTRY* EngineLanguageList = nullptr;
UINTN EngineLanguageCount = 0;

EFI_STRING_ID AddStringInLanguages(EFI_HII_HANDLE HiiHandle, const CHAR16* Text, const CHAR16* const* Languages,
                                   UINTN Count) {
  if (Text == nullptr || Languages == nullptr || Count == 0) {
    return 0xFFFF;
  }
  const EFI_STRING_ID FirstId = HiiStoreString(HiiHandle, 0, Languages[0], Text);
  if (FirstId == 0xFFFF) {
    return 0xFFFF;
  }
  EFI_STRING_ID Id = FirstId;
  UINTN Skip = 0;     // the language the current id was created in
  UINTN Start = 1;    // the first pass starts after the first language
  // Every restart creates one more id; a language list of Count entries
  // needs at most Count of them.
  for (UINTN Restarts = 0; Restarts <= Count; Restarts++) {
    BOOLEAN Restarted = FALSE;
    for (UINTN Index = Start; Index < Count; Index++) {
      if (Index == Skip || HiiStoreString(HiiHandle, Id, Languages[Index], Text) != 0xFFFF) {
        continue;
      }
      EFI_STRING_ID NewId = HiiStoreString(HiiHandle, 0, Languages[Index], Text);
      if (NewId == 0xFFFF) {
        return FirstId;
      }
      Id = NewId;
      Skip = Index;
      Start = 0;
      Restarted = TRUE;
      break;
    }
    if (!Restarted) {
      return Id;
    }
  }
  return Id;
}

namespace {

// The UTF-16 codes of EngineLanguageList in a new array, or null.
const CHAR16** EngineLanguageCodes() {
  if (EngineLanguageList == nullptr || EngineLanguageCount == 0) {
    return nullptr;
  }
  auto** Codes = static_cast<const CHAR16**>(PoolAllocZeroed(EngineLanguageCount * sizeof(CHAR16*)));
  if (Codes != nullptr) {
    for (UINTN Index = 0; Index < EngineLanguageCount; Index++) {
      Codes[Index] = EngineLanguageList[Index].WideCode;
    }
  }
  return Codes;
}

}  // namespace

EFI_STRING_ID AddStringAllLanguages(EFI_HII_HANDLE HiiHandle, const CHAR16* Text) {
  const CHAR16** Codes = EngineLanguageCodes();
  if (Codes == nullptr) {
    return 0xFFFF;
  }
  EFI_STRING_ID Id = AddStringInLanguages(HiiHandle, Text, Codes, EngineLanguageCount);
  PoolFree(Codes);
  return Id;
}

VOID BlankStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  if (StringId == 0 || StringId == 0xFFFF) {
    return;
  }
  for (UINTN Index = 0; EngineLanguageList != nullptr && Index < EngineLanguageCount; Index++) {
    HiiStoreString(HiiHandle, StringId, EngineLanguageList[Index].WideCode, u"");
  }
}

namespace {

// Room for one language code of a package's list ("zh-TW", "en-US" ...).
constexpr UINTN kLanguageCodeChars = 36;

}  // namespace

VOID ForEachStringLanguage(EFI_HII_HANDLE HiiHandle, STRING_LANGUAGE_VISIT Visit, VOID* Context) {
  if (Visit == nullptr) return;
  if (EngineLanguageList != nullptr && EngineLanguageCount != 0) {
    for (UINTN Index = 0; Index < EngineLanguageCount; Index++) {
      if (EngineLanguageList[Index].WideCode != nullptr) Visit(EngineLanguageList[Index].WideCode, Context);
    }
    return;
  }
  CHAR8* Languages = HiiHandle != nullptr ? HiiGetSupportedLanguages(HiiHandle) : nullptr;
  if (Languages == nullptr) return;
  CHAR16 Code[kLanguageCodeChars];
  UINTN Length = 0;
  for (const CHAR8* At = Languages;; At++) {
    if (*At != ';' && *At != 0) {
      if (Length + 1 < kLanguageCodeChars) Code[Length++] = static_cast<CHAR16>(static_cast<UINT8>(*At));
      continue;
    }
    Code[Length] = 0;
    if (Length != 0) Visit(Code, Context);
    Length = 0;
    if (*At == 0) break;
  }
  PoolFree(Languages);
}
