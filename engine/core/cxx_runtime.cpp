// The driver's C++ runtime: every form of operator new and delete over the
// boot services pool, __cxa_pure_virtual, and __cxa_atexit with the image's
// own __dso_handle, so the image leaves no C++ runtime symbol undefined.
//
// `new` returns null when the pool is exhausted (the driver is compiled with
// -fcheck-new, so the null checks after it stay).
#include "engine/core/cxx_runtime.h"

#include "engine/core/cxx_pool.h"

// The two library types the allocation functions' signatures name; declared
// here because the driver has no C++ library headers.
namespace std {
struct nothrow_t {
  explicit nothrow_t() = default;
};
enum class align_val_t : size_t {};
}  // namespace std

// The allocation functions keep the default visibility the compiler gives
// them; the image's version script keeps them (and all but the entry point)
// from leaving it. The rest is hidden outright.
#define VELK_CXX_RUNTIME __attribute__((visibility("hidden")))

void* operator new(size_t Size) { return CxxPoolAllocate(Size, kCxxPoolMinAlignment); }
void* operator new[](size_t Size) { return CxxPoolAllocate(Size, kCxxPoolMinAlignment); }
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
  return CxxPoolAllocate(Size, kCxxPoolMinAlignment);
}
void* operator new[](size_t Size, const std::nothrow_t&) noexcept {
  return CxxPoolAllocate(Size, kCxxPoolMinAlignment);
}
void* operator new(size_t Size, std::align_val_t Align) {
  return CxxPoolAllocate(Size, static_cast<UINTN>(Align));
}
void* operator new[](size_t Size, std::align_val_t Align) {
  return CxxPoolAllocate(Size, static_cast<UINTN>(Align));
}
void* operator new(size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return CxxPoolAllocate(Size, static_cast<UINTN>(Align));
}
void* operator new[](size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return CxxPoolAllocate(Size, static_cast<UINTN>(Align));
}

void operator delete(void* Block) noexcept { CxxPoolFree(Block); }
void operator delete[](void* Block) noexcept { CxxPoolFree(Block); }
void operator delete(void* Block, size_t) noexcept { CxxPoolFree(Block); }
void operator delete[](void* Block, size_t) noexcept { CxxPoolFree(Block); }
void operator delete(void* Block, const std::nothrow_t&) noexcept { CxxPoolFree(Block); }
void operator delete[](void* Block, const std::nothrow_t&) noexcept { CxxPoolFree(Block); }
void operator delete(void* Block, std::align_val_t) noexcept { CxxPoolFree(Block); }
void operator delete[](void* Block, std::align_val_t) noexcept { CxxPoolFree(Block); }
void operator delete(void* Block, size_t, std::align_val_t) noexcept { CxxPoolFree(Block); }
void operator delete[](void* Block, size_t, std::align_val_t) noexcept { CxxPoolFree(Block); }
void operator delete(void* Block, std::align_val_t, const std::nothrow_t&) noexcept {
  CxxPoolFree(Block);
}
void operator delete[](void* Block, std::align_val_t, const std::nothrow_t&) noexcept {
  CxxPoolFree(Block);
}

namespace {

CHAR16 kPureVirtualMessage[] = u"Velk setup driver: pure virtual function called\r\n";
CHAR16 kDeletedVirtualMessage[] = u"Velk setup driver: deleted virtual function called\r\n";

// Static destructors registered through __cxa_atexit; a firmware image has
// few static objects with destructors, so a fixed table does.
struct ExitHandler {
  void (*Function)(void*);
  void* Argument;
};
constexpr UINTN kMaxExitHandlers = 64;
ExitHandler gExitHandlers[kMaxExitHandlers];
UINTN gExitHandlerCount = 0;

// A broken object is a fault in the driver: say so, then stop on an invalid
// opcode, which the firmware's exception handler reports.
[[noreturn]] void Fatal(CHAR16* Message) {
  if (gST != nullptr) {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out = gST->StdErr != nullptr ? gST->StdErr : gST->ConOut;
    if (Out != nullptr) {
      Out->OutputString(Out, Message);
    }
  }
  __builtin_trap();
}

}  // namespace

extern "C" {

VELK_CXX_RUNTIME void* __dso_handle = &__dso_handle;

VELK_CXX_RUNTIME void __cxa_pure_virtual() { Fatal(kPureVirtualMessage); }
VELK_CXX_RUNTIME void __cxa_deleted_virtual() { Fatal(kDeletedVirtualMessage); }

VELK_CXX_RUNTIME int __cxa_atexit(void (*Function)(void*), void* Argument, void* DsoHandle) {
  if (Function == nullptr || gExitHandlerCount == kMaxExitHandlers) {
    return -1;
  }
  gExitHandlers[gExitHandlerCount] = ExitHandler{Function, Argument};
  gExitHandlerCount++;
  return 0;
}

}  // extern "C"

VOID CxxRunStaticDestructors() {
  while (gExitHandlerCount > 0) {
    gExitHandlerCount--;
    const ExitHandler Handler = gExitHandlers[gExitHandlerCount];
    Handler.Function(Handler.Argument);
  }
}
