// Tests of pool and page memory, the memory map, the memory utilities,
// CRC-32 and the pool leak accounting.
#include <gtest/gtest.h>

#include <vector>

#include "emu/core/core_test_support.h"
#include "emu/core/crc32.h"
#include "emu/core/memory_services.h"

namespace emu {
namespace {

using testing_support::CoreTest;

class MemoryTest : public CoreTest {};

TEST_F(MemoryTest, PoolBlocksAreAlignedAndNotZeroed) {
  // Counts are compared with this starting value, so the test does not depend on what was live
  // before it.
  size_t before = Platform.LivePoolAllocations();
  std::vector<VOID*> blocks;
  // The sizes include ones that are not multiples of 8, so the alignment cannot come from the
  // sizes alone.
  for (UINTN size : {1u, 3u, 8u, 13u, 100u, 4096u}) {
    VOID* p = nullptr;
    ASSERT_EQ(Bs()->AllocatePool(EfiBootServicesData, size, &p), EFI_SUCCESS);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
    // The last byte is checked, which shows that the fill reaches the end of the block.
    EXPECT_EQ(static_cast<uint8_t*>(p)[size - 1], MemoryServices::kPoolFill) << size;
    blocks.push_back(p);
  }
  EXPECT_EQ(Platform.LivePoolAllocations(), before + blocks.size());
  for (VOID* p : blocks) EXPECT_EQ(Bs()->FreePool(p), EFI_SUCCESS);
  EXPECT_EQ(Platform.LivePoolAllocations(), before);
}

// Only the exact start address of a live block may be freed, and only once.
TEST_F(MemoryTest, FreePoolRefusesWhatItDidNotGive) {
  int onStack = 0;
  EXPECT_EQ(Bs()->FreePool(&onStack), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->FreePool(nullptr), EFI_INVALID_PARAMETER);
  VOID* p = nullptr;
  ASSERT_EQ(Bs()->AllocatePool(EfiLoaderData, 16, &p), EFI_SUCCESS);
  // This address lies inside a live block but is not its start, so the lookup by address must
  // miss. The block has to survive the attempt, as the next line frees it.
  EXPECT_EQ(Bs()->FreePool(static_cast<uint8_t*>(p) + 8), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->FreePool(p), EFI_SUCCESS);
  EXPECT_EQ(Bs()->FreePool(p), EFI_INVALID_PARAMETER);  // twice
}

// Runs type, size and buffer through one table, each refused row breaking a single rule.
// 0x6FFFFFFF is the last value below the ranges that are accepted without a look at the enum.
TEST_F(MemoryTest, AllocatePoolChecksItsArguments) {
  struct Case {
    UINT32 type;
    UINTN size;
    bool buffer;
    EFI_STATUS expected;
  } cases[] = {
      {EfiBootServicesData, 16, false, EFI_INVALID_PARAMETER},
      {EfiConventionalMemory, 16, true, EFI_INVALID_PARAMETER},
      {EfiPersistentMemory, 16, true, EFI_INVALID_PARAMETER},
      {EfiMaxMemoryType, 16, true, EFI_INVALID_PARAMETER},
      {0x6FFFFFFF, 16, true, EFI_INVALID_PARAMETER},
      {0x80000001, 16, true, EFI_SUCCESS},  // operating system range
      {EfiRuntimeServicesData, 16, true, EFI_SUCCESS},
      {EfiBootServicesData, MemoryServices::kMaxPoolBlock + 1, true, EFI_OUT_OF_RESOURCES},
  };
  for (const Case& c : cases) {
    VOID* p = nullptr;
    // The cast lets the table pass values that the enum does not name.
    EFI_STATUS status = Bs()->AllocatePool((EFI_MEMORY_TYPE)c.type, c.size, c.buffer ? &p : nullptr);
    EXPECT_EQ(status, c.expected) << std::hex << c.type;
    // Accepted rows are freed again, so that the test leaves no live blocks behind.
    if (status == EFI_SUCCESS) {
      EXPECT_EQ(Bs()->FreePool(p), EFI_SUCCESS);
    }
  }
}

TEST_F(MemoryTest, PagesAreAlignedWritableAndFreedInParts) {
  EFI_PHYSICAL_ADDRESS at = 0;
  ASSERT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiBootServicesData, 4, &at), EFI_SUCCESS);
  EXPECT_EQ(at % EFI_PAGE_SIZE, 0u);
  // Writing all four pages would fault if any of them were not mapped writable.
  memset(reinterpret_cast<void*>(at), 0x5A, 4 * EFI_PAGE_SIZE);
  EXPECT_EQ(Bs()->FreePages(at + 1, 1), EFI_INVALID_PARAMETER);
  // Page 3 is the last of the four, so a range of two pages from there ends one page too far and
  // nothing is freed.
  EXPECT_EQ(Bs()->FreePages(at + 3 * EFI_PAGE_SIZE, 2), EFI_NOT_FOUND);  // runs past the end
  // Frees pages 1 and 2, which splits the allocation into two entries of one page each, for page 0
  // and page 3.
  EXPECT_EQ(Bs()->FreePages(at + EFI_PAGE_SIZE, 2), EFI_SUCCESS);        // the middle
  // The nearest entry at or below this address is now page 0, which ends exactly here, so the
  // range is outside it.
  EXPECT_EQ(Bs()->FreePages(at + EFI_PAGE_SIZE, 1), EFI_NOT_FOUND);      // already gone
  // Each remaining piece can be freed on its own, which shows that the split kept both with the
  // right start and length.
  EXPECT_EQ(Bs()->FreePages(at, 1), EFI_SUCCESS);
  EXPECT_EQ(Bs()->FreePages(at + 3 * EFI_PAGE_SIZE, 1), EFI_SUCCESS);
}

TEST_F(MemoryTest, AllocatePagesAtAnAddressAndBelowAMaximum) {
  EFI_PHYSICAL_ADDRESS probe = 0;
  ASSERT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &probe), EFI_SUCCESS);
  // The address argument is both input and output, so a copy is passed and probe keeps the address
  // for later.
  EFI_PHYSICAL_ADDRESS taken = probe;
  // The page is still mapped, and a request for a fixed address must fail rather than replace what
  // is there.
  EXPECT_EQ(Bs()->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &taken), EFI_NOT_FOUND);
  ASSERT_EQ(Bs()->FreePages(probe, 1), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS again = probe;
  // Once freed, the same address can be requested again; this relies on nothing else mapping it in
  // between.
  ASSERT_EQ(Bs()->AllocatePages(AllocateAddress, EfiBootServicesData, 1, &again), EFI_SUCCESS);
  EXPECT_EQ(again, probe);
  EXPECT_EQ(Bs()->FreePages(again, 1), EFI_SUCCESS);
  // Goes in as the highest address the pages may touch and comes back as their start.
  EFI_PHYSICAL_ADDRESS low = 0xFFFFFFFF;
  ASSERT_EQ(Bs()->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 2, &low), EFI_SUCCESS);
  EXPECT_LE(low + 2 * EFI_PAGE_SIZE - 1, 0xFFFFFFFFu);
  EXPECT_EQ(Bs()->FreePages(low, 2), EFI_SUCCESS);
  // None of these three requests may allocate: no pages, a type out of range, and a memory type
  // that allocations cannot carry.
  EFI_PHYSICAL_ADDRESS none = 0;
  EXPECT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiBootServicesData, 0, &none), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->AllocatePages(MaxAllocateType, EfiBootServicesData, 1, &none), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiConventionalMemory, 1, &none), EFI_INVALID_PARAMETER);
}

TEST_F(MemoryTest, MemoryMapReportsSizeAndAllocations) {
  UINTN size = 0, key = 0, descriptorSize = 0;
  UINT32 version = 0;
  // The sizing call: a size of 0 cannot hold the map, so the needed size and the descriptor size
  // come back.
  ASSERT_EQ(Bs()->GetMemoryMap(&size, nullptr, &key, &descriptorSize, &version), EFI_BUFFER_TOO_SMALL);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(descriptorSize, MemoryServices::kDescriptorSize);
  EXPECT_EQ(Bs()->GetMemoryMap(nullptr, nullptr, &key, &descriptorSize, &version), EFI_INVALID_PARAMETER);
  // With a size that suffices, the missing buffer itself becomes the error.
  UINTN big = size + 10 * descriptorSize;
  EXPECT_EQ(Bs()->GetMemoryMap(&big, nullptr, &key, &descriptorSize, &version), EFI_INVALID_PARAMETER);

  EFI_PHYSICAL_ADDRESS pages = 0;
  ASSERT_EQ(Bs()->AllocatePages(AllocateAnyPages, EfiLoaderCode, 3, &pages), EFI_SUCCESS);
  // The page allocation above adds a descriptor to the map measured before, and the pool
  // allocation below may add another; four spare ones leave room for both.
  std::vector<uint8_t> map(size + 4 * descriptorSize);
  UINTN mapSize = map.size();
  ASSERT_EQ(Bs()->GetMemoryMap(&mapSize, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map.data()), &key,
                               &descriptorSize, &version),
            EFI_SUCCESS);
  EXPECT_EQ(version, 1u);
  EXPECT_EQ(mapSize % descriptorSize, 0u);
  bool found = false, conventional = false;
  // Steps by the reported descriptor size, which is larger than the struct; stepping by sizeof
  // would misread every descriptor after the first.
  for (UINTN off = 0; off < mapSize; off += descriptorSize) {
    auto* d = reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map.data() + off);
    if (d->PhysicalStart == pages && d->NumberOfPages == 3 && d->Type == EfiLoaderCode) found = true;
    if (d->Type == EfiConventionalMemory) conventional = true;
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(conventional);
  UINTN keyBefore = key;
  VOID* p = nullptr;
  ASSERT_EQ(Bs()->AllocatePool(EfiBootServicesData, 8, &p), EFI_SUCCESS);
  // The previous call lowered this to the bytes it used, so the full buffer size is set again.
  mapSize = map.size();
  ASSERT_EQ(Bs()->GetMemoryMap(&mapSize, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map.data()), &key,
                               &descriptorSize, &version),
            EFI_SUCCESS);
  // A pool allocation between two maps must change the key, even if it adds no descriptor.
  EXPECT_NE(key, keyBefore);
  Bs()->FreePool(p);
  Bs()->FreePages(pages, 3);
}

TEST_F(MemoryTest, CopyMemHandlesOverlapAndSetMemFills) {
  uint8_t buf[16];
  for (int i = 0; i < 16; ++i) buf[i] = (uint8_t)i;
  // Bytes 2 to 9 receive the old 0 to 7, and 10 and 11 stay. A plain ascending copy would
  // overwrite its own source and repeat 0, 1.
  Bs()->CopyMem(buf + 2, buf, 8);  // forward overlap
  const uint8_t forward[] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 10, 11};
  EXPECT_EQ(memcmp(buf, forward, sizeof forward), 0);
  for (int i = 0; i < 16; ++i) buf[i] = (uint8_t)i;
  // Bytes 0 to 7 receive the old 4 to 11, while 8 and 9 keep their values.
  Bs()->CopyMem(buf, buf + 4, 8);  // backward overlap
  const uint8_t backward[] = {4, 5, 6, 7, 8, 9, 10, 11, 8, 9};
  EXPECT_EQ(memcmp(buf, backward, sizeof backward), 0);
  // Sets bytes 1 to 3 only; the neighbours 4 and 8 left by the copy above show that neither edge
  // is overrun.
  Bs()->SetMem(buf + 1, 3, 0xEE);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(buf[1], 0xEE);
  EXPECT_EQ(buf[3], 0xEE);
  EXPECT_EQ(buf[4], 8);
  // A copy of zero bytes must accept null pointers.
  Bs()->CopyMem(nullptr, nullptr, 0);
}

TEST_F(MemoryTest, Crc32MatchesKnownVectors) {
  const char check[] = "123456789";
  UINT32 crc = 0;
  ASSERT_EQ(Bs()->CalculateCrc32(const_cast<char*>(check), 9, &crc), EFI_SUCCESS);
  // The standard CRC-32 check value for the nine digits, without the terminating zero.
  EXPECT_EQ(crc, 0xCBF43926u);
  const char fox[] = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(Crc32(fox, sizeof fox - 1), 0x414FA339u);
  EXPECT_EQ(Bs()->CalculateCrc32(nullptr, 9, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->CalculateCrc32(const_cast<char*>(check), 0, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->CalculateCrc32(const_cast<char*>(check), 9, nullptr), EFI_INVALID_PARAMETER);
}

TEST(PoolLeakTest, TeardownReportsBlocksNeverFreed) {
  Clock clock(ClockMode::Virtual);
  Recorder rec;
  {
    // The inner scope destroys the core before the recorder, so the leak report written at
    // teardown can still be read below.
    Core core(clock, rec);
    EFI_BOOT_SERVICES* bs = core.BootServices();
    size_t base = core.LivePoolAllocations();
    size_t baseBytes = core.LivePoolBytes();
    VOID* a = nullptr;
    VOID* b = nullptr;
    VOID* c = nullptr;
    ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 40, &a), EFI_SUCCESS);
    ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 24, &b), EFI_SUCCESS);
    ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 100, &c), EFI_SUCCESS);
    // 40 + 24 + 100 = 164 bytes are live; freeing the 24 leaves the two blocks and 140 bytes that
    // the report must show.
    EXPECT_EQ(core.LivePoolBytes(), baseBytes + 164);
    ASSERT_EQ(bs->FreePool(b), EFI_SUCCESS);
    EXPECT_EQ(core.LivePoolAllocations(), base + 2);
    ASSERT_EQ(base, 0u);  // the platform's own blocks are not counted
  }
  auto lines = rec.LinesOf("pool_leaks");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"count\":2"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"bytes\":140"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace emu
