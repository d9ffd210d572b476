// Pool and page memory of the boot services: see memory_services.h.
#include "emu/core/memory_services.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef MAP_FIXED_NOREPLACE
// Fallback for C libraries whose headers lack the flag; a definition from sys/mman.h takes
// precedence.
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace emu {

namespace {

constexpr UINT64 kMemoryWriteBack = 0x0000000000000008ULL;  // EFI_MEMORY_WB
// Where the memory map places the pool of each memory type, and the size
// of the conventional memory reported after it.
constexpr EFI_PHYSICAL_ADDRESS kPoolMapBase = 0x00100000;
// With 4 KiB pages this is 65536 pages, a fixed figure that does not shrink as pool blocks or
// pages are handed out.
constexpr UINT64 kConventionalPages = (256u << 20) / EFI_PAGE_SIZE;

}  // namespace

MemoryServices::~MemoryServices() { FreeAll(); }

// Tells which types an allocation may carry. The high range is tested first because the next check
// would refuse it: 0x70000000 passes here, while 0x6FFFFFFF falls through and is refused.
bool MemoryServices::IsValidMemoryType(UINT32 type) {
  if (type >= 0x70000000u) return true;  // OEM and operating system ranges
  if (type >= EfiMaxMemoryType) return false;
  return type != EfiConventionalMemory && type != EfiPersistentMemory && type != EfiUnacceptedMemoryType;
}

VOID* MemoryServices::NewPoolBlock(EFI_MEMORY_TYPE type, UINTN size, bool internal) {
  // A block of size 0 still needs an address of its own to be found and freed by, so one byte is
  // requested for it.
  VOID* block = malloc(size ? size : 1);
  if (!block) return nullptr;
  memset(block, kPoolFill, size);
  Pool_.Insert(block, PoolBlock{size, type, internal});
  // Internal blocks stay out of the live counters but are in the table, so they still show in the
  // memory map and FreeAll releases them.
  if (!internal) {
    ++LiveCount_;
    LiveBytes_ += size;
  }
  // Pool sizes feed the memory map, so a key handed out earlier must stop matching.
  ++MapKey_;
  return block;
}

EFI_STATUS MemoryServices::AllocatePool(EFI_MEMORY_TYPE poolType, UINTN size, VOID** buffer) {
  if (!buffer || !IsValidMemoryType(poolType)) return EFI_INVALID_PARAMETER;
  if (size > kMaxPoolBlock) return EFI_OUT_OF_RESOURCES;
  VOID* block = NewPoolBlock(poolType, size, false);
  if (!block) return EFI_OUT_OF_RESOURCES;
  *buffer = block;
  return EFI_SUCCESS;
}

VOID* MemoryServices::AllocateInternalPool(UINTN size) {
  return NewPoolBlock(EfiBootServicesData, size, true);
}

// Looks the address up before touching the heap: an interior pointer, a foreign one or one already
// freed has no entry and never reaches free().
EFI_STATUS MemoryServices::FreePool(VOID* buffer) {
  const PoolBlock* block = Pool_.Find(buffer);
  if (!buffer || block == nullptr) return EFI_INVALID_PARAMETER;
  // The record is read before Erase, which may move another entry into the slot that block points
  // to.
  if (!block->Internal) {
    --LiveCount_;
    LiveBytes_ -= block->Size;
  }
  Pool_.Erase(buffer);
  free(buffer);
  ++MapKey_;
  return EFI_SUCCESS;
}

EFI_STATUS MemoryServices::MapPages(EFI_ALLOCATE_TYPE type, UINTN pages, EFI_PHYSICAL_ADDRESS* memory) {
  // AllocatePages has capped the page count by now, so the product is at most 1 GiB and cannot
  // overflow.
  size_t bytes = pages * EFI_PAGE_SIZE;
  int prot = PROT_READ | PROT_WRITE;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  void* at = MAP_FAILED;
  if (type == AllocateAddress) {
    at = mmap(reinterpret_cast<void*>(*memory), bytes, prot, flags | MAP_FIXED_NOREPLACE, -1, 0);
    // Kernels that do not know MAP_FIXED_NOREPLACE treat the address as a hint and may map
    // elsewhere; such a mapping is undone and counts as a failure.
    if (at != MAP_FAILED && reinterpret_cast<EFI_PHYSICAL_ADDRESS>(at) != *memory) {
      munmap(at, bytes);
      at = MAP_FAILED;
    }
    if (at == MAP_FAILED) return EFI_NOT_FOUND;
  } else {
    at = mmap(nullptr, bytes, prot, flags, -1, 0);
    if (at == MAP_FAILED) return EFI_OUT_OF_RESOURCES;
    // The limit applies to the last byte, not the start: two pages at 0xFFFFE000 end at 0xFFFFFFFF
    // and just fit a limit of that value. A first mapping that lies too high is retried with
    // MAP_32BIT, which asks for low addresses.
    if (type == AllocateMaxAddress && reinterpret_cast<EFI_PHYSICAL_ADDRESS>(at) + bytes - 1 > *memory) {
      munmap(at, bytes);
      at = mmap(nullptr, bytes, prot, flags | MAP_32BIT, -1, 0);
      if (at == MAP_FAILED) return EFI_NOT_FOUND;
      if (reinterpret_cast<EFI_PHYSICAL_ADDRESS>(at) + bytes - 1 > *memory) {
        munmap(at, bytes);
        return EFI_NOT_FOUND;
      }
    }
  }
  *memory = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(at);
  return EFI_SUCCESS;
}

EFI_STATUS MemoryServices::AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                         EFI_PHYSICAL_ADDRESS* memory) {
  if (type >= MaxAllocateType || !IsValidMemoryType(memoryType) || !memory || pages == 0)
    return EFI_INVALID_PARAMETER;
  if (pages > kMaxPages) return EFI_OUT_OF_RESOURCES;
  if (type == AllocateAddress && (*memory & (EFI_PAGE_SIZE - 1)) != 0) return EFI_NOT_FOUND;
  // MapPages works on a copy, so the caller's value is left alone when the allocation fails.
  EFI_PHYSICAL_ADDRESS at = *memory;
  EFI_STATUS status = MapPages(type, pages, &at);
  if (EFI_ERROR(status)) return status;
  Pages_[at] = PageBlock{pages, memoryType};
  ++MapKey_;
  *memory = at;
  return EFI_SUCCESS;
}

// Frees any page-aligned part of one allocation and keeps the rest as up to two smaller entries. A
// range that spans two entries is refused, even when they are adjacent.
EFI_STATUS MemoryServices::FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  if ((memory & (EFI_PAGE_SIZE - 1)) != 0 || pages == 0) return EFI_INVALID_PARAMETER;
  if (pages > kMaxPages) return EFI_NOT_FOUND;
  // upper_bound gives the first entry starting after the address, so the one before it is the only
  // entry that can contain it.
  auto it = Pages_.upper_bound(memory);
  if (it == Pages_.begin()) return EFI_NOT_FOUND;
  --it;
  EFI_PHYSICAL_ADDRESS start = it->first;
  PageBlock block = it->second;
  EFI_PHYSICAL_ADDRESS end = start + block.Pages * EFI_PAGE_SIZE;
  EFI_PHYSICAL_ADDRESS freeEnd = memory + pages * EFI_PAGE_SIZE;
  if (memory < start || freeEnd > end) return EFI_NOT_FOUND;
  // The erase comes first because the remaining head reuses the same key. Freeing 2 pages at
  // 0x11000 from 4 at 0x10000 leaves one page at 0x10000 and one at 0x13000.
  Pages_.erase(it);
  if (memory > start) Pages_[start] = PageBlock{(memory - start) / EFI_PAGE_SIZE, block.Type};
  if (freeEnd < end) Pages_[freeEnd] = PageBlock{(end - freeEnd) / EFI_PAGE_SIZE, block.Type};
  munmap(reinterpret_cast<void*>(memory), pages * EFI_PAGE_SIZE);
  ++MapKey_;
  return EFI_SUCCESS;
}

// The map: pool of each memory type as one range low in memory, then the
// conventional memory, then every page allocation at its host address.
size_t MemoryServices::BuildMap(EFI_MEMORY_DESCRIPTOR* out, size_t capacity) const {
  std::map<UINT32, UINT64> poolBytes;
  Pool_.ForEach([&](const VOID*, const PoolBlock& block) { poolBytes[block.Type] += block.Size; });
  size_t count = 0;
  // Counts each descriptor even when it is not written, so the same walk both measures the map and
  // fills it.
  auto emit = [&](UINT32 type, EFI_PHYSICAL_ADDRESS start, UINT64 pages) {
    if (out && count < capacity) {
      EFI_MEMORY_DESCRIPTOR* d =
          reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(reinterpret_cast<uint8_t*>(out) + count * kDescriptorSize);
      memset(d, 0, kDescriptorSize);
      d->Type = type;
      d->PhysicalStart = start;
      d->VirtualStart = 0;
      d->NumberOfPages = pages;
      d->Attribute = kMemoryWriteBack;
    }
    ++count;
  };
  EFI_PHYSICAL_ADDRESS next = kPoolMapBase;
  for (const auto& entry : poolBytes) {
    // Sizes are summed per type before rounding up: 5000 bytes take 2 pages, and the next range
    // starts 0x2000 higher. A type with only empty blocks still gets one page.
    UINT64 pages = EFI_SIZE_TO_PAGES(entry.second);
    if (pages == 0) pages = 1;
    emit(entry.first, next, pages);
    next += pages * EFI_PAGE_SIZE;
  }
  emit(EfiConventionalMemory, next, kConventionalPages);
  for (const auto& entry : Pages_) emit(entry.second.Type, entry.first, entry.second.Pages);
  return count;
}

EFI_STATUS MemoryServices::GetMemoryMap(UINTN* memoryMapSize, EFI_MEMORY_DESCRIPTOR* memoryMap, UINTN* mapKey,
                                        UINTN* descriptorSize, UINT32* descriptorVersion) {
  if (!memoryMapSize) return EFI_INVALID_PARAMETER;
  UINTN needed = BuildMap(nullptr, 0) * kDescriptorSize;
  // This check comes before the one for a null map, so that a caller can ask for the size with no
  // buffer at all. The map key is not written on this path.
  if (*memoryMapSize < needed) {
    *memoryMapSize = needed;
    if (descriptorSize) *descriptorSize = kDescriptorSize;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!memoryMap) return EFI_INVALID_PARAMETER;
  BuildMap(memoryMap, needed / kDescriptorSize);
  *memoryMapSize = needed;
  if (mapKey) *mapKey = MapKey_;
  if (descriptorSize) *descriptorSize = kDescriptorSize;
  if (descriptorVersion) *descriptorVersion = 1;
  return EFI_SUCCESS;
}

void MemoryServices::FreeAll() {
  // The blocks are released while the table still lists them, and both tables are then emptied, so
  // a later call, such as the destructor's, finds nothing to free twice.
  Pool_.ForEach([](VOID* address, const PoolBlock&) { free(address); });
  Pool_.Clear();
  for (auto& entry : Pages_) munmap(reinterpret_cast<void*>(entry.first), entry.second.Pages * EFI_PAGE_SIZE);
  Pages_.clear();
  LiveCount_ = 0;
  LiveBytes_ = 0;
}

}  // namespace emu
