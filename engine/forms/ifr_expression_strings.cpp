// Texts of string values, the scratch store, case conversion and wildcard
// matching of the IFR expression evaluator.
#include "engine/forms/ifr_expression_strings.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"

namespace {

// Keeps the strings that an evaluation makes and gives the evaluator its text operations. A store
// request finds the list for its package list, rewrites the next id left from an earlier
// evaluation, and adds a new string only when no such id remains. IfrScratchBegin has to run
// first, because it is what makes the ids reusable. Case conversion and matching go to one cached
// collation protocol and fall back to the character functions here.
struct SCRATCH_LIST {
  EFI_HII_HANDLE Handle;  // null: free
  UINTN LastUse;          // evaluation counter of the last use
  UINTN Used;             // slots taken in the current evaluation
  // Ids[0] to Ids[IdCount - 1] exist in the package list, and Used never exceeds IdCount.
  UINTN IdCount;
  EFI_STRING_ID Ids[kIfrScratchSlots];
};

SCRATCH_LIST gScratchLists[kIfrScratchLists];
UINTN gScratchEvaluation = 0;
UINTN gScratchCreated = 0;

EFI_UNICODE_COLLATION_PROTOCOL* gCollation = nullptr;
UINTN gCollationStart = 0;
BOOLEAN gCollationAsked = FALSE;

// Prefers the list already bound to Handle, then the first free one, then the least recently used.
// Handle must not be null, as null would match a free list.
SCRATCH_LIST* ScratchListFor(EFI_HII_HANDLE Handle) {
  SCRATCH_LIST* Free = nullptr;
  SCRATCH_LIST* Oldest = &gScratchLists[0];
  for (UINTN Index = 0; Index < kIfrScratchLists; Index++) {
    SCRATCH_LIST* List = &gScratchLists[Index];
    if (List->Handle == Handle) return List;
    if (List->Handle == nullptr && Free == nullptr) Free = List;
    if (List->LastUse < Oldest->LastUse) Oldest = List;
  }
  SCRATCH_LIST* Taken = Free != nullptr ? Free : Oldest;
  // Clearing drops the previous owner's ids, which are valid only in that owner's package list.
  MemZero(Taken, sizeof *Taken);
  Taken->Handle = Handle;
  return Taken;
}

// Sets an existing scratch id to Text in every engine language; true when
// at least one language took it.
BOOLEAN RewriteScratch(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR16* Text) {
  BOOLEAN Stored = FALSE;
  for (UINTN Index = 0; EngineLanguageList != nullptr && Index < EngineLanguageCount; Index++) {
    if (HiiStoreString(Handle, Id, EngineLanguageList[Index].WideCode, Text) != 0xFFFF) Stored = TRUE;
  }
  return Stored;
}

EFI_UNICODE_COLLATION_PROTOCOL* Collation() {
  // A new driver start invalidates the cached pointer. A failed lookup is remembered too, so a
  // missing protocol is not searched for on every call.
  if (!gCollationAsked || gCollationStart != gDriverStartCount) {
    gCollation = nullptr;
    if (EFI_ERROR(UnicodeCollationLocate(&gCollation))) gCollation = nullptr;
    gCollationAsked = TRUE;
    gCollationStart = gDriverStartCount;
  }
  return gCollation;
}

CHAR16 UpperChar(CHAR16 C) {
  // Latin-1 pairs lie 0x20 apart, so 0xE9 becomes 0xC9. 0xF7 is the division sign, and the capital
  // of 0xFF lies outside Latin-1.
  if ((C >= u'a' && C <= u'z') || (C >= 0xE0 && C <= 0xFE && C != 0xF7)) return static_cast<CHAR16>(C - 0x20);
  return C;
}

CHAR16 LowerChar(CHAR16 C) {
  if ((C >= u'A' && C <= u'Z') || (C >= 0xC0 && C <= 0xDE && C != 0xD7)) return static_cast<CHAR16>(C + 0x20);
  return C;
}

// A '[...]' set at Pattern (just after '['): whether C is in it; *Next is
// the character after the closing ']'. False and *Next null for a set
// without its ']'.
BOOLEAN MatchSet(const CHAR16* Pattern, CHAR16 C, const CHAR16** Next) {
  BOOLEAN Found = FALSE;
  CHAR16 Previous = 0;
  while (*Pattern != 0 && *Pattern != u']') {
    // '-' makes a range only between two characters; first, last or right after a range it is
    // literal. C must already be upper case: for "a-c", 'B' passes as 'A' <= 'B' <= 'C'.
    if (*Pattern == u'-' && Previous != 0 && Pattern[1] != 0 && Pattern[1] != u']') {
      if (C >= Previous && C <= UpperChar(Pattern[1])) Found = TRUE;
      Previous = 0;
      Pattern += 2;
      continue;
    }
    Previous = UpperChar(*Pattern);
    if (C == Previous) Found = TRUE;
    Pattern++;
  }
  *Next = *Pattern == u']' ? Pattern + 1 : nullptr;
  return Found && *Next != nullptr;
}

// Iterative wildcard match with one back-track point for the last '*'.
BOOLEAN OwnMetaiMatch(const CHAR16* Text, const CHAR16* Pattern) {
  const CHAR16* StarPattern = nullptr;
  const CHAR16* StarText = nullptr;
  while (*Text != 0) {
    CHAR16 C = UpperChar(*Text);
    const CHAR16* Next = nullptr;
    if (*Pattern == u'*') {
      StarPattern = ++Pattern;
      // The star first tries an empty run, so Text stays where it is.
      StarText = Text;
      continue;
    }
    if (*Pattern == u'?') {
      Pattern++;
      Text++;
      continue;
    }
    if (*Pattern == u'[' && MatchSet(Pattern + 1, C, &Next)) {
      Pattern = Next;
      Text++;
      continue;
    }
    // '[' is excluded here so that a set that failed to match is not compared as a literal
    // bracket.
    if (*Pattern != 0 && *Pattern != u'[' && UpperChar(*Pattern) == C) {
      Pattern++;
      Text++;
      continue;
    }
    if (StarPattern == nullptr) return FALSE;
    // Lets the last star swallow one more character and retries. With "abcd" against "*cd", the
    // retries start at "bcd" and then at "cd", which matches.
    Pattern = StarPattern;
    Text = ++StarText;
  }
  while (*Pattern == u'*') Pattern++;
  return *Pattern == 0;
}

}  // namespace

VOID IfrScratchBegin() {
  // The ids survive; only the Used counts restart, so the next store rewrites Ids[0].
  gScratchEvaluation++;
  for (UINTN Index = 0; Index < kIfrScratchLists; Index++) gScratchLists[Index].Used = 0;
}

EFI_STATUS IfrScratchStore(EFI_HII_HANDLE Handle, const CHAR16* Text, EFI_STRING_ID* StringId) {
  if (Handle == nullptr || Text == nullptr || StringId == nullptr) return EFI_INVALID_PARAMETER;
  SCRATCH_LIST* List = ScratchListFor(Handle);
  List->LastUse = gScratchEvaluation;
  if (List->Used < List->IdCount) {
    EFI_STRING_ID Id = List->Ids[List->Used];
    if (!RewriteScratch(Handle, Id, Text)) return EFI_OUT_OF_RESOURCES;
    // The slot counts as taken only after the rewrite succeeded, so a failed store leaves it
    // available.
    List->Used++;
    *StringId = Id;
    return EFI_SUCCESS;
  }
  if (List->IdCount >= kIfrScratchSlots) return EFI_OUT_OF_RESOURCES;
  EFI_STRING_ID Id = AddStringAllLanguages(Handle, Text);
  if (Id == 0 || Id == 0xFFFF) return EFI_OUT_OF_RESOURCES;
  List->Ids[List->IdCount++] = Id;
  List->Used = List->IdCount;
  gScratchCreated++;
  *StringId = Id;
  return EFI_SUCCESS;
}

VOID IfrScratchReset() {
  MemZero(gScratchLists, sizeof gScratchLists);
  gScratchEvaluation = 0;
  gScratchCreated = 0;
}

UINTN IfrScratchCreatedCount() { return gScratchCreated; }

EFI_STATUS IfrFetchText(EFI_HII_HANDLE Handle, EFI_STRING_ID StringId, CHAR16** Text) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  if (StringId == 0) return EFI_NOT_FOUND;
  CHAR16* Copy = HiiFetchString(Handle, StringId, nullptr);
  // *Text is left untouched on failure, which lets callers preset it to null.
  if (Copy == nullptr) return EFI_NOT_FOUND;
  *Text = Copy;
  return EFI_SUCCESS;
}

VOID IfrTextToUpper(CHAR16* Text) {
  if (Text == nullptr) return;
  EFI_UNICODE_COLLATION_PROTOCOL* Protocol = Collation();
  if (Protocol != nullptr) {
    Protocol->StrUpr(Protocol, Text);
    return;
  }
  for (; *Text != 0; Text++) *Text = UpperChar(*Text);
}

VOID IfrTextToLower(CHAR16* Text) {
  if (Text == nullptr) return;
  EFI_UNICODE_COLLATION_PROTOCOL* Protocol = Collation();
  if (Protocol != nullptr) {
    Protocol->StrLwr(Protocol, Text);
    return;
  }
  for (; *Text != 0; Text++) *Text = LowerChar(*Text);
}

BOOLEAN IfrTextMatch(const CHAR16* Text, const CHAR16* Pattern) {
  if (Text == nullptr || Pattern == nullptr) return FALSE;
  EFI_UNICODE_COLLATION_PROTOCOL* Protocol = Collation();
  if (Protocol != nullptr) {
    return Protocol->MetaiMatch(Protocol, const_cast<CHAR16*>(Text), const_cast<CHAR16*>(Pattern));
  }
  return OwnMetaiMatch(Text, Pattern);
}

VOID IfrCollationReset() {
  gCollation = nullptr;
  // Clearing gCollationAsked is enough to force a new lookup, whatever gCollationStart holds.
  gCollationAsked = FALSE;
}
