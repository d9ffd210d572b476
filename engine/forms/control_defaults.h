// The default image of every variable from the controls' stored defaults:
// the NVRAM copy with each question's manufacturing or standard default
// written at its offset.
#pragma once

#include "engine/forms/variable_cache.h"

// Default-set bit of CollectControlDefaults: the manufacturing defaults.
constexpr UINTN kCollectManufacturingDefaults = 0x20;

// Fills *Cache (a new array, one entry per variable) from the NVRAM copy,
// then writes, for every control with stored defaults on a page with a
// handle whose variable goes through HII configuration routing, its
// manufacturing (Flags bit 0x20) or standard default at the question's
// offset and width.
// @retval EFI_SUCCESS           *Cache is the caller's array.
// @retval EFI_INVALID_PARAMETER Cache is null.
// @retval EFI_NOT_READY         No page table.
// @retval other                 As CopyNvramVariables (no array is returned).
EFI_STATUS CollectControlDefaults(VARIABLE_CACHE_ENTRY** Cache, UINTN Flags);
