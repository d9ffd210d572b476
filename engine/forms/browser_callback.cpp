// BrowserCallback and the configuration strings of the browser's copies
// (see browser_callback.h).
#include "engine/forms/browser_callback.h"

#include "engine/core/boot_option_record.h"
#include "engine/core/config_hex.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/callback_context.h"
#include "engine/forms/config_string.h"
#include "engine/forms/current_legacy_group.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"

namespace {

// Serves a driver's request to read or change the browser's cached copy of a store.
// BrowserCallback finds the store by GUID and name, or through the current callback context, and
// works on its own copy of the cached bytes. A read passes that copy to ApplyRetrieve, which turns
// it into text through BrowserRetrieveConfig. A write passes it to ApplySet, which parses the
// whole text before it patches the copy and writes it back. BrowserCallback frees the copy and the
// header on both paths.
constexpr UINTN kMaxBlocks = 64;

// One parsed block. Value is pool memory of Width bytes, released by FreeBlocks.
struct CONFIG_BLOCK {
  UINTN Offset;
  UINTN Width;
  UINT8* Value;
};

BOOLEAN IsBufferStore(const VARIABLE_RECORD* Record) {
  return (Record->Flags & (VARIABLE_FLAG_EFI_VARSTORE | VARIABLE_FLAG_NAME_VALUE)) == 0;
}

BOOLEAN NameEquals(const VARIABLE_RECORD* Record, const CHAR16* Name) {
  // The length test refuses a Name that fills the field without a terminator. The comparison looks
  // at no more than kVariableNameChars characters, so a longer name with the same beginning would
  // otherwise match.
  return CompareWideN(Record->Name, Name, kVariableNameChars) == 0 &&
         WideStrnLen(Name, kVariableNameChars) < kVariableNameChars;
}

BOOLEAN GuidEquals(const EFI_GUID& A, const EFI_GUID& B) { return MemCompare(&A, &B, sizeof A) == 0; }

// The store the call names.
EFI_STATUS FindStore(const EFI_GUID* Guid, const CHAR16* Name, UINTN* Index) {
  UINTN Count = GetVariableCount();
  // Without a GUID the index comes straight from the context and is not checked here.
  // BrowserCallback handles an index that has no record.
  if (Guid == nullptr) {
    *Index = gCallbackContext.VariableIndex;
    return EFI_SUCCESS;
  }
  if (Count == 0 || Name == nullptr) return EFI_NOT_FOUND;
  BOOLEAN Found = FALSE;
  for (UINTN I = 0; I < Count; I++) {
    const VARIABLE_RECORD* Record = GetVariableRecord(I);
    if (Record == nullptr || !IsBufferStore(Record) || !GuidEquals(Record->VendorGuid, *Guid)) continue;
    if (!NameEquals(Record, Name)) continue;
    *Index = I;
    Found = TRUE;
    // Two formsets may declare the same GUID and name. A record of the context's own formset ends
    // the search; otherwise later matches overwrite earlier ones and the last one wins.
    if (Record->HiiHandle == reinterpret_cast<UINT64>(gCallbackContext.Handle)) break;
  }
  return Found ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The number in hexadecimal after Key at Text, its digits running up to
// the next "&" or the end; FALSE without one.
BOOLEAN HexField(const CHAR16* Text, const CHAR16* Key, UINTN* Value, const CHAR16** After) {
  UINT64 Number = 0;
  const CHAR16* End = nullptr;
  // A digit run must end at "&" or the terminator, so "2x" is refused rather than read as 2.
  if (!NumberAfter(Text, Key, &Number, &End) || (*End != 0 && *End != u'&')) return FALSE;
  *Value = static_cast<UINTN>(Number);
  *After = End;
  return TRUE;
}

VOID FreeBlocks(CONFIG_BLOCK* Blocks, UINTN Count) {
  for (UINTN I = 0; I < Count; I++) PoolFree(Blocks[I].Value);
}

// Every OFFSET/WIDTH/VALUE block of Text, each checked against the store's
// Size.
EFI_STATUS ParseBlocks(const CHAR16* Text, UINTN Size, CONFIG_BLOCK* Blocks, UINTN* Count) {
  *Count = 0;
  const CHAR16* At = Text;
  for (;;) {
    UINTN Offset = 0, Width = 0;
    const CHAR16* Next = nullptr;
    if (!HexField(At, u"OFFSET=", &Offset, &Next)) break;
    if (!HexField(Next, u"&WIDTH=", &Width, &Next)) return EFI_INVALID_PARAMETER;
    const CHAR16* Value = FindWideSubstring(Next, u"&VALUE=");
    // Offset is compared with Size first so that Size - Offset cannot wrap. With Size 16, offset f
    // and width 2 fail because only 16 - 15 = 1 byte is left.
    if (Value == nullptr || Width == 0 || Offset > Size || Width > Size - Offset || *Count >= kMaxBlocks)
      return EFI_INVALID_PARAMETER;
    CONFIG_BLOCK& Block = Blocks[*Count];
    // Value must be null before the conversion, because ConfigHexToNewBuffer frees whatever
    // pointer it finds there.
    Block = {Offset, Width, nullptr};
    // The 7 skips "&VALUE=". Width is both minimum and maximum: a longer value is refused, and the
    // buffer has Width bytes even for a shorter one. Count grows only afterwards, so FreeBlocks
    // sees finished blocks only.
    if (EFI_ERROR(ConfigHexToNewBuffer(&Block.Value, Value + 7, Width, Width))) return EFI_INVALID_PARAMETER;
    (*Count)++;
    At = Value + 7;
  }
  // Text without a usable first offset leaves the loop with a count of 0 and is refused here.
  return *Count != 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS ApplySet(UINTN Index, const VARIABLE_RECORD* Record, UINT8* Copy, UINTN Size, const CHAR16* Results) {
  if (!IsBufferStore(Record)) return EFI_UNSUPPORTED;
  CONFIG_BLOCK Blocks[kMaxBlocks];
  UINTN Count = 0;
  // Parsing finishes before the first byte is copied, so a bad second block also keeps the first
  // from being applied.
  EFI_STATUS Status = ParseBlocks(Results, Size, Blocks, &Count);
  if (!EFI_ERROR(Status)) {
    // Blocks are applied in text order; where two overlap, the later one wins.
    for (UINTN I = 0; I < Count; I++) MemCopy(Copy + Blocks[I].Offset, Blocks[I].Value, Blocks[I].Width);
    BOOLEAN Write = TRUE;
    if (Index == kVarLegacyDevOrder) {
      UINT16 Number = 0;
      // This store is written only with a current legacy group. When no group number is found,
      // boot option 0 is tried; if that is missing too, the write is skipped and the call still
      // succeeds.
      if (!CurrentLegacyGroupNumber(&Number)) gCurrentLegacyGroup = FindBootOption(0);
      Write = gCurrentLegacyGroup != nullptr;
    }
    if (Write) Status = WriteVariableSlice(Index, 0, Size, Copy);
  }
  // Runs after a parse error as well, to release the blocks converted before the failing one.
  FreeBlocks(Blocks, Count);
  return Status;
}

EFI_STATUS ApplyRetrieve(const VARIABLE_RECORD* Record, const UINT8* Copy, const CHAR16* Header, UINTN* ResultsDataSize,
                         EFI_STRING ResultsData) {
  CHAR16* Config = nullptr;
  EFI_STATUS Status = BrowserRetrieveConfig(Record, Copy, Header, &Config);
  if (EFI_ERROR(Status)) return Status;
  UINTN HeaderLength = WideStrLen(Header);
  // The answer must repeat the header and hold more than the separator after it, otherwise the
  // offset taken below would point past the text.
  if (Config == nullptr || WideStrLen(Config) <= HeaderLength + 1 || CompareWideN(Config, Header, HeaderLength) != 0) {
    PoolFree(Config);
    return EFI_NOT_FOUND;
  }
  const CHAR16* Answer = Config + HeaderLength + 1;  // past the header and its "&"
  // The size is in bytes and includes the terminator. It is reported on success and when the
  // buffer is too small, so a caller can ask first with size 0.
  UINTN Needed = WideStrSize(Answer);
  if (*ResultsDataSize < Needed) {
    Status = EFI_BUFFER_TOO_SMALL;
  } else {
    MemCopy(ResultsData, Answer, Needed);
  }
  *ResultsDataSize = Needed;
  PoolFree(Config);
  return Status;
}

}  // namespace

EFI_STATUS BrowserRetrieveConfig(const VARIABLE_RECORD* Variable, const UINT8* Data, const CHAR16* Header,
                                 CHAR16** Result) {
  if (Variable == nullptr || Data == nullptr || Header == nullptr || Result == nullptr) return EFI_INVALID_PARAMETER;
  // A name/value store has no offsets, so a block request cannot describe it.
  if ((Variable->Flags & VARIABLE_FLAG_NAME_VALUE) != 0) return EFI_UNSUPPORTED;
  EFI_HII_CONFIG_ROUTING_PROTOCOL* Routing = HiiConfigRoutingProtocol();
  if (Routing == nullptr) return EFI_NOT_FOUND;
  // AppendOffsetWidth frees the string it extends, so it gets a duplicate and the caller keeps
  // Header.
  CHAR16* Request = DuplicateWideString(Header);
  if (Request == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN RequestSize = WideStrSize(Request);
  EFI_STATUS Status = AppendOffsetWidth(&Request, &RequestSize, 0, Variable->Size);
  if (!EFI_ERROR(Status)) {
    // Progress points into Request and is not freed separately.
    EFI_STRING Progress = nullptr;
    *Result = nullptr;
    Status = Routing->BlockToConfig(Routing, Request, Data, Variable->Size, Result, &Progress);
  }
  PoolFree(Request);
  return Status;
}

EFI_STATUS EFIAPI BrowserCallback(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN OUT UINTN* ResultsDataSize,
                                  IN OUT EFI_STRING ResultsData, IN BOOLEAN RetrieveData, IN EFI_GUID* VariableGuid,
                                  IN CONST CHAR16* VariableName) {
  (VOID) This;
  if (!gCallbacksRunning && !gInDriverCallback) return EFI_UNSUPPORTED;
  // A null ResultsData is accepted with size 0, which is how a reader asks for the size needed.
  if (ResultsDataSize == nullptr || (*ResultsDataSize != 0 && ResultsData == nullptr)) return EFI_INVALID_PARAMETER;
  UINTN Index = 0;
  EFI_STATUS Status = FindStore(VariableGuid, VariableName, &Index);
  if (EFI_ERROR(Status)) return Status;
  const VARIABLE_RECORD* Record = GetVariableRecord(Index);
  if (Record == nullptr) return EFI_SUCCESS;  // the context names no store
  // Reached only through the context, since FindStore skips EFI stores when it searches by name.
  if ((Record->Flags & VARIABLE_FLAG_EFI_VARSTORE) != 0) return EFI_INVALID_PARAMETER;
  // The check above lets a null pointer with size 0 through, but a write needs text.
  if (!RetrieveData && ResultsData == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Size = 0;
  UINT8* Copy = static_cast<UINT8*>(CopyCachedVariable(Index, &Size));
  if (Copy == nullptr) return EFI_SUCCESS;
  // The store's copy always spans the store's declared size.
  if (Size < Record->Size) {
    UINT8* Grown = static_cast<UINT8*>(ReallocateCopy(Copy, Size, Record->Size));
    // A failed reallocation leaves the old copy with this function, which still has to free it.
    if (Grown == nullptr) {
      PoolFree(Copy);
      return EFI_OUT_OF_RESOURCES;
    }
    Copy = Grown;
    Size = Record->Size;
  }
  CHAR16* Header = nullptr;
  UINTN HeaderSize = 0;
  Status = ConfigHeaderForVariable(Record, &Header, &HeaderSize);
  if (!EFI_ERROR(Status)) {
    Status = RetrieveData ? ApplyRetrieve(Record, Copy, Header, ResultsDataSize, ResultsData)
                          : ApplySet(Index, Record, Copy, Size, ResultsData);
  }
  PoolFree(Header);
  // Cleared first so that the store's contents do not stay behind in freed pool memory.
  MemZero(Copy, Size);
  PoolFree(Copy);
  return Status;
}
