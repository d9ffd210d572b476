// The variable cache: one entry per variable index holding its value, in
// four arrays (the values being edited, the two default images and the
// copy last read from the stores), with the routines that build, refresh
// and copy them.
#pragma once

#include "engine/forms/variable_record.h"

struct VARIABLE_CACHE_ENTRY {
  VOID* Image;  // owned by the entry, or null
  UINT64 Size;  // bytes of Image; 0 = not loaded
};
static_assert(sizeof(VARIABLE_CACHE_ENTRY) == 16, "VARIABLE_CACHE_ENTRY is 16 bytes");

extern VARIABLE_CACHE_ENTRY* gCurrentValues;
extern VARIABLE_CACHE_ENTRY* gMfgDefaultValues;
extern VARIABLE_CACHE_ENTRY* gStdDefaultValues;
extern VARIABLE_CACHE_ENTRY* gNvramValues;
extern UINTN gNvramValueCount;
// Entries allocated in the other three arrays; whoever allocates or grows
// one of them sets its count.
extern UINTN gCurrentValueCount;
extern UINTN gMfgDefaultValueCount;
extern UINTN gStdDefaultValueCount;

// Fixed variable indices of the engine.
constexpr UINTN kVarPlatformLanguage = 1;
constexpr UINTN kVarBootTimeout = 2;
constexpr UINTN kVarUserDefaults = 3;
constexpr UINTN kVarFormsetList = 4;
constexpr UINTN kVarEngineState = 5;  // VIRERIDivev
constexpr UINTN kVarDriveSecurity = 6;
constexpr UINTN kVarBootOrder = 7;
constexpr UINTN kVarLegacyDevOrder = 8;
constexpr UINTN kVarLegacyGroupMembers = 15;
constexpr UINTN kVarDynamicPageCount = 18;
constexpr UINTN kVarDriverOrder = 23;

// Entries of Cache: the count of one of the four arrays, the variable
// count for any other array.
UINTN VariableCacheCapacity(const VARIABLE_CACHE_ENTRY* Cache);

// Frees every image of the Count entries of *Array and the array, and
// clears *Array.
VOID FreeVariableCacheArray(VARIABLE_CACHE_ENTRY** Array, UINTN Count);
// Frees all four arrays (tear-down, tests).
VOID FreeVariableCaches();

// Rebuilds gCurrentValues from the stores (through the NVRAM copy);
// Fallback (optional, one entry per variable) fills the variables that
// gave nothing. Disabled options are then shown as placeholders.
// @retval EFI_SUCCESS           Built.
// @retval EFI_OUT_OF_RESOURCES  An image or the array could not be
//                               allocated (the other entries are built).
EFI_STATUS LoadVariableCache(const VARIABLE_CACHE_ENTRY* Fallback);

// A new array (one entry per variable) with copies of the NVRAM copy's
// images, read again from the stores when there is no copy, when the
// variable count changed or while PostState is 4 or less.
// @retval EFI_SUCCESS / EFI_OUT_OF_RESOURCES  (*Array is set in both cases
//                                             when the array itself exists).
EFI_STATUS CopyNvramVariables(VARIABLE_CACHE_ENTRY** Array);
VOID FreeNvramVariableCopy();

// Reads the variable again into Entry; a variable that gives nothing
// leaves the entry as it was.
VOID RereadCacheEntry(VARIABLE_CACHE_ENTRY* Entry, UINTN Index);
// Reads the variable again into gCurrentValues (built first when absent).
EFI_STATUS RefreshCachedVariable(UINTN Index);

// A new buffer with the first *Size bytes of the cached value (*Size 0 or
// above the cached size: all of it); *Size is set to what was copied.
// Null without a cache entry.
VOID* CopyCachedVariable(UINTN Index, UINTN* Size);
// The cached value, else the stored one (ReadVariableByIndex).
VOID* ReadVariableCached(UINTN Index, UINTN* Size);

// The variable whose varstore id is 0xF017, with its index; null when none.
VARIABLE_RECORD* FindVariableByVarstoreId(UINTN* Index);
constexpr UINT32 kResetFlagVarStoreId = 0xF017;

// Grows gCurrentValues, gStdDefaultValues and gMfgDefaultValues (the
// arrays that exist) to NewCount entries, old entries kept.
EFI_STATUS GrowVariableCaches(UINTN NewCount);
