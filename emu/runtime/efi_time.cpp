// EFI_TIME checks and calendar arithmetic: see efi_time.h.
#include "emu/runtime/efi_time.h"

namespace emu {

namespace {

// Checks EFI_TIME fields and converts them to and from seconds since 1970 by way of a day count.
// Both directions count years from March, so that the leap day comes last, and work in eras of 400
// years, which have 146097 days each.
bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1970-01-01 to y-m-d (civil calendar, any era).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = (unsigned)(y - era * 400);
  // March becomes month 0 and February 11. (153 * month + 2) / 5 is the number of days before it:
  // 31 for April, as March has 31.
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count of 1970-01-01 from 0000-03-01, so that date gives 0.
  return era * 146097 + (int64_t)doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = (unsigned)(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term keeps day 146096, the end of an
  // era, in year 399.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = (int64_t)yoe + era * 400 + (*m <= 2);
}

}  // namespace

unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Also keeps the table index in range.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

bool IsValidEfiTime(const EFI_TIME& t) {
  if (t.Year < 1900 || t.Year > 9999) return false;
  if (t.Month < 1 || t.Month > 12) return false;
  if (t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month)) return false;
  if (t.Hour > 23 || t.Minute > 59 || t.Second > 59) return false;
  if (t.Nanosecond > 999999999) return false;
  if (t.TimeZone != EFI_UNSPECIFIED_TIMEZONE && (t.TimeZone < -1440 || t.TimeZone > 1440)) return false;
  if (t.Daylight & ~(EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT)) return false;
  return true;
}

// Checks nothing itself, so the fields should have passed IsValidEfiTime.
int64_t EfiTimeToSeconds(const EFI_TIME& t) {
  return DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

EFI_TIME SecondsToEfiTime(int64_t seconds) {
  // Rounds down, so rest stays within 0..86399: -1 gives day -1 and 86399, which is 1969-12-31
  // 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  EFI_TIME t{};
  t.Year = (UINT16)y;
  t.Month = (UINT8)m;
  t.Day = (UINT8)d;
  t.Hour = (UINT8)(rest / 3600);
  t.Minute = (UINT8)(rest / 60 % 60);
  t.Second = (UINT8)(rest % 60);
  return t;
}

}  // namespace emu
