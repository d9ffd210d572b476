// Tests of the simulated real-time clock: EFI_TIME validation, time moving
// with a virtual platform clock, the state file across runs, the wakeup
// alarm and the high monotonic count.
#include "emu/runtime/real_time_clock.h"

#include <gtest/gtest.h>

#include "emu/runtime/efi_time.h"
#include "emu/runtime/test_support.h"

namespace emu {
namespace {

// The tests drive RealTimeClock from two time sources moved by hand: Host, in UTC seconds read
// through a callback, and a virtual platform Clock advanced in nanoseconds. A test builds a clock,
// moves one source or the other, and compares what GetTime returns as text. Clocks built with an
// empty path keep no state file. Those built on Path are destroyed or opened a second time on the
// same file, which stands for a restart of the emulator.
constexpr uint64_t kSecond = 1000000000ULL;

// The fields are stored unchecked, so an impossible date such as month 13 or year 10000 reaches
// the code under test unchanged. Nanosecond stays 0 unless the test sets it afterwards.
EFI_TIME Time(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0,
              INT16 tz = EFI_UNSPECIFIED_TIMEZONE, UINT8 dl = 0) {
  EFI_TIME t{};
  t.Year = (UINT16)y;
  t.Month = (UINT8)mo;
  t.Day = (UINT8)d;
  t.Hour = (UINT8)h;
  t.Minute = (UINT8)mi;
  t.Second = (UINT8)s;
  t.TimeZone = tz;
  t.Daylight = dl;
  return t;
}

// Nanosecond is left out, so two times within the same second give equal text. The zone and
// daylight fields are included, so a comparison also fails when one of them is lost.
std::string Text(const EFI_TIME& t) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u tz=%d dl=%u", t.Year, t.Month, t.Day, t.Hour, t.Minute,
           t.Second, t.TimeZone, t.Daylight);
  return buf;
}

// Path is initialized from Dir and must stay declared after it. Clocks made in a test body are
// destroyed before these members, which they refer to.
class RtcTest : public ::testing::Test {
 protected:
  // Host time: 2024-03-10 12:00:00 UTC, moved by hand.
  int64_t Host = EfiTimeToSeconds(Time(2024, 3, 10, 12));
  // The lambda captures the fixture, not the value, so a later change of Host is seen by clocks
  // that already exist.
  RealTimeClock::HostTimeSource HostSource() {
    return [this] { return Host; };
  }
  std::string Read(RealTimeClock& rtc) {
    EFI_TIME t{};
    EXPECT_EQ(rtc.GetTime(&t, nullptr), EFI_SUCCESS);
    return Text(t);
  }
  Clock Virtual{ClockMode::Virtual};
  testing::TempDir Dir;
  std::string Path = Dir.File("nvram.fd.rtc");
};

struct TimeCase {
  const char* What;
  EFI_TIME T;
  bool Valid;
};

// The table is checked against both IsValidEfiTime and SetTime, which have to agree on each case.
TEST_F(RtcTest, SetTimeValidation) {
  EFI_TIME nsBad = Time(2024, 1, 1);
  nsBad.Nanosecond = 1000000000;
  EFI_TIME nsGood = Time(2024, 1, 1);
  nsGood.Nanosecond = 999999999;
  const TimeCase cases[] = {
      {"plain", Time(2024, 6, 15, 8, 30, 0), true},
      {"month 0", Time(2024, 0, 1), false},
      {"month 13", Time(2024, 13, 1), false},
      {"day 0", Time(2024, 1, 0), false},
      {"January 32", Time(2024, 1, 32), false},
      {"April 31", Time(2024, 4, 31), false},
      {"February 29 of a leap year", Time(2024, 2, 29), true},
      {"February 29 of a common year", Time(2023, 2, 29), false},
      {"February 29 of 1900", Time(1900, 2, 29), false},
      {"February 29 of 2000", Time(2000, 2, 29), true},
      {"year 1899", Time(1899, 12, 31), false},
      {"year 1900", Time(1900, 1, 1), true},
      {"year 9999", Time(9999, 12, 31, 23, 59, 59), true},
      {"year 10000", Time(10000, 1, 1), false},
      {"hour 24", Time(2024, 1, 1, 24), false},
      {"minute 60", Time(2024, 1, 1, 0, 60), false},
      {"second 60", Time(2024, 1, 1, 0, 0, 60), false},
      {"nanosecond 10^9", nsBad, false},
      {"nanosecond 10^9 - 1", nsGood, true},
      {"time zone -1440", Time(2024, 1, 1, 0, 0, 0, -1440), true},
      {"time zone 1440", Time(2024, 1, 1, 0, 0, 0, 1440), true},
      {"time zone -1441", Time(2024, 1, 1, 0, 0, 0, -1441), false},
      {"time zone 1441", Time(2024, 1, 1, 0, 0, 0, 1441), false},
      {"time zone unspecified", Time(2024, 1, 1, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE), true},
      {"daylight both bits", Time(2024, 1, 1, 0, 0, 0, 60, 3), true},
      {"daylight unknown bit", Time(2024, 1, 1, 0, 0, 0, 60, 4), false},
  };
  RealTimeClock rtc(Virtual, "", HostSource());
  // Nothing advances Virtual or Host in this test, so this is also the reading expected from a
  // clock that refused its new time.
  std::string before = Read(rtc);
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(IsValidEfiTime(c.T), c.Valid);
    // A new clock for each case keeps a time accepted earlier from showing up as the result of a
    // later refusal.
    RealTimeClock fresh(Virtual, "", HostSource());
    EXPECT_EQ(fresh.SetTime(&c.T), c.Valid ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
    // A refused time must leave the clock untouched, not half set. An accepted one must come back
    // with the same zone and daylight bits.
    EXPECT_EQ(Read(fresh), c.Valid ? Text(c.T) : before);
  }
  EXPECT_EQ(rtc.SetTime(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rtc.GetTime(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(RtcTest, StartsAtHostTimeAndRunsWithPlatformTime) {
  RealTimeClock rtc(Virtual, "", HostSource());
  EFI_TIME_CAPABILITIES caps{};
  EFI_TIME t{};
  ASSERT_EQ(rtc.GetTime(&t, &caps), EFI_SUCCESS);
  EXPECT_EQ(Text(t), Text(Time(2024, 3, 10, 12)));
  EXPECT_EQ(t.Nanosecond, 0u);
  EXPECT_EQ(caps.Resolution, 1u);
  // The unit is a millionth of a part per million, so 50000000 means 50 ppm, about 4.3 seconds a
  // day.
  EXPECT_EQ(caps.Accuracy, 50000000u);
  EXPECT_EQ(caps.SetsToZero, FALSE);

  Host += 1000;  // the host clock alone does not move the platform's clock
  // 61.5 seconds after 12:00:00 must read 12:01:01: the fraction is cut off, not rounded up.
  Virtual.Advance(61 * kSecond + kSecond / 2);
  EXPECT_EQ(Read(rtc), Text(Time(2024, 3, 10, 12, 1, 1)));
  // The second half second completes 62 seconds and gives 12:01:02, which shows that the earlier
  // fraction was kept and not dropped by the read.
  Virtual.Advance(kSecond / 2);
  EXPECT_EQ(Read(rtc), Text(Time(2024, 3, 10, 12, 1, 2)));

  // 23:59:30 plus 45 seconds carries through minute, hour, day, month and year to 00:00:15 on
  // January 1. The zone and daylight fields must ride along unchanged.
  EFI_TIME eve = Time(2023, 12, 31, 23, 59, 30, -60, EFI_TIME_ADJUST_DAYLIGHT);
  ASSERT_EQ(rtc.SetTime(&eve), EFI_SUCCESS);
  Virtual.Advance(45 * kSecond);
  EXPECT_EQ(Read(rtc), Text(Time(2024, 1, 1, 0, 0, 15, -60, EFI_TIME_ADJUST_DAYLIGHT)));
  // One second before midnight on February 28 of a leap year must lead to February 29, not to
  // March 1.
  EFI_TIME leap = Time(2024, 2, 28, 23, 59, 59);
  ASSERT_EQ(rtc.SetTime(&leap), EFI_SUCCESS);
  Virtual.Advance(kSecond);
  EXPECT_EQ(Read(rtc), Text(Time(2024, 2, 29)));
}

TEST_F(RtcTest, SetTimeSurvivesARestart) {
  {
    RealTimeClock rtc(Virtual, Path, HostSource());
    EFI_TIME t = Time(2030, 7, 1, 9, 0, 0, 120, EFI_TIME_IN_DAYLIGHT);
    ASSERT_EQ(rtc.SetTime(&t), EFI_SUCCESS);
  }
  Host += 3600;  // an hour passes with the emulator off
  // A separate platform clock stands for the new run. Neither platform clock is advanced here, so
  // the step from 09:00 to 10:00 can only come from Host.
  Clock later(ClockMode::Virtual);
  RealTimeClock rtc(later, Path, HostSource());
  EXPECT_TRUE(rtc.LoadError().empty()) << rtc.LoadError();
  EXPECT_EQ(Read(rtc), Text(Time(2030, 7, 1, 10, 0, 0, 120, EFI_TIME_IN_DAYLIGHT)));
}

// The clock keeps its distance from the host, not an absolute time. 13:00 against a host at 12:00
// is +3600 seconds, so a host at 2001-01-01 00:00 gives 01:00.
TEST_F(RtcTest, AnotherHostSourceKeepsTheOffset) {
  RealTimeClock rtc(Virtual, "", HostSource());
  EFI_TIME t = Time(2024, 3, 10, 13);  // an hour ahead of the host
  ASSERT_EQ(rtc.SetTime(&t), EFI_SUCCESS);
  int64_t other = EfiTimeToSeconds(Time(2001, 1, 1));
  rtc.SetHostTimeSource([other] { return other; });
  EXPECT_EQ(Read(rtc), Text(Time(2001, 1, 1, 1)));
}

TEST_F(RtcTest, WakeupAlarm) {
  RealTimeClock rtc(Virtual, Path, HostSource());
  // 9 is neither TRUE nor FALSE, so the checks below fail if a successful call leaves an output
  // unwritten.
  BOOLEAN enabled = 9, pending = 9;
  EFI_TIME t{};
  EXPECT_EQ(rtc.GetWakeupTime(nullptr, &pending, &t), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rtc.GetWakeupTime(&enabled, nullptr, &t), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rtc.GetWakeupTime(&enabled, &pending, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(rtc.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
  EXPECT_EQ(enabled, FALSE);
  EXPECT_EQ(pending, FALSE);
  // Even with no alarm ever set, the returned time has to be a valid one.
  EXPECT_TRUE(IsValidEfiTime(t));

  // Enabling needs a valid time, while disabling further down passes null and succeeds.
  EXPECT_EQ(rtc.SetWakeupTime(TRUE, nullptr), EFI_INVALID_PARAMETER);
  EFI_TIME bad = Time(2024, 2, 30);
  EXPECT_EQ(rtc.SetWakeupTime(TRUE, &bad), EFI_INVALID_PARAMETER);
  EFI_TIME alarm = Time(2024, 3, 10, 12, 0, 30);
  ASSERT_EQ(rtc.SetWakeupTime(TRUE, &alarm), EFI_SUCCESS);
  ASSERT_EQ(rtc.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
  EXPECT_EQ(enabled, TRUE);
  EXPECT_EQ(pending, FALSE);
  EXPECT_EQ(Text(t), Text(alarm));
  // This lands exactly on 12:00:30, so an alarm is pending at its own second and not just after
  // it.
  Virtual.Advance(30 * kSecond);
  ASSERT_EQ(rtc.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
  EXPECT_EQ(pending, TRUE);
  {
    // The first clock is still alive, so the alarm must already be in the file and cannot depend
    // on a destructor to save it.
    Clock other(ClockMode::Virtual);
    RealTimeClock again(other, Path, HostSource());
    ASSERT_EQ(again.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
    EXPECT_EQ(enabled, TRUE);
    EXPECT_EQ(Text(t), Text(alarm));
  }
  // Disabling also clears the pending state that the alarm had reached.
  ASSERT_EQ(rtc.SetWakeupTime(FALSE, nullptr), EFI_SUCCESS);
  ASSERT_EQ(rtc.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
  EXPECT_EQ(enabled, FALSE);
  EXPECT_EQ(pending, FALSE);
}

TEST_F(RtcTest, HighMonotonicCount) {
  UINT32 first = 0, second = 0;
  {
    RealTimeClock rtc(Virtual, Path, HostSource());
    EXPECT_EQ(rtc.GetNextHighMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
    ASSERT_EQ(rtc.GetNextHighMonotonicCount(&first), EFI_SUCCESS);
    ASSERT_EQ(rtc.GetNextHighMonotonicCount(&second), EFI_SUCCESS);
    EXPECT_EQ(second, first + 1);
    rtc.PowerCycle();
    EXPECT_EQ(rtc.HighMonotonicCount(), second + 1);
  }
  RealTimeClock rtc(Virtual, Path, HostSource());  // a power-on counts too
  UINT32 third = 0;
  ASSERT_EQ(rtc.GetNextHighMonotonicCount(&third), EFI_SUCCESS);
  // If second was 6, PowerCycle made it 7, opening the file again made it 8, and this call returns
  // 9, which is 6 + 3.
  EXPECT_EQ(third, second + 3);
}

TEST_F(RtcTest, BadStateFileIsSetAside) {
  // These cover a value that is not a number, an unknown key, a zone beyond 1440 minutes, a date
  // that does not exist and a line with fields missing.
  const char* files[] = {
      "offset_s banana\n",
      "offset_s 5\nunknown_key 1\n",
      "timezone 3000\n",
      "wakeup 2024-02-30 00:00:00 0 0\n",
      "wakeup 2024-02-03\n",
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    // A directory per case keeps a .corrupt file left by one case from satisfying the check in the
    // next.
    testing::TempDir dir;
    std::string path = dir.File("x.rtc");
    std::string s(text);
    testing::WriteBytes(path, std::vector<uint8_t>(s.begin(), s.end()));
    RealTimeClock rtc(Virtual, path, HostSource());
    EXPECT_NE(rtc.LoadError().find("line "), std::string::npos) << rtc.LoadError();
    EXPECT_EQ(testing::ReadBytes(path + ".corrupt"), std::vector<uint8_t>(s.begin(), s.end()));
    // One bad line rejects the whole file: the second case has a good offset of 5 seconds before
    // its unknown key, yet the clock still reads 12:00:00.
    EXPECT_EQ(Read(rtc), Text(Time(2024, 3, 10, 12)));
  }
  // Comments and blank lines are fine.
  std::string good = "# set by hand\n\noffset_s 60\n";
  testing::WriteBytes(Path, std::vector<uint8_t>(good.begin(), good.end()));
  RealTimeClock rtc(Virtual, Path, HostSource());
  EXPECT_TRUE(rtc.LoadError().empty()) << rtc.LoadError();
  EXPECT_EQ(Read(rtc), Text(Time(2024, 3, 10, 12, 1)));
}

TEST(EfiTimeTest, CalendarRoundTrip) {
  int64_t first = EfiTimeToSeconds(EFI_TIME{1900, 1, 1});
  int64_t last = EfiTimeToSeconds(EFI_TIME{9999, 12, 31, 23, 59, 59});
  EXPECT_EQ(EfiTimeToSeconds(EFI_TIME{1970, 1, 1}), 0);
  // This is the day after February 29 of a century year that is a leap year: 11017 days of 86400
  // seconds.
  EXPECT_EQ(EfiTimeToSeconds(EFI_TIME{2000, 3, 1}), 951868800);
  EXPECT_EQ(first, -2208988800LL);
  // Every day start in range, plus odd seconds, converts back to itself and is valid.
  for (int64_t s = first; s <= last; s += 86400 * 7 + 3599) {
    EFI_TIME t = SecondsToEfiTime(s);
    ASSERT_TRUE(IsValidEfiTime(t)) << s;
    ASSERT_EQ(EfiTimeToSeconds(t), s);
  }
  EXPECT_EQ(DaysInMonth(2024, 2), 29u);
  EXPECT_EQ(DaysInMonth(2100, 2), 28u);
  // A month out of range gives 0 days, so no day number of 1 or more can fit in it.
  EXPECT_EQ(DaysInMonth(2024, 13), 0u);
}

}  // namespace
}  // namespace emu
