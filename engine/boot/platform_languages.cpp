// The platform's languages as the engine's language list.
#include "engine/boot/platform_languages.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/core/wide_string.h"

namespace {

constexpr EFI_STRING_ID kLanguageNameStringId = 1;
constexpr CHAR8 kFallbackLanguage[] = "en-US";

VOID FreeEntry(LANGUAGE_ENTRY* Entry) {
  PoolFree(Entry->AsciiCode);
  PoolFree(Entry->WideCode);
  PoolFree(Entry->DisplayName);
  *Entry = {};
}

// The number of codes of Codes (Size bytes): separators plus one, a run of
// separators counting once; 0 for an empty text.
UINTN CountCodes(const CHAR8* Codes, UINTN Size) {
  UINTN count = 0;
  BOOLEAN inCode = FALSE;
  for (UINTN i = 0; i < Size && Codes[i] != 0; i++) {
    if (Codes[i] == ';') {
      inCode = FALSE;
    } else if (!inCode) {
      inCode = TRUE;
      count++;
    }
  }
  return count;
}

// Fills Entry from the Length characters at Code.
BOOLEAN FillEntry(LANGUAGE_ENTRY* Entry, const CHAR8* Code, UINTN Length) {
  Entry->AsciiCode = static_cast<CHAR8*>(PoolAllocZeroed(Length + 1));
  if (Entry->AsciiCode == nullptr) return FALSE;
  MemCopy(Entry->AsciiCode, Code, Length);
  Entry->WideCode = AsciiToWideAlloc(Entry->AsciiCode);
  if (Entry->WideCode == nullptr) return FALSE;
  Entry->DisplayName = HiiFetchString(EngineHiiHandle, kLanguageNameStringId, Entry->WideCode);
  return TRUE;
}

}  // namespace

VOID FreePlatformLanguages() {
  for (UINTN i = 0; EngineLanguageList != nullptr && i < EngineLanguageCount; i++) {
    FreeEntry(&EngineLanguageList[i]);
  }
  PoolFree(EngineLanguageList);
  EngineLanguageList = nullptr;
  EngineLanguageCount = 0;
}

VOID LoadPlatformLanguages() {
  FreePlatformLanguages();
  UINTN size = 0;
  CHAR8* codes = static_cast<CHAR8*>(
      GetVariableAlloc(kPlatformLangCodesVariableName, &gEfiGlobalVariableGuid, nullptr, &size));
  UINTN count = codes != nullptr ? CountCodes(codes, size) : 0;
  if (count == 0) {
    PoolFree(codes);
    size = 0;
    codes = static_cast<CHAR8*>(GetVariableAlloc(u"PlatformLang", &gEfiGlobalVariableGuid, nullptr, &size));
    // The single language is the whole value, up to a separator.
    count = codes != nullptr && CountCodes(codes, size) > 0 ? 1 : 0;
  }
  if (count == 0) {
    PoolFree(codes);
    codes = DuplicateAsciiString(kFallbackLanguage);
    size = sizeof(kFallbackLanguage);
    count = codes != nullptr ? 1 : 0;
  }
  if (count == 0) return;
  auto* list = static_cast<LANGUAGE_ENTRY*>(PoolAllocZeroed(count * sizeof(LANGUAGE_ENTRY)));
  if (list == nullptr) {
    PoolFree(codes);
    return;
  }
  UINTN built = 0;
  UINTN at = 0;
  while (built < count && at < size && codes[at] != 0) {
    if (codes[at] == ';') {
      at++;
      continue;
    }
    UINTN start = at;
    while (at < size && codes[at] != 0 && codes[at] != ';') at++;
    if (!FillEntry(&list[built], codes + start, at - start)) {
      FreeEntry(&list[built]);
      break;
    }
    built++;
  }
  PoolFree(codes);
  EngineLanguageList = list;
  EngineLanguageCount = built;
  // The names are stored once every code is known: an id in every language.
  for (UINTN i = 0; i < built; i++) {
    list[i].NameId = list[i].DisplayName != nullptr ? AddStringAllLanguages(EngineHiiHandle, list[i].DisplayName)
                                                    : (EFI_STRING_ID)0xFFFF;
  }
}
