// Pool and page memory of the boot services. Pool blocks come from the host
// heap (so the sanitizers watch them) and are filled with a pattern, never
// zeroed; pages are anonymous host mappings whose host address is the
// physical address. Live blocks are counted for the leak report.
#pragma once

#include <cstddef>
#include <map>

#include "emu/core/pool_block_table.h"
#include "uefi/uefi_base.h"

namespace emu {

class MemoryServices {
 public:
  // Byte written over fresh pool blocks: callers must zero what they need.
  static constexpr uint8_t kPoolFill = 0xAF;
  static constexpr UINTN kMaxPoolBlock = 256u << 20;
  static constexpr UINTN kMaxPages = (1u << 30) / EFI_PAGE_SIZE;
  // Reported size of one memory map descriptor (larger than the record,
  // as on real machines, so callers must step by DescriptorSize).
  static constexpr UINTN kDescriptorSize = sizeof(EFI_MEMORY_DESCRIPTOR) + 8;

  MemoryServices() = default;
  ~MemoryServices();
  MemoryServices(const MemoryServices&) = delete;
  MemoryServices& operator=(const MemoryServices&) = delete;

  /// @retval EFI_SUCCESS            *Buffer holds an 8-byte aligned block.
  /// @retval EFI_INVALID_PARAMETER  Buffer is NULL or PoolType is not a pool type.
  /// @retval EFI_OUT_OF_RESOURCES   Size is beyond what the pool gives.
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE poolType, UINTN size, VOID** buffer);
  /// @retval EFI_INVALID_PARAMETER  Buffer is not a live pool block.
  EFI_STATUS FreePool(VOID* buffer);
  // A pool block the platform itself owns (not in the leak report).
  VOID* AllocateInternalPool(UINTN size);

  /// @retval EFI_SUCCESS            *Memory is the page-aligned start of the pages.
  /// @retval EFI_INVALID_PARAMETER  Bad Type, MemoryType, Pages 0 or Memory NULL.
  /// @retval EFI_OUT_OF_RESOURCES   Too many pages.
  /// @retval EFI_NOT_FOUND          No pages fit the address constraint.
  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                           EFI_PHYSICAL_ADDRESS* memory);
  /// @retval EFI_NOT_FOUND          The range was not allocated with AllocatePages.
  /// @retval EFI_INVALID_PARAMETER  Memory is not page aligned or Pages is 0.
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);

  /// @retval EFI_BUFFER_TOO_SMALL   *MemoryMapSize is set to the size needed.
  /// @retval EFI_INVALID_PARAMETER  MemoryMapSize is NULL, or MemoryMap is NULL with a size that suffices.
  EFI_STATUS GetMemoryMap(UINTN* memoryMapSize, EFI_MEMORY_DESCRIPTOR* memoryMap, UINTN* mapKey,
                          UINTN* descriptorSize, UINT32* descriptorVersion);
  UINTN MapKey() const { return MapKey_; }

  bool IsPoolBlock(const VOID* buffer) const { return Pool_.Find(buffer) != nullptr; }
  size_t LivePoolAllocations() const { return LiveCount_; }
  size_t LivePoolBytes() const { return LiveBytes_; }
  // Frees every pool block and page; returns nothing of it any more.
  void FreeAll();

  static bool IsValidMemoryType(UINT32 type);

 private:
  struct PageBlock {
    UINTN Pages;
    EFI_MEMORY_TYPE Type;
  };
  EFI_STATUS MapPages(EFI_ALLOCATE_TYPE type, UINTN pages, EFI_PHYSICAL_ADDRESS* memory);
  VOID* NewPoolBlock(EFI_MEMORY_TYPE type, UINTN size, bool internal);
  size_t BuildMap(EFI_MEMORY_DESCRIPTOR* out, size_t capacity) const;

  PoolBlockTable Pool_;
  std::map<EFI_PHYSICAL_ADDRESS, PageBlock> Pages_;
  size_t LiveCount_ = 0;
  size_t LiveBytes_ = 0;
  UINTN MapKey_ = 1;
};

}  // namespace emu
