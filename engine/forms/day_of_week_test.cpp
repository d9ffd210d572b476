// The day of the week across month, year and century boundaries.
#include "engine/forms/day_of_week.h"

#include "gtest/gtest.h"

namespace {

struct DayCase {
  UINT16 Year;
  UINT8 Month, Day;
  UINT8 Weekday;
};

TEST(DayOfWeek, GregorianDates) {
  const DayCase cases[] = {
      {2022, 12, 31, 6},  // Saturday
      {2023, 1, 1, 0},    // Sunday
      {2024, 2, 29, 4},   // Thursday, a leap day
      {2000, 3, 1, 3},    // Wednesday, after a leap century's February
      {1900, 3, 1, 4},    // Thursday, 1900 no leap year
      {2025, 1, 1, 3},    // Wednesday
      {2099, 12, 31, 4},  // Thursday
  };
  for (const DayCase& c : cases) {
    EFI_TIME t{};
    t.Year = c.Year;
    t.Month = c.Month;
    t.Day = c.Day;
    EXPECT_EQ(DayOfWeek(&t), c.Weekday) << c.Year << "-" << unsigned(c.Month) << "-" << unsigned(c.Day);
  }
}

}  // namespace
