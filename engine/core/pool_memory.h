// Pool memory of the engine: allocation from the boot-services pool (plain
// and zero-filled), release that clears the holder's pointer, wiping of
// secrets, reallocation with copy, and byte comparison.
#pragma once

#include "uefi/uefi_base.h"

// A boot-services data buffer of Size bytes, or null (no boot services yet,
// or the pool is exhausted).
VOID* PoolAlloc(UINTN Size);
// As PoolAlloc, filled with zeros.
VOID* PoolAllocZeroed(UINTN Size);
// Returns Buffer to the pool; null is ignored.
VOID PoolFree(VOID* Buffer);

// Frees *Pointer and sets it to null; nothing for a null address or a null
// buffer.
VOID FreePoolAndClear(VOID** Pointer);
template <typename T>
inline VOID FreePoolAndClear(T** Pointer) {
  if (Pointer != nullptr) {
    PoolFree(const_cast<VOID*>(static_cast<const volatile VOID*>(*Pointer)));
    *Pointer = nullptr;
  }
}

// Overwrites the characters of *Pointer (up to its terminator) with zeros,
// frees it and clears the pointer. For password texts.
VOID WipeAndFreeString(CHAR16** Pointer);

// A zeroed buffer of NewSize bytes holding the first min(OldSize, NewSize)
// bytes of Old; Old is freed. When the allocation fails, null is returned
// and Old is kept.
VOID* ReallocateCopy(VOID* Old, UINTN OldSize, UINTN NewSize);

// 0 when the Length bytes of A and B are equal; else the difference of the
// first unequal bytes taken as signed 8-bit values.
INTN MemCompare(const VOID* A, const VOID* B, UINTN Length);

// Fills and copies; the driver's own, so that it needs no library. Inline,
// so that a copy of a few bytes of known size is a move, not a call.
inline VOID MemZero(VOID* Buffer, UINTN Size) {
  if (Buffer != nullptr && Size != 0) {
    __builtin_memset(Buffer, 0, Size);
  }
}
inline VOID MemCopy(VOID* Destination, const VOID* Source, UINTN Size) {
  if (Destination != nullptr && Source != nullptr && Size != 0) {
    __builtin_memmove(Destination, Source, Size);
  }
}
