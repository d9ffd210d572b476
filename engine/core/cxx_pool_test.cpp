// Tests of the pool blocks under the driver's operator new: zero-filled,
// aligned, returned to the pool they came from, and null (without a pool
// call) for sizes and alignments that cannot be served.
#include "engine/core/cxx_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/core/driver_globals.h"

namespace {

// A pool that hands out blocks full of garbage at a chosen misalignment and
// remembers every block and its type.
struct FakePool {
  std::map<void*, void*> Live;  // returned block -> malloc block
  UINTN Offset = 8;             // distance of the returned block from a 16-byte boundary
  UINTN LastSize = 0;
  EFI_MEMORY_TYPE LastType = EfiMaxMemoryType;
  int Allocations = 0;
  int Frees = 0;
  bool Exhausted = false;
};
FakePool* gPool = nullptr;

EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  gPool->Allocations++;
  gPool->LastSize = size;
  gPool->LastType = type;
  if (gPool->Exhausted) return EFI_OUT_OF_RESOURCES;
  void* raw = std::aligned_alloc(16, ((size + gPool->Offset) / 16 + 1) * 16);
  std::memset(raw, 0xAB, size + gPool->Offset);
  void* block = static_cast<UINT8*>(raw) + gPool->Offset;
  gPool->Live[block] = raw;
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePool(VOID* buffer) {
  gPool->Frees++;
  auto it = gPool->Live.find(buffer);
  if (it == gPool->Live.end()) return EFI_INVALID_PARAMETER;
  std::free(it->second);
  gPool->Live.erase(it);
  return EFI_SUCCESS;
}

class CxxPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPool = &Pool;
    Bs.AllocatePool = FakeAllocatePool;
    Bs.FreePool = FakeFreePool;
    SavedBs = gBS;
    gBS = &Bs;
  }
  void TearDown() override {
    EXPECT_TRUE(Pool.Live.empty()) << "blocks left in the pool";
    for (auto& [block, raw] : Pool.Live) std::free(raw);
    gBS = SavedBs;
    gPool = nullptr;
  }

  FakePool Pool;
  EFI_BOOT_SERVICES Bs{};
  EFI_BOOT_SERVICES* SavedBs = nullptr;
};

TEST_F(CxxPoolTest, BlocksAreZeroedAlignedAndReturnedToThePool) {
  struct Case {
    UINTN Size;
    UINTN Alignment;
    UINTN PoolOffset;
    UINTN Expected;  // alignment the block must have
  };
  const Case cases[] = {
      {1, 1, 8, 16},     {24, 8, 8, 16},   {100, 16, 8, 16},  {100, 16, 1, 16},
      {64, 32, 8, 32},   {4096, 64, 8, 64}, {3, 4096, 3, 4096}, {0, 16, 8, 16},
  };
  for (const Case& c : cases) {
    Pool.Offset = c.PoolOffset;
    UINT8* block = static_cast<UINT8*>(CxxPoolAllocate(c.Size, c.Alignment));
    ASSERT_NE(block, nullptr) << c.Size << "/" << c.Alignment;
    EXPECT_EQ(reinterpret_cast<UINTN>(block) % c.Expected, 0u) << c.Size << "/" << c.Alignment;
    EXPECT_EQ(Pool.LastType, EfiBootServicesData);
    for (UINTN i = 0; i < c.Size; ++i) ASSERT_EQ(block[i], 0) << "byte " << i << " of " << c.Size;
    std::memset(block, 0x5A, c.Size);  // the whole block is usable
    EXPECT_EQ(Pool.Live.size(), 1u);
    CxxPoolFree(block);
    EXPECT_TRUE(Pool.Live.empty()) << "the pool got back the block it gave";
  }
  EXPECT_EQ(Pool.Frees, Pool.Allocations);
}

TEST_F(CxxPoolTest, EmptyBlocksAreDistinct) {
  void* a = CxxPoolAllocate(0, 16);
  void* b = CxxPoolAllocate(0, 16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  CxxPoolFree(a);
  CxxPoolFree(b);
}

TEST_F(CxxPoolTest, UnservableRequestsGiveNullWithoutAPoolCall) {
  struct Case {
    UINTN Size;
    UINTN Alignment;
  };
  const Case cases[] = {
      {~UINTN{0}, 16}, {~UINTN{0} - 8, 16}, {~UINTN{0} - 100, 4096}, {16, 0}, {16, 24}, {16, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CxxPoolAllocate(c.Size, c.Alignment), nullptr) << c.Size << "/" << c.Alignment;
  }
  EXPECT_EQ(Pool.Allocations, 0);
}

TEST_F(CxxPoolTest, ExhaustedPoolGivesNull) {
  Pool.Exhausted = true;
  EXPECT_EQ(CxxPoolAllocate(32, 16), nullptr);
  EXPECT_EQ(Pool.Allocations, 1);
  EXPECT_GE(Pool.LastSize, 32u);
}

TEST_F(CxxPoolTest, NothingHappensWithoutBootServices) {
  gBS = nullptr;
  EXPECT_EQ(CxxPoolAllocate(32, 16), nullptr);
  CxxPoolFree(reinterpret_cast<void*>(0x1000));  // not touched without a pool to give it to
  EXPECT_EQ(Pool.Allocations, 0);
  EXPECT_EQ(Pool.Frees, 0);
}

TEST_F(CxxPoolTest, FreeingNullIsIgnored) {
  CxxPoolFree(nullptr);
  EXPECT_EQ(Pool.Frees, 0);
}

}  // namespace
