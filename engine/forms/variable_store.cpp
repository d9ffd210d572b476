// A variable as a whole: the store it lives in, reading and writing it.
#include "engine/forms/variable_store.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/forms/config_string.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"

namespace {

// Moves whole variables between their store and the caller or gCurrentValues. The record's flags
// are tested first and then the index, which selects the cache, the runtime variable services or
// configuration routing. Reads hand out a new pool buffer, even for a memory-only variable, so the
// caller can free it without touching the cache. Writes to a real store end by refreshing the
// cached entry.
constexpr UINT32 kDefaultAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// The record's name and GUID in aligned, terminated copies: records sit in
// packed tables.
struct VariableKey {
  CHAR16 Name[kVariableNameChars];
  EFI_GUID Guid;
};

VOID KeyOf(const VARIABLE_RECORD* Record, VariableKey* Key) {
  MemCopy(Key->Name, Record->Name, sizeof Key->Name);
  // A field filled with 40 non-zero characters is cut to 39, so the name ends inside the copy.
  Key->Name[kVariableNameChars - 1] = 0;
  MemCopy(&Key->Guid, &Record->VendorGuid, sizeof Key->Guid);
}

VOID* CopyOf(const VOID* Data, UINTN Size) {
  // Empty data still gets one byte, so a null result means only that the pool ran out.
  VOID* Copy = PoolAlloc(Size == 0 ? 1 : Size);
  if (Copy != nullptr && Size != 0) MemCopy(Copy, Data, Size);
  return Copy;
}

VOID* ReadMemoryOnly(UINTN Index, UINTN* Size) {
  if (gCurrentValues == nullptr || Index >= gCurrentValueCount) return nullptr;
  const VARIABLE_CACHE_ENTRY& Entry = gCurrentValues[Index];
  if (Entry.Image == nullptr || Entry.Size == 0) return nullptr;
  VOID* Copy = CopyOf(Entry.Image, Entry.Size);
  if (Copy != nullptr) *Size = Entry.Size;
  return Copy;
}

VOID* ReadDirect(VARIABLE_RECORD* Record, UINTN* Size) {
  // The default stays in the record even when the read below fails.
  if (Record->Attributes == 0) Record->Attributes = kDefaultAttributes;
  VariableKey Key;
  KeyOf(Record, &Key);
  UINT32 Attributes = Record->Attributes;
  UINTN DataSize = 0;
  VOID* Data = GetVariableAlloc(Key.Name, &Key.Guid, &Attributes, &DataSize);
  if (Data == nullptr) return nullptr;
  // Kept for the next write: SetVariable refuses an existing variable when the attributes differ.
  Record->Attributes = Attributes;
  *Size = DataSize;
  return Data;
}

VOID* ReadRouted(VARIABLE_RECORD* Record, UINTN* Size) {
  VOID* Value = nullptr;
  UINTN Width = Record->Size;
  if (EFI_ERROR(VariableExtractConfig(Record, &Value, 0, Width)) || Value == nullptr) return nullptr;
  *Size = Width;
  return Value;
}

// The memory-only variable's new value replaces its cache entry.
EFI_STATUS StoreInCache(UINTN Index, const VOID* Data, UINTN Size) {
  if (gCurrentValues == nullptr) {
    EFI_STATUS Status = LoadVariableCache(nullptr);
    // The pointer decides, not the status: once a cache exists the value is stored, even if
    // loading reported an error.
    if (gCurrentValues == nullptr) return Status;
  }
  if (Index >= gCurrentValueCount) return EFI_INVALID_PARAMETER;
  // Copying before the free keeps the old value when the pool runs out, and lets Data point into
  // the entry being replaced.
  VOID* Copy = CopyOf(Data, Size);
  if (Copy == nullptr) return EFI_OUT_OF_RESOURCES;
  PoolFree(gCurrentValues[Index].Image);
  gCurrentValues[Index].Image = Copy;
  gCurrentValues[Index].Size = Size;
  return EFI_SUCCESS;
}

}  // namespace

// With a null record the index alone decides. Index 23 is direct; index 16 is direct only with the
// flag.
BOOLEAN IsDirectVariable(UINTN Index, const VARIABLE_RECORD* Record) {
  if (Record != nullptr && (Record->Flags & VARIABLE_FLAG_EFI_VARSTORE) != 0) return TRUE;
  return (Index >= 1 && Index <= 15) || (Index >= 22 && Index <= 25) || (Index >= 47 && Index <= 54);
}

VOID* ReadVariableByIndex(UINTN Index, UINTN* Size) {
  UINTN Ignored = 0;
  if (Size == nullptr) Size = &Ignored;
  *Size = 0;
  VARIABLE_RECORD* Record = GetVariableRecord(Index);
  if (Record == nullptr) return nullptr;
  // Tested before the index ranges, or a memory-only variable with index 1 to 15 would be looked
  // up in the firmware.
  if ((Record->Flags & VARIABLE_FLAG_MEMORY_ONLY) != 0) return ReadMemoryOnly(Index, Size);
  if (IsDirectVariable(Index, Record)) return ReadDirect(Record, Size);
  return ReadRouted(Record, Size);
}

EFI_STATUS WriteVariableByIndex(UINTN Index, const VOID* Data, UINTN Size) {
  VARIABLE_RECORD* Record = GetVariableRecord(Index);
  if (Data == nullptr || Record == nullptr) return EFI_INVALID_PARAMETER;
  // No store to read back from: the cache takes the value itself.
  if ((Record->Flags & (VARIABLE_FLAG_MEMORY_ONLY | VARIABLE_FLAG_NOT_STORED)) != 0) {
    return StoreInCache(Index, Data, Size);
  }
  EFI_STATUS Status;
  if (IsDirectVariable(Index, Record)) {
    VariableKey Key;
    KeyOf(Record, &Key);
    // Unlike ReadDirect, this leaves a zero in the record.
    UINT32 Attributes = Record->Attributes == 0 ? kDefaultAttributes : Record->Attributes;
    Status = gRT->SetVariable(Key.Name, &Key.Guid, Attributes, Size, const_cast<VOID*>(Data));
  } else {
    Status = VariableRouteConfig(Record, Data, 0, Size);
  }
  if (EFI_ERROR(Status)) return Status;
  // The cache takes what the store now returns instead of Data, and the refresh's status becomes
  // the result.
  return RefreshCachedVariable(Index);
}
