// The platform language, the best-language matcher and HII string reads
// and writes by language.
#include "engine/core/hii_languages.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/core/wide_string.h"

namespace {

// Chooses the language for reading an HII string and writes strings in every language of a package
// list. A read fetches the list's languages, matches its candidates against them in order of
// preference and asks the String protocol in the winner, falling back to the whole list if that
// language is refused. Lists are walked entry by entry, and an entry is copied out where a
// terminated code is needed. The platform language is cached in pool for one driver start, so the
// cache is checked against gDriverStartCount before it is used or freed.
const CHAR8 kEnglish[] = "en-US";

CHAR8* gPlatformLang = nullptr;  // pool copy, or null: kEnglish
// The gDriverStartCount value the cached pointer belongs to.
UINTN gPlatformLangStart = 0;
// Tells "read, but nothing usable" from "not read yet", so a missing variable is not read again on
// each call.
BOOLEAN gPlatformLangRead = FALSE;

// Entries inside a list end in ';', so a separate copy with its own NUL is made. Returns null when
// the allocation fails; the caller frees the copy.
CHAR8* CopyAsciiRange(const CHAR8* Start, UINTN Length) {
  CHAR8* Copy = static_cast<CHAR8*>(PoolAlloc(Length + 1));
  if (Copy != nullptr) {
    MemCopy(Copy, Start, Length);
    Copy[Length] = 0;
  }
  return Copy;
}

}  // namespace

const CHAR8* GetPlatformLangCached(BOOLEAN Refresh) {
  if (gPlatformLangStart != gDriverStartCount) {
    // What an earlier start cached lived in that start's pool.
    gPlatformLang = nullptr;
    gPlatformLangRead = FALSE;
    gPlatformLangStart = gDriverStartCount;
  }
  if (gPlatformLangRead && !Refresh) {
    return gPlatformLang != nullptr ? gPlatformLang : kEnglish;
  }
  // A refresh frees the old copy, so a pointer returned earlier must not be used after it.
  FreePoolAndClear(&gPlatformLang);
  UINTN Size = 0;
  CHAR8* Value = static_cast<CHAR8*>(GetVariableAlloc(u"PlatformLang", &gEfiGlobalVariableGuid, nullptr, &Size));
  if (Value != nullptr && Value[0] != 0) {
    gPlatformLang = Value;  // terminated by GetVariableAlloc
  } else {
    FreePoolAndClear(&Value);
  }
  // Set after a failed read too; "en-US" then stands until a refresh or a new start.
  gPlatformLangRead = TRUE;
  return gPlatformLang != nullptr ? gPlatformLang : kEnglish;
}

VOID ReleasePlatformLangCached() {
  // A pointer from another start is only forgotten, not freed, because its pool belonged to that
  // start.
  if (gPlatformLangStart == gDriverStartCount) {
    FreePoolAndClear(&gPlatformLang);
  }
  gPlatformLang = nullptr;
  gPlatformLangRead = FALSE;
}

namespace {

// How Candidate matches the entry of Length characters at Entry: 0 no
// match, 1 through the hyphen rule, 2 with the whole candidate consumed.
int MatchEntry(const CHAR8* Candidate, const CHAR8* Entry, UINTN Length) {
  UINTN Matched = 0;
  BOOLEAN Hyphen = FALSE;
  // Length bounds the entry, which may end in ';' rather than NUL; the candidate ends at its NUL.
  while (Candidate[Matched] != 0 && Matched < Length && Candidate[Matched] == Entry[Matched]) {
    // A hyphen inside the common part is enough for a weak match: "en-GB" and "en-US" share "en-"
    // and give 1, while "eng" and "en-US" share only "en" and give 0.
    Hyphen |= Candidate[Matched] == '-';
    Matched++;
  }
  // An empty entry ends here as well, so stray separators match nothing.
  if (Matched == 0) {
    return 0;
  }
  if (Candidate[Matched] == 0) {
    return 2;
  }
  // The entry ended where the candidate goes on with its region.
  if (Matched == Length && Candidate[Matched] == '-') {
    Hyphen = TRUE;
  }
  return Hyphen ? 1 : 0;
}

}  // namespace

UINTN LanguageCodeLength(const CHAR8* Entry) {
  UINTN Length = 0;
  while (Entry[Length] != 0 && Entry[Length] != ';') {
    Length++;
  }
  return Length;
}

const CHAR8* NextLanguageCode(const CHAR8* Entry) {
  Entry += LanguageCodeLength(Entry);
  // At the end of the list the pointer stays on the NUL, so a loop testing *Entry stops there.
  return *Entry == ';' ? Entry + 1 : Entry;
}

CHAR8* MatchBestLanguageList(const CHAR8* Supported, const CHAR8* const* Candidates, UINTN Count) {
  if (Supported == nullptr || Candidates == nullptr) {
    return nullptr;
  }
  // Candidates form the outer loop, so their order outranks the order of the list.
  for (UINTN Index = 0; Index < Count; Index++) {
    const CHAR8* Candidate = Candidates[Index];
    if (Candidate == nullptr || Candidate[0] == 0) {
      continue;
    }
    const CHAR8* Best = nullptr;
    UINTN BestLength = 0;
    for (const CHAR8* Entry = Supported; *Entry != 0; Entry = NextLanguageCode(Entry)) {
      UINTN Length = LanguageCodeLength(Entry);
      int Match = MatchEntry(Candidate, Entry, Length);
      if (Match != 0) {
        // A weak match is kept but may be replaced: for "en-GB", the list "en-US;en-AU" yields
        // "en-AU", and "en;en-GB" yields "en-GB" as a full match.
        Best = Entry;
        BestLength = Length;
        if (Match == 2) {
          break;
        }
      }
    }
    if (Best != nullptr) {
      // A failed copy returns null here; later candidates are not tried.
      return CopyAsciiRange(Best, BestLength);
    }
  }
  return nullptr;
}

CHAR8* EFIAPI MatchBestLanguage(const CHAR8* Supported, ...) {
  // Arguments beyond the sixteenth are ignored.
  constexpr UINTN kMaxCandidates = 16;
  const CHAR8* Candidates[kMaxCandidates];
  UINTN Count = 0;
  EFI_VA_LIST Args;
  EFI_VA_START(Args, Supported);
  for (const CHAR8* Candidate = EFI_VA_ARG(Args, const CHAR8*); Candidate != nullptr && Count < kMaxCandidates;
       Candidate = EFI_VA_ARG(Args, const CHAR8*)) {
    Candidates[Count++] = Candidate;
  }
  EFI_VA_END(Args);
  return MatchBestLanguageList(Supported, Candidates, Count);
}

CHAR8* HiiGetSupportedLanguages(EFI_HII_HANDLE HiiHandle) {
  EFI_HII_STRING_PROTOCOL* Strings = HiiStringProtocol();
  if (Strings == nullptr || HiiHandle == nullptr) {
    return nullptr;
  }
  UINTN Size = 0;
  CHAR8 Probe = 0;
  // Called with size 0 just to learn the size needed, so EFI_BUFFER_TOO_SMALL is the expected
  // answer.
  EFI_STATUS Status = Strings->GetLanguages(Strings, HiiHandle, &Probe, &Size);
  // The largest UINTN is refused because Size + 1 below would wrap to 0.
  if (Status != EFI_BUFFER_TOO_SMALL || Size == 0 || Size == (UINTN)-1) {
    return nullptr;
  }
  CHAR8* Languages = static_cast<CHAR8*>(PoolAllocZeroed(Size + 1));
  if (Languages == nullptr) {
    return nullptr;
  }
  // The protocol may change its size argument; Size must keep the allocated length for the check
  // and the terminator.
  UINTN ReadSize = Size;
  Status = Strings->GetLanguages(Strings, HiiHandle, Languages, &ReadSize);
  if (EFI_ERROR(Status) || ReadSize > Size) {
    PoolFree(Languages);
    return nullptr;
  }
  Languages[Size] = 0;  // whatever the package list held, the copy ends here
  return Languages;
}

CHAR8* FirstLanguageOf(const CHAR8* Languages) {
  if (Languages == nullptr) {
    return nullptr;
  }
  UINTN Length = LanguageCodeLength(Languages);
  return Length == 0 ? nullptr : CopyAsciiRange(Languages, Length);
}

namespace {

// GetString in the best language for the candidates; on
// EFI_INVALID_LANGUAGE every language of the list in order.
EFI_STATUS ReadStringBest(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8* First,
                          const CHAR8* Second, CHAR16* Buffer, UINTN* Size) {
  if (Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HII_STRING_PROTOCOL* Strings = HiiStringProtocol();
  if (Strings == nullptr) {
    return EFI_NOT_FOUND;
  }
  CHAR8* Supported = HiiGetSupportedLanguages(HiiHandle);
  if (Supported == nullptr) {
    return EFI_NOT_FOUND;
  }
  CHAR8* ListFirst = FirstLanguageOf(Supported);
  // ListFirst matches its own entry, so a list with a non-empty first entry yields some language
  // unless an allocation fails.
  const CHAR8* Candidates[] = {First, Second, kEnglish, ListFirst};
  CHAR8* Best = MatchBestLanguageList(Supported, Candidates, sizeof(Candidates) / sizeof(Candidates[0]));
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (Best != nullptr) {
    // Buffer and Size pass straight through, so a caller can ask for the size first and the needed
    // bytes come back to it.
    Status = Strings->GetString(Strings, Best, HiiHandle, StringId, Buffer, Size, nullptr);
  }
  if (Status == EFI_INVALID_LANGUAGE) {
    // Any answer other than EFI_INVALID_LANGUAGE ends the walk, including EFI_BUFFER_TOO_SMALL.
    for (const CHAR8* Entry = Supported; *Entry != 0 && Status == EFI_INVALID_LANGUAGE;
         Entry = NextLanguageCode(Entry)) {
      CHAR8* Language = CopyAsciiRange(Entry, LanguageCodeLength(Entry));
      if (Language == nullptr) {
        Status = EFI_OUT_OF_RESOURCES;
        break;
      }
      Status = Strings->GetString(Strings, Language, HiiHandle, StringId, Buffer, Size, nullptr);
      PoolFree(Language);
    }
  }
  PoolFree(Best);
  PoolFree(ListFirst);
  PoolFree(Supported);
  return Status;
}

}  // namespace

EFI_STATUS HiiReadString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, CHAR16* Buffer, UINTN* Size) {
  return ReadStringBest(HiiHandle, StringId, GetPlatformLangCached(TRUE), nullptr, Buffer, Size);
}

EFI_STATUS HiiReadStringLang(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR8* PreferredLanguage,
                             CHAR16* Buffer, UINTN* Size) {
  return ReadStringBest(HiiHandle, StringId, PreferredLanguage, GetPlatformLangCached(FALSE), Buffer, Size);
}

EFI_STATUS HiiWriteString(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16* Text) {
  EFI_HII_STRING_PROTOCOL* Strings = HiiStringProtocol();
  if (Strings == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (Text == nullptr || HiiHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Size = 0;
  CHAR8 Probe = 0;
  EFI_STATUS Status = Strings->GetLanguages(Strings, HiiHandle, &Probe, &Size);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    // Success with a size of 0 means the list has no languages, which is reported as not found.
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  CHAR8* Languages = HiiGetSupportedLanguages(HiiHandle);
  if (Languages == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = EFI_SUCCESS;
  // There is no rollback: when a later language fails, the earlier ones keep the new text.
  for (const CHAR8* Entry = Languages; *Entry != 0 && !EFI_ERROR(Status); Entry = NextLanguageCode(Entry)) {
    CHAR8* Language = CopyAsciiRange(Entry, LanguageCodeLength(Entry));
    if (Language == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
      break;
    }
    Status = Strings->SetString(Strings, HiiHandle, StringId, Language, const_cast<CHAR16*>(Text), nullptr);
    PoolFree(Language);
  }
  PoolFree(Languages);
  return Status;
}
