// Tests of the time-stamp counter on the virtual clock.
#include "emu/board/tsc_counter.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

TEST(TscCounter, FollowsTheVirtualClockAtItsFrequency) {
  Clock clock(ClockMode::Virtual);
  TscCounter tsc(clock, 3000000000ULL);
  uint64_t start = tsc.Read();
  clock.Advance(1000000);  // 1 ms
  EXPECT_EQ(tsc.Read() - start, 3000000u);
  clock.Advance(333);
  EXPECT_EQ(tsc.Read() - start, 3000999u);
  // Without clock movement the counter stands still.
  EXPECT_EQ(tsc.Read(), tsc.Read());
}

TEST(TscCounter, TicksAtIsExactForLongUptimesAndOddRates) {
  EXPECT_EQ(TscCounter::TicksAt(1000000000ULL * 3600 * 24 * 365, 3000000000ULL),
            3000000000ULL * 3600 * 24 * 365);
  EXPECT_EQ(TscCounter::TicksAt(1, 3000000000ULL), 3u);
  EXPECT_EQ(TscCounter::TicksAt(7, 1000000001ULL), 7u);
  EXPECT_EQ(TscCounter::TicksAt(1000000000ULL, 2100000123ULL), 2100000123ULL);
}

TEST(TscCounter, WritesMoveTheOrigin) {
  Clock clock(ClockMode::Virtual);
  clock.Advance(5000);
  TscCounter tsc(clock, 1000000000ULL);  // one tick per ns
  tsc.Write(100);
  EXPECT_EQ(tsc.Read(), 100u);
  clock.Advance(50);
  EXPECT_EQ(tsc.Read(), 150u);
  tsc.Write(0);
  EXPECT_EQ(tsc.Read(), 0u);
}

}  // namespace
}  // namespace emu
