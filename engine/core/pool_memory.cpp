// Pool allocation, release, reallocation and comparison over the
// boot-services pool.
#include "engine/core/pool_memory.h"

#include "engine/core/driver_globals.h"

// Memory is taken from and given back to the firmware's boot-services pool through gBS. The other
// allocating routines go through PoolAlloc, so a missing service table or a failed allocation
// reaches their callers as null, and the releasing ones go through PoolFree, which does nothing
// without gBS. The byte comparison stands apart and touches no pool.
VOID* PoolAlloc(UINTN Size) {
  if (gBS == nullptr || gBS->AllocatePool == nullptr) {
    return nullptr;
  }
  VOID* Buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

VOID* PoolAllocZeroed(UINTN Size) {
  VOID* Buffer = PoolAlloc(Size);
  if (Buffer != nullptr) {
    MemZero(Buffer, Size);
  }
  return Buffer;
}

VOID PoolFree(VOID* Buffer) {
  if (Buffer != nullptr && gBS != nullptr) {
    gBS->FreePool(Buffer);
  }
}

VOID FreePoolAndClear(VOID** Pointer) {
  if (Pointer == nullptr) {
    return;
  }
  PoolFree(*Pointer);
  *Pointer = nullptr;
}

VOID WipeAndFreeString(CHAR16** Pointer) {
  if (Pointer == nullptr || *Pointer == nullptr) {
    return;
  }
  // Volatile keeps the stores: the buffer is freed right after, and the compiler could otherwise
  // drop them as dead.
  volatile CHAR16* Text = *Pointer;
  for (UINTN Index = 0; Text[Index] != 0; Index++) {
    Text[Index] = 0;
  }
  PoolFree(*Pointer);
  *Pointer = nullptr;
}

VOID* ReallocateCopy(VOID* Old, UINTN OldSize, UINTN NewSize) {
  VOID* New = PoolAllocZeroed(NewSize);
  if (New == nullptr) {
    return nullptr;
  }
  if (Old != nullptr) {
    // Growing from 16 to 64 bytes copies 16 and leaves 48 zeros; shrinking from 64 to 16 copies
    // 16.
    MemCopy(New, Old, OldSize < NewSize ? OldSize : NewSize);
    PoolFree(Old);
  }
  return New;
}

INTN MemCompare(const VOID* A, const VOID* B, UINTN Length) {
  const UINT8* Left = static_cast<const UINT8*>(A);
  const UINT8* Right = static_cast<const UINT8*>(B);
  UINTN Index = 0;
  // Eight bytes at a time while both sides are equally aligned.
  if ((((UINTN)Left ^ (UINTN)Right) & 7) == 0) {
    // Steps to an 8-byte boundary. A mismatch on the way leaves the index unaligned, so the word
    // loop is skipped and the byte loop reports it.
    while (Index < Length && ((UINTN)(Left + Index) & 7) != 0 && Left[Index] == Right[Index]) {
      Index++;
    }
    while (((UINTN)(Left + Index) & 7) == 0 && Index + 8 <= Length) {
      UINT64 WordA;
      UINT64 WordB;
      __builtin_memcpy(&WordA, Left + Index, 8);
      __builtin_memcpy(&WordB, Right + Index, 8);
      if (WordA != WordB) {
        // The words show that a difference exists but not where; the byte loop finds its place.
        break;
      }
      Index += 8;
    }
  }
  for (; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) {
      // As signed bytes, 0x80 against 0x01 gives -128 - 1 = -129, so 0x80 sorts below 0x01, unlike
      // with memcmp.
      return (INTN)(INT8)Left[Index] - (INTN)(INT8)Right[Index];
    }
  }
  return 0;
}


