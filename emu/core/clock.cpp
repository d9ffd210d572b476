// Platform time: see clock.h.
#include "emu/core/clock.h"

#include <time.h>

namespace emu {

// Counts real nanoseconds from the Clock's construction on the monotonic clock, so setting the
// system time cannot shift them.
static uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ULL + (uint64_t)ts.tv_nsec;
}

Clock::Clock(ClockMode mode) : Mode_(mode), RealStartNs_(MonotonicNs()) {}

uint64_t Clock::RealNowNs() const { return MonotonicNs() - RealStartNs_; }

void Clock::RealSleep(uint64_t ns) {
  timespec ts{(time_t)(ns / 1000000000ULL), (long)(ns % 1000000000ULL)};
  // An interrupted nanosleep leaves the remainder in ts, so each retry sleeps only that.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void Clock::AdvanceTo(uint64_t deadlineNs) {
  uint64_t now = NowNs();
  // Without this test a past deadline would wrap to a huge advance.
  if (deadlineNs > now) Advance(deadlineNs - now);
}

}  // namespace emu
