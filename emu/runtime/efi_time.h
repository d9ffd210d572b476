// EFI_TIME checks and calendar arithmetic for the simulated real-time
// clock: field validation as the UEFI specification gives it, and
// conversion to and from seconds on a proleptic Gregorian calendar.
#pragma once

#include <cstdint>

#include "uefi/uefi_base.h"

namespace emu {

// Days in month (1..12) of year; 0 for a month out of range.
unsigned DaysInMonth(unsigned year, unsigned month);

// True when every field is in range: Year 1900..9999, Month 1..12, Day
// valid for the month and year, Hour < 24, Minute < 60, Second < 60,
// Nanosecond < 10^9, TimeZone -1440..1440 or EFI_UNSPECIFIED_TIMEZONE,
// Daylight only EFI_TIME_ADJUST_DAYLIGHT / EFI_TIME_IN_DAYLIGHT.
bool IsValidEfiTime(const EFI_TIME& t);

// Seconds since 1970-01-01 00:00:00 of the date and time fields (the time
// zone and daylight fields are not applied).
int64_t EfiTimeToSeconds(const EFI_TIME& t);

// The date and time fields for seconds since 1970-01-01; Nanosecond,
// TimeZone and Daylight are zero.
EFI_TIME SecondsToEfiTime(int64_t seconds);

}  // namespace emu
