// Tests of the board's address decoding.
#include "emu/board/bus_map.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

// Exercises the range registry through its public calls: ranges go in with Register, then Read and
// Write are sent at addresses inside, outside and on the edges of them. Handlers capture or count
// what reaches them, so the tests can separate a dispatched access from a dropped one.
TEST(BusMap, DispatchesByRangeWithOffsetsAndMasksToWidth) {
  BusMap map;
  uint64_t lastOffset = ~0ULL, lastValue = 0;
  uint8_t lastWidth = 0;
  ASSERT_TRUE(map.Register(0x1000, 0x100, [](uint64_t off, uint8_t) { return 0xAABBCCDD00000000ULL | off; },
                           [&](uint64_t off, uint8_t w, uint64_t v) {
                             lastOffset = off;
                             lastWidth = w;
                             lastValue = v;
                           }));
  bool claimed = false;
  EXPECT_EQ(map.Read(0x1010, 4, &claimed), 0x00000010u);
  EXPECT_TRUE(claimed);
  EXPECT_EQ(map.Read(0x10FF, 8), 0xAABBCCDD000000FFULL);
  EXPECT_EQ(map.Read(0x1001, 1), 0x01u);
  map.Write(0x1020, 2, 0x12345678, &claimed);
  EXPECT_TRUE(claimed);
  EXPECT_EQ(lastOffset, 0x20u);
  EXPECT_EQ(lastWidth, 2);
  EXPECT_EQ(lastValue, 0x5678u);
}

TEST(BusMap, UnclaimedAccessesReadAllOnesAndDropWrites) {
  BusMap map;
  int writes = 0;
  ASSERT_TRUE(map.Register(0x2000, 0x10, nullptr, [&](uint64_t, uint8_t, uint64_t) { ++writes; }));
  // Starts true so that the read below has to clear it.
  bool claimed = true;
  EXPECT_EQ(map.Read(0x1FFF, 1, &claimed), 0xFFu);
  EXPECT_FALSE(claimed);
  // 0x2000 + 0x10 = 0x2010 is the first address past the range, so the end is exclusive.
  EXPECT_EQ(map.Read(0x2010, 2), 0xFFFFu);
  EXPECT_EQ(map.Read(0x3000, 4), 0xFFFFFFFFu);
  EXPECT_EQ(map.Read(0x3000, 8), ~0ULL);
  // A range without a read handler reads as all ones too.
  EXPECT_EQ(map.Read(0x2000, 4), 0xFFFFFFFFu);
  map.Write(0x2010, 4, 1);
  map.Write(0x2000, 3, 1);  // invalid width
  EXPECT_EQ(writes, 0);
  // The last byte of the range does reach the handler, which shows the zero count above came from
  // dropped writes.
  map.Write(0x200F, 1, 1);
  EXPECT_EQ(writes, 1);
}

TEST(BusMap, RefusesEmptyWrappingAndOverlappingRanges) {
  BusMap map;
  ASSERT_TRUE(map.Register(0x100, 0x10, nullptr, nullptr));
  // In order: zero size, overlap on the last byte 0x10F, overlap from below (0xF8 + 0x10 = 0x108),
  // an exact duplicate, an enclosing range, and an end that wraps past 2^64.
  struct Case {
    uint64_t Base, Size;
  } refused[] = {{0x200, 0},          {0x10F, 1},         {0xF8, 0x10},
                 {0x100, 0x10},       {0x0, 0x1000},      {~0ULL - 3, 0x10}};
  for (const Case& c : refused) {
    EXPECT_FALSE(map.Register(c.Base, c.Size, nullptr, nullptr)) << std::hex << c.Base << "+" << c.Size;
  }
  // Would overlap 0xF8 if that refused range had been kept.
  EXPECT_TRUE(map.Register(0xF0, 0x10, nullptr, nullptr));   // ends right below
  EXPECT_TRUE(map.Register(0x110, 0x10, nullptr, nullptr));  // starts right after
  EXPECT_TRUE(map.Register(~0ULL - 0xF, 0x10, nullptr, nullptr));  // reaches the top exactly
  EXPECT_TRUE(map.Unregister(0x100));
  EXPECT_FALSE(map.Unregister(0x100));
  EXPECT_TRUE(map.Register(0x100, 0x10, nullptr, nullptr));
}

}  // namespace
}  // namespace emu
