// Tests of the table of live pool blocks against a map kept beside it.
#include "emu/core/pool_block_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace emu {
namespace {

VOID* Address(uintptr_t n) { return reinterpret_cast<VOID*>(0x100000 + n * 16); }

void ExpectSame(const PoolBlockTable& table, const std::map<VOID*, UINTN>& model, uintptr_t span) {
  ASSERT_EQ(table.Count(), model.size());
  for (uintptr_t n = 0; n < span; n++) {
    const PoolBlock* b = table.Find(Address(n));
    auto it = model.find(Address(n));
    ASSERT_EQ(b != nullptr, it != model.end()) << n;
    if (b != nullptr) EXPECT_EQ(b->Size, it->second) << n;
  }
  size_t visited = 0;
  table.ForEach([&](VOID* a, const PoolBlock& b) {
    visited++;
    auto it = model.find(a);
    ASSERT_NE(it, model.end());
    EXPECT_EQ(b.Size, it->second);
  });
  EXPECT_EQ(visited, model.size());
}

TEST(PoolBlockTableTest, InsertsFindsAndErasesAsAMap) {
  // Random inserts and erases over a small address span, so that probe
  // chains collide, wrap around the end of the table and the table grows.
  std::mt19937 random(7);
  PoolBlockTable table;
  std::map<VOID*, UINTN> model;
  const uintptr_t span = 3000;
  for (int step = 0; step < 20000; step++) {
    uintptr_t n = random() % span;
    if (model.count(Address(n))) {
      EXPECT_TRUE(table.Erase(Address(n)));
      model.erase(Address(n));
    } else {
      UINTN size = random() % 5000;
      table.Insert(Address(n), PoolBlock{size, EfiBootServicesData, false});
      model[Address(n)] = size;
    }
    if (step % 4000 == 0) ExpectSame(table, model, span);
  }
  ExpectSame(table, model, span);
  EXPECT_FALSE(table.Erase(Address(span + 1)));
  EXPECT_FALSE(table.Erase(nullptr));
  EXPECT_EQ(table.Find(nullptr), nullptr);
  for (auto& [a, size] : std::map<VOID*, UINTN>(model)) {
    EXPECT_TRUE(table.Erase(a));
    model.erase(a);
  }
  ExpectSame(table, model, span);
  table.Insert(Address(1), PoolBlock{9, EfiLoaderData, true});
  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Find(Address(1)), nullptr);
}

TEST(PoolBlockTableTest, EmptyTableFindsNothing) {
  PoolBlockTable table;
  EXPECT_EQ(table.Find(Address(0)), nullptr);
  EXPECT_FALSE(table.Erase(Address(0)));
  EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
}  // namespace emu
