// Tests of the CMOS RAM and RTC registers.
#include "emu/board/cmos.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

TEST(RtcTimeFromUnix, ConvertsKnownInstants) {
  struct Case {
    int64_t Seconds;
    RtcTime Expect;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 5}},
      {951782400, {2000, 2, 29, 0, 0, 0, 3}},  // leap day, a Tuesday
      {1735689600, {2025, 1, 1, 0, 0, 0, 4}},  // a Wednesday
      {1735689600 + 86399, {2025, 1, 1, 23, 59, 59, 4}},
      {4107542399, {2100, 2, 28, 23, 59, 59, 1}},  // 2100 is not a leap year; a Sunday
      {-1, {1969, 12, 31, 23, 59, 59, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Seconds);
    RtcTime t = RtcTimeFromUnix(c.Seconds);
    EXPECT_EQ(t.Year, c.Expect.Year);
    EXPECT_EQ(t.Month, c.Expect.Month);
    EXPECT_EQ(t.Day, c.Expect.Day);
    EXPECT_EQ(t.Hour, c.Expect.Hour);
    EXPECT_EQ(t.Minute, c.Expect.Minute);
    EXPECT_EQ(t.Second, c.Expect.Second);
    EXPECT_EQ(t.Weekday, c.Expect.Weekday);
  }
}

TEST(Cmos, RamKeepsWritesThroughTheIndexAndDataPorts) {
  Cmos cmos;
  for (unsigned i = 0x0E; i < Cmos::kSize; ++i) {
    if (i == Cmos::kCentury) continue;
    cmos.WriteIndex((uint8_t)i);
    cmos.WriteData((uint8_t)(i * 3));
  }
  for (unsigned i = 0x0E; i < Cmos::kSize; ++i) {
    if (i == Cmos::kCentury) continue;
    cmos.WriteIndex((uint8_t)(i | 0x80));  // NMI mask bit does not change the register
    EXPECT_EQ(cmos.ReadData(), (uint8_t)(i * 3)) << i;
  }
  EXPECT_TRUE(cmos.NmiMasked());
  EXPECT_EQ(cmos.ReadIndex(), 0x7F);
}

TEST(Cmos, SeedImageAndDefaults) {
  Cmos plain;
  EXPECT_EQ(plain.Read(Cmos::kStatusB), 0x02);  // 24-hour BCD
  EXPECT_EQ(plain.Read(Cmos::kStatusD), 0x80);  // valid
  std::vector<uint8_t> image(200, 0x5A);
  Cmos seeded(image);
  EXPECT_EQ(seeded.Read(0x40), 0x5A);
  EXPECT_EQ(seeded.Read(0x7F), 0x5A);
  std::vector<uint8_t> shortImage = {1, 2, 3};
  Cmos partial(shortImage);
  EXPECT_EQ(partial.Read(0x01), 2);
  EXPECT_EQ(partial.Read(Cmos::kStatusD), 0x80);
}

TEST(Cmos, TimeRegistersFollowTheTimeSourceInBcd) {
  Cmos cmos;
  RtcTime now{2031, 12, 9, 23, 45, 7, 3};
  cmos.SetTimeSource([&] { return now; });
  EXPECT_EQ(cmos.Read(Cmos::kSeconds), 0x07);
  EXPECT_EQ(cmos.Read(Cmos::kMinutes), 0x45);
  EXPECT_EQ(cmos.Read(Cmos::kHours), 0x23);
  EXPECT_EQ(cmos.Read(Cmos::kWeekday), 0x03);
  EXPECT_EQ(cmos.Read(Cmos::kDay), 0x09);
  EXPECT_EQ(cmos.Read(Cmos::kMonth), 0x12);
  EXPECT_EQ(cmos.Read(Cmos::kYear), 0x31);
  EXPECT_EQ(cmos.Read(Cmos::kCentury), 0x20);
  now.Second = 8;
  EXPECT_EQ(cmos.Read(Cmos::kSeconds), 0x08);
  // Alarm registers are plain RAM; status C and D are read-only.
  cmos.Write(0x01, 0x33);
  EXPECT_EQ(cmos.Read(0x01), 0x33);
  cmos.Write(Cmos::kStatusD, 0x00);
  EXPECT_EQ(cmos.Read(Cmos::kStatusD), 0x80);
  EXPECT_EQ(cmos.Read(Cmos::kStatusA) & 0x80, 0);  // never reports an update in progress
}

}  // namespace
}  // namespace emu
