// The millisecond clock: calibration against Stall (once, repeated when the
// counter stood still, never a zero divisor), the tick conversion, and the
// clock on the platform's time-stamp counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/time/gui_clock.h"

namespace {

// A counter that the test drives: each stall moves it by the ticks of the
// next entry of a script (then by the last one forever), and every stall is
// counted.
struct FakeCounter {
  UINT64 Value = 0;
  std::vector<UINT64> TicksPerStall;
  size_t Stalls = 0;
};
FakeCounter gFake;

UINT64 ReadFake() { return gFake.Value; }
VOID StallFake(UINTN Microseconds) {
  EXPECT_EQ(Microseconds, kGuiClockCalibrationStallUs);
  size_t I = gFake.Stalls < gFake.TicksPerStall.size() ? gFake.Stalls : gFake.TicksPerStall.size() - 1;
  gFake.Value += gFake.TicksPerStall[I];
  gFake.Stalls++;
}

class GuiClockTest : public ::testing::Test {
 protected:
  VOID Use(std::vector<UINT64> Script, UINT64 Start = 0) {
    gFake = FakeCounter{};
    gFake.Value = Start;
    gFake.TicksPerStall = std::move(Script);
    static constexpr GUI_CLOCK_SOURCE kSource = {ReadFake, StallFake};
    SetGuiClockSource(&kSource);
  }
  VOID TearDown() override { SetGuiClockSource(nullptr); }
};

TEST_F(GuiClockTest, CalibratesOnceFromTheTicksAcrossOneStall) {
  Use({3000000});
  UINTN Before = GetGuiClockCalibrationCount();
  EXPECT_EQ(GetTscFrequency(), 3000000000ULL);
  EXPECT_EQ(GetTscFrequency(), 3000000000ULL);
  gFake.Value += 123456789;
  GetMilliseconds();
  EXPECT_EQ(gFake.Stalls, 1u);
  EXPECT_EQ(GetGuiClockCalibrationCount() - Before, 1u);
}

TEST_F(GuiClockTest, ACalibrationThatSeesNoTicksIsRepeated) {
  Use({0, 0, 2500});
  EXPECT_EQ(GetTscFrequency(), 2500000u);
  EXPECT_EQ(gFake.Stalls, 3u);
}

TEST_F(GuiClockTest, ACounterThatNeverMovesStillGivesAUsableFrequency) {
  Use({0}, 777);
  UINT64 Frequency = GetTscFrequency();
  EXPECT_EQ(gFake.Stalls, kGuiClockCalibrationAttempts);
  EXPECT_EQ(Frequency, 1000u);  // one tick per 1 ms stall
  EXPECT_EQ(TicksToMilliseconds(5000), 5000u);
  EXPECT_EQ(gFake.Stalls, kGuiClockCalibrationAttempts) << "the fall-back is cached too";
}

TEST_F(GuiClockTest, ACounterThatWrapsDuringCalibrationMeasuresTheDistance) {
  Use({1000}, ~static_cast<UINT64>(0) - 400);
  EXPECT_EQ(GetTscFrequency(), 1000000u);
}

TEST_F(GuiClockTest, ResetMeasuresAgain) {
  Use({1000});
  EXPECT_EQ(GetTscFrequency(), 1000000u);
  gFake.TicksPerStall = {2000};
  EXPECT_EQ(GetTscFrequency(), 1000000u);
  ResetGuiClockCalibration();
  EXPECT_EQ(GetTscFrequency(), 2000000u);
}

struct ConversionCase {
  UINT64 TicksPerStall;  // frequency / 1000
  UINT64 Ticks;
  UINT64 Milliseconds;
};

TEST_F(GuiClockTest, ConvertsTicksToMilliseconds) {
  const ConversionCase Cases[] = {
      {3000000, 0, 0},
      {3000000, 2999999, 0},
      {3000000, 3000000, 1},
      {3000000, 3000000000ULL, 1000},             // exactly one second
      {3000000, 3000000000ULL * 86400, 86400000},  // exactly k x f
      {3000000, 3000000000ULL * 7 + 1500000000, 7500},
      {3000000, 3000000000ULL - 1, 999},
      {1, 999, 999},                               // a 1 kHz counter
      {1, 1000, 1000},
      // Frequencies above 2^34: the remainder and the frequency are
      // shifted so the product stays in 64 bits.
      {40000000000ULL, 40000000000000ULL * 3, 3000},
      {40000000000ULL, 40000000000000ULL / 2, 500},
      {40000000000ULL, 40000000000000ULL - 1, 999},
      {40000000000ULL, ~static_cast<UINT64>(0), 461168601ULL},
  };
  for (const ConversionCase& C : Cases) {
    Use({C.TicksPerStall});
    EXPECT_EQ(TicksToMilliseconds(C.Ticks), C.Milliseconds) << C.Ticks << " ticks at " << C.TicksPerStall << " per ms";
  }
}

TEST_F(GuiClockTest, ElapsedTimesAre32BitDifferences) {
  EXPECT_EQ(ElapsedMilliseconds(100, 350), 250u);
  EXPECT_EQ(ElapsedMilliseconds(0xFFFFFF00u, 0x100u), 0x200u);
}

TEST(GuiClockOnPlatform, TracksTheBoardsTimeStampCounter) {
  emu::DriverTestPlatform P;
  SetGuiClockSource(nullptr);  // the time-stamp counter and Stall
  UINT64 Frequency = GetTscFrequency();
  // The board counts 3 GHz; every platform call adds a microsecond of
  // virtual time to the 1 ms stall, so the measure comes out a little high.
  EXPECT_GE(Frequency, 3000000000ULL);
  EXPECT_LE(Frequency, 3015000000ULL);
  UINT64 Start = GetMilliseconds();
  P.core().GetClock().Advance(2000000000ULL);
  UINT64 Elapsed = GetMilliseconds() - Start;
  EXPECT_GE(Elapsed, 1990u);
  EXPECT_LE(Elapsed, 2000u);
  ResetGuiClockCalibration();
}

}  // namespace
