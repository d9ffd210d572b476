// Zero-filled blocks from the boot services pool, aligned as the C++
// allocation functions promise. The driver's operator new and delete are
// built on these two functions.
#pragma once

#include "uefi/uefi_base.h"

// The alignment every block has at least (that of a plain `new`).
constexpr UINTN kCxxPoolMinAlignment = 16;

// Returns a block of Size bytes, all zero, aligned to Alignment (a power of
// two; smaller values are raised to kCxxPoolMinAlignment). Returns null when
// the pool is exhausted, the size overflows with the bookkeeping, Alignment
// is not a power of two or the boot services are not known yet. A Size of 0
// still gives a distinct block.
VOID* CxxPoolAllocate(UINTN Size, UINTN Alignment);

// Returns a block from CxxPoolAllocate to the pool; null is ignored.
VOID CxxPoolFree(VOID* Block);
