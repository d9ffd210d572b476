// The board's CMOS RAM and RTC registers: see cmos.h.
#include "emu/board/cmos.h"

#include <algorithm>

namespace emu {
namespace {

// Converts Unix seconds to calendar fields and serves them, with the RAM, as byte-wide CMOS
// registers. A read of a time register asks the time source afresh and encodes the field in BCD;
// other reads, and all reads while no source is set, come from the RAM array. Writes go to RAM
// except for two read-only status registers, so a written time value stays hidden while a source
// is set.
uint8_t Bcd(unsigned v) { return (uint8_t)(((v / 10) % 10) << 4 | (v % 10)); }

}  // namespace

RtcTime RtcTimeFromUnix(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rem = seconds % 86400;
  // Division truncates toward zero, so times before 1970 are moved to a floor: -1 becomes day -1,
  // second 86399.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  RtcTime t{};
  t.Hour = (uint8_t)(rem / 3600);
  t.Minute = (uint8_t)(rem % 3600 / 60);
  t.Second = (uint8_t)(rem % 60);
  // 1970-01-01 was a Thursday (weekday 5 with Sunday = 1).
  t.Weekday = (uint8_t)(((days % 7 + 7 + 4) % 7) + 1);
  // Days to civil date.
  int64_t z = days + 719468;
  // An era is 400 years, 146097 days. The offset for negative z makes the division round down,
  // keeping doe in 0-146096.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Years here start on 1 March, so a leap day comes last: 2000-02-29 gives yoe 399, doy 365, mp
  // 11, then day 29, month 2.
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  t.Day = (uint8_t)(doy - (153 * mp + 2) / 5 + 1);
  t.Month = (uint8_t)(mp < 10 ? mp + 3 : mp - 9);
  t.Year = (uint16_t)(yoe + era * 400 + (t.Month <= 2 ? 1 : 0));
  return t;
}

Cmos::Cmos(const std::vector<uint8_t>& image) {
  Ram_[kStatusA] = 0x26;  // 32.768 kHz time base, 1024 Hz rate
  Ram_[kStatusB] = 0x02;  // 24-hour, BCD
  Ram_[kStatusD] = 0x80;  // RAM and time valid
  Ram_[kCentury] = 0x20;
  // Runs after the defaults, so image bytes replace them.
  std::copy_n(image.begin(), std::min<size_t>(image.size(), kSize), Ram_.begin());
}

uint8_t Cmos::Read(uint8_t index) const {
  index &= 0x7F;
  bool timeRegister = index == kSeconds || index == kMinutes || index == kHours ||
                      (index >= kWeekday && index <= kYear) || index == kCentury;
  if (Now_ && timeRegister) {
    RtcTime t = Now_();
    switch (index) {
      case kSeconds: return Bcd(t.Second);
      case kMinutes: return Bcd(t.Minute);
      case kHours: return Bcd(t.Hour);
      case kWeekday: return Bcd(t.Weekday);
      case kDay: return Bcd(t.Day);
      case kMonth: return Bcd(t.Month);
      case kYear: return Bcd(t.Year % 100);
      default: return Bcd(t.Year / 100);
    }
  }
  if (index == kStatusA) return Ram_[kStatusA] & 0x7F;  // never mid-update
  return Ram_[index];
}

void Cmos::Write(uint8_t index, uint8_t value) {
  index &= 0x7F;
  if (index == kStatusC || index == kStatusD) return;  // read-only
  Ram_[index] = value;
}

}  // namespace emu
