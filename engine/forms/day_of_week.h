// The day of the week of a date, by the Gregorian calendar.
#pragma once

#include "uefi/runtime_services.h"

// 0 for Sunday to 6 for Saturday of Time's year, month and day. A month
// outside 1-12 counts as January.
UINT8 DayOfWeek(const EFI_TIME* Time);
