// The day of the week: see day_of_week.h.
#include "engine/forms/day_of_week.h"

UINT8 DayOfWeek(const EFI_TIME* Time) {
  // Offsets of the months from a March-based year (Sakamoto's method).
  static const UINT8 kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (Time == nullptr) return 0;
  const UINT32 Month = (Time->Month >= 1 && Time->Month <= 12) ? Time->Month : 1;
  UINT32 Year = Time->Year;
  if (Month < 3 && Year > 0) Year -= 1;
  return static_cast<UINT8>((Year + Year / 4 - Year / 100 + Year / 400 + kMonthOffset[Month - 1] + Time->Day) % 7);
}
