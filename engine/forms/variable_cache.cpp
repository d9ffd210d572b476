// The variable cache: the four entry arrays, their build from the stores
// through the NVRAM copy, refreshes and copies of single entries.
#include "engine/forms/variable_cache.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/order_edit.h"
#include "engine/forms/pending_engine_links.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_store.h"

// Values come from ReadVariableByIndex into gNvramValues, are duplicated by CopyNvramVariables
// into a separate array, and LoadVariableCache installs that array as gCurrentValues, fills gaps
// from the fallback and then puts placeholders into the order variables. An image belongs to one
// entry, so a value passed between arrays is allocated anew. Each array has a count that must
// change with its pointer, because frees and bounds checks rely on the pair. Routines that use
// these globals first run ForgetStaleCaches, which drops pointers from an earlier driver start.
VARIABLE_CACHE_ENTRY* gCurrentValues;
VARIABLE_CACHE_ENTRY* gMfgDefaultValues;
VARIABLE_CACHE_ENTRY* gStdDefaultValues;
VARIABLE_CACHE_ENTRY* gNvramValues;
UINTN gNvramValueCount;
UINTN gCurrentValueCount;
UINTN gMfgDefaultValueCount;
UINTN gStdDefaultValueCount;

namespace {

// The start the arrays were built in: arrays of an earlier start belong to
// a pool that is gone and are forgotten, not freed.
UINTN sCacheStartCount;

// Pointers and counts are cleared together, so after a new start the frees find null arrays and
// the next load builds from nothing. Within one start the counters match and nothing is touched.
VOID ForgetStaleCaches() {
  if (sCacheStartCount == gDriverStartCount) return;
  sCacheStartCount = gDriverStartCount;
  gCurrentValues = gMfgDefaultValues = gStdDefaultValues = gNvramValues = nullptr;
  gNvramValueCount = gCurrentValueCount = gMfgDefaultValueCount = gStdDefaultValueCount = 0;
}

// A count of 0 still allocates one entry, so a null result means that memory ran out, not that
// there are no variables.
VARIABLE_CACHE_ENTRY* NewArray(UINTN Count) {
  return static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed((Count == 0 ? 1 : Count) * sizeof(VARIABLE_CACHE_ENTRY)));
}

BOOLEAN CopyEntry(VARIABLE_CACHE_ENTRY* To, const VARIABLE_CACHE_ENTRY& From) {
  VOID* Copy = PoolAlloc(From.Size);
  if (Copy == nullptr) return FALSE;
  MemCopy(Copy, From.Image, From.Size);
  To->Image = Copy;
  To->Size = From.Size;
  return TRUE;
}

// Reads every variable into a new NVRAM copy; a variable that gives
// nothing but has a declared size gets zeros of that size.
EFI_STATUS ReadNvramCopy(UINTN Count) {
  FreeNvramVariableCopy();
  gNvramValues = NewArray(Count);
  if (gNvramValues == nullptr) return EFI_OUT_OF_RESOURCES;
  gNvramValueCount = Count;
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN I = 0; I < Count; I++) {
    UINTN Size = 0;
    VOID* Image = ReadVariableByIndex(I, &Size);
    if (Image == nullptr) {
      // Zeros of the declared size give the entry an image, so a later fallback does not replace
      // them; a variable with declared size 0 stays empty and can be filled.
      Size = GetVariableRecord(I)->Size;
      if (Size == 0) continue;
      Image = PoolAllocZeroed(Size);
      if (Image == nullptr) {
        // The loop goes on after a failed allocation: this entry stays empty, the rest are still
        // read and the error is returned at the end.
        Status = EFI_OUT_OF_RESOURCES;
        continue;
      }
    }
    gNvramValues[I].Image = Image;
    gNvramValues[I].Size = Size;
  }
  return Status;
}

// The first two bytes of the variable read afresh into its NVRAM image.
VOID RefreshLeadingBytes(UINTN Index) {
  VARIABLE_CACHE_ENTRY& Entry = gNvramValues[Index];
  if (Entry.Image == nullptr) return;
  UINTN Size = 0;
  VOID* Fresh = ReadVariableByIndex(Index, &Size);
  if (Fresh == nullptr) return;
  // The copy is cut to the shorter of both images and the entry keeps its size: {1,2,3,4,5,6,7,8}
  // with eight fresh nines becomes {9,9,3,4,5,6,7,8}.
  UINTN Count = 2;
  if (Count > Size) Count = Size;
  if (Count > Entry.Size) Count = static_cast<UINTN>(Entry.Size);
  MemCopy(Entry.Image, Fresh, Count);
  PoolFree(Fresh);
}

VOID ShowPlaceholders() {
  // The index check matters when the variable list is short: with 20 entries BootOrder (7) exists,
  // but DriverOrder (23) would lie past the array.
  if (gBootOptions != nullptr && gBootOptionCount > 0 && kVarBootOrder < gCurrentValueCount) {
    ShowDisabledOrderEntries(&gCurrentValues[kVarBootOrder], gBootOptions, gBootOptionCount,
                             gNextFreeBootOptionNumber);
  }
  if (gDriverOptions != nullptr && gDriverOptionCount > 0 && kVarDriverOrder < gCurrentValueCount) {
    ShowDisabledOrderEntries(&gCurrentValues[kVarDriverOrder], gDriverOptions, gDriverOptionCount,
                             gNextFreeDriverOptionNumber);
  }
  if (kVarLegacyDevOrder < gCurrentValueCount) {
    ShowDisabledLegacyMembers(&gCurrentValues[kVarLegacyDevOrder], gNextFreeBootOptionNumber);
  }
}

}  // namespace

UINTN VariableCacheCapacity(const VARIABLE_CACHE_ENTRY* Cache) {
  ForgetStaleCaches();
  // Null is sorted out first, since it would otherwise equal a global that is itself null. Arrays
  // are told apart by address alone.
  if (Cache == nullptr) return 0;
  if (Cache == gCurrentValues) return gCurrentValueCount;
  if (Cache == gMfgDefaultValues) return gMfgDefaultValueCount;
  if (Cache == gStdDefaultValues) return gStdDefaultValueCount;
  if (Cache == gNvramValues) return gNvramValueCount;
  return GetVariableCount();
}

VOID FreeVariableCacheArray(VARIABLE_CACHE_ENTRY** Array, UINTN Count) {
  if (Array == nullptr || *Array == nullptr) return;
  // Count must be the allocated count: a smaller one leaks images, a larger one reads past the
  // array. The caller resets its own count, which comes in by value.
  for (UINTN I = 0; I < Count; I++) PoolFree((*Array)[I].Image);
  FreePoolAndClear(Array);
}

VOID FreeVariableCaches() {
  ForgetStaleCaches();
  FreeVariableCacheArray(&gCurrentValues, gCurrentValueCount);
  FreeVariableCacheArray(&gMfgDefaultValues, gMfgDefaultValueCount);
  FreeVariableCacheArray(&gStdDefaultValues, gStdDefaultValueCount);
  gCurrentValueCount = gMfgDefaultValueCount = gStdDefaultValueCount = 0;
  FreeNvramVariableCopy();
}

VOID FreeNvramVariableCopy() {
  ForgetStaleCaches();
  FreeVariableCacheArray(&gNvramValues, gNvramValueCount);
  gNvramValueCount = 0;
}

EFI_STATUS CopyNvramVariables(VARIABLE_CACHE_ENTRY** Array) {
  ForgetStaleCaches();
  if (Array == nullptr) return EFI_INVALID_PARAMETER;
  UINTN Count = GetVariableCount();
  EFI_STATUS Status = EFI_SUCCESS;
  // PostState above 4 lets an existing copy with the right count serve again, so store changes
  // made since stay unseen, apart from the two bytes refreshed below.
  if (gNvramValues == nullptr || gNvramValueCount != Count || PostState <= 4) {
    Status = ReadNvramCopy(Count);
    if (gNvramValues == nullptr) return Status;
  }
  VARIABLE_CACHE_ENTRY* Copy = NewArray(Count);
  if (Copy == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN I = 0; I < Count; I++) {
    if (gNvramValues[I].Size == 0) continue;
    if (I == kVarDynamicPageCount) RefreshLeadingBytes(I);
    if (!CopyEntry(&Copy[I], gNvramValues[I])) Status = EFI_OUT_OF_RESOURCES;
  }
  *Array = Copy;
  return Status;
}

EFI_STATUS LoadVariableCache(const VARIABLE_CACHE_ENTRY* Fallback) {
  ForgetStaleCaches();
  // Dropping the NVRAM copy here makes a rebuild read the stores again, while a first load may use
  // a copy that is already there. Fallback is read later, so it must be neither of the arrays
  // freed here.
  if (gCurrentValues != nullptr) {
    FreeNvramVariableCopy();
    FreeVariableCacheArray(&gCurrentValues, gCurrentValueCount);
    gCurrentValueCount = 0;
  }
  VARIABLE_CACHE_ENTRY* Values = nullptr;
  EFI_STATUS Status = CopyNvramVariables(&Values);
  if (Values == nullptr) return Status;
  gCurrentValues = Values;
  gCurrentValueCount = GetVariableCount();
  UINTN FallbackCount = Fallback == nullptr ? 0 : VariableCacheCapacity(Fallback);
  for (UINTN I = 0; I < gCurrentValueCount && I < FallbackCount; I++) {
    if (gCurrentValues[I].Image != nullptr || Fallback[I].Size == 0 || Fallback[I].Image == nullptr) continue;
    if (!CopyEntry(&gCurrentValues[I], Fallback[I])) Status = EFI_OUT_OF_RESOURCES;
  }
  // Runs last so that order values taken from the fallback are covered too; gNvramValues keeps the
  // real option numbers.
  ShowPlaceholders();
  return Status;
}

VOID RereadCacheEntry(VARIABLE_CACHE_ENTRY* Entry, UINTN Index) {
  if (Entry == nullptr) return;
  UINTN Size = 0;
  VOID* Image = ReadVariableByIndex(Index, &Size);
  // The old image is freed once the new one is in hand; Entry takes over the buffer without
  // copying.
  if (Image == nullptr) return;
  PoolFree(Entry->Image);
  Entry->Image = Image;
  Entry->Size = Size;
}

EFI_STATUS RefreshCachedVariable(UINTN Index) {
  ForgetStaleCaches();
  if (gCurrentValues == nullptr) {
    EFI_STATUS Status = LoadVariableCache(nullptr);
    if (gCurrentValues == nullptr) return Status;
  }
  if (Index >= gCurrentValueCount) return EFI_INVALID_PARAMETER;
  RereadCacheEntry(&gCurrentValues[Index], Index);
  return EFI_SUCCESS;
}

VOID* CopyCachedVariable(UINTN Index, UINTN* Size) {
  ForgetStaleCaches();
  if (Size == nullptr || gCurrentValues == nullptr || Index >= gCurrentValueCount) return nullptr;
  const VARIABLE_CACHE_ENTRY& Entry = gCurrentValues[Index];
  if (Entry.Image == nullptr || Entry.Size == 0) return nullptr;
  UINTN Count = (*Size == 0 || *Size > Entry.Size) ? static_cast<UINTN>(Entry.Size) : *Size;
  VOID* Copy = PoolAlloc(Count);
  if (Copy == nullptr) return nullptr;
  MemCopy(Copy, Entry.Image, Count);
  *Size = Count;
  return Copy;
}

VOID* ReadVariableCached(UINTN Index, UINTN* Size) {
  if (Size == nullptr) return nullptr;
  *Size = 0;
  VOID* Value = CopyCachedVariable(Index, Size);
  if (Value != nullptr) return Value;
  *Size = 0;
  return ReadVariableByIndex(Index, Size);
}

VARIABLE_RECORD* FindVariableByVarstoreId(UINTN* Index) {
  UINTN Count = GetVariableCount();
  for (UINTN I = 0; I < Count; I++) {
    VARIABLE_RECORD* Record = GetVariableRecord(I);
    if (Record->VarStoreId != kResetFlagVarStoreId) continue;
    if (Index != nullptr) *Index = I;
    return Record;
  }
  return nullptr;
}

EFI_STATUS GrowVariableCaches(UINTN NewCount) {
  ForgetStaleCaches();
  struct Grown {
    VARIABLE_CACHE_ENTRY** Array;
    UINTN* Count;
  } Arrays[] = {{&gCurrentValues, &gCurrentValueCount},
                {&gStdDefaultValues, &gStdDefaultValueCount},
                {&gMfgDefaultValues, &gMfgDefaultValueCount}};
  // gNvramValues is left out, since CopyNvramVariables rereads it when its count differs from the
  // variable count. A failure returns at once, yet each array still matches its own count, because
  // both change after the allocation has succeeded.
  for (const Grown& G : Arrays) {
    if (*G.Array == nullptr || *G.Count >= NewCount) continue;
    VOID* Bigger = ReallocateCopy(*G.Array, *G.Count * sizeof(VARIABLE_CACHE_ENTRY),
                                  NewCount * sizeof(VARIABLE_CACHE_ENTRY));
    if (Bigger == nullptr) return EFI_OUT_OF_RESOURCES;
    *G.Array = static_cast<VARIABLE_CACHE_ENTRY*>(Bigger);
    *G.Count = NewCount;
  }
  return EFI_SUCCESS;
}
