// Zero-filled, aligned blocks from the boot services pool. Each block keeps
// the address the pool returned in the pointer just below it, so blocks of
// any alignment are freed the same way.
#include "engine/core/cxx_pool.h"

#include "engine/core/driver_globals.h"

namespace {

constexpr UINTN kHeaderSize = sizeof(VOID*);

bool IsPowerOfTwo(UINTN Value) { return Value != 0 && (Value & (Value - 1)) == 0; }

}  // namespace

VOID* CxxPoolAllocate(UINTN Size, UINTN Alignment) {
  if (!IsPowerOfTwo(Alignment) || gBS == nullptr) {
    return nullptr;
  }
  if (Alignment < kCxxPoolMinAlignment) {
    Alignment = kCxxPoolMinAlignment;
  }
  // The pool's own alignment is not relied on: any start leaves room for
  // the header and the padding up to Alignment.
  const UINTN Overhead = kHeaderSize + Alignment - 1;
  if (Size > ~static_cast<UINTN>(0) - Overhead) {
    return nullptr;
  }
  VOID* Raw = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size + Overhead, &Raw)) || Raw == nullptr) {
    return nullptr;
  }
  const UINTN RawAddress = reinterpret_cast<UINTN>(Raw);
  const UINTN UserAddress = (RawAddress + kHeaderSize + Alignment - 1) & ~(Alignment - 1);
  VOID* User = reinterpret_cast<VOID*>(UserAddress);
  reinterpret_cast<VOID**>(User)[-1] = Raw;
  __builtin_memset(User, 0, Size);
  return User;
}

VOID CxxPoolFree(VOID* Block) {
  if (Block == nullptr || gBS == nullptr) {
    return;
  }
  gBS->FreePool(reinterpret_cast<VOID**>(Block)[-1]);
}
