// A GUI clock for tests on the platform's virtual clock: the counter is the
// platform time in nanoseconds (a 1 GHz counter) and the calibration stall
// moves platform time directly, so the clock reads exact milliseconds of
// platform time and tests advance it with AdvanceMs.
#pragma once

#include <cstdint>

#include "emu/core/clock.h"
#include "gui/runtime/time/gui_clock.h"

namespace guiclocktest {

inline emu::Clock* gClock = nullptr;

inline UINT64 ReadPlatformNs() { return gClock != nullptr ? gClock->NowNs() : 0; }
inline VOID StallPlatform(UINTN Microseconds) {
  if (gClock != nullptr) {
    gClock->Advance(static_cast<uint64_t>(Microseconds) * 1000);
  }
}

inline constexpr GUI_CLOCK_SOURCE kPlatformSource = {ReadPlatformNs, StallPlatform};

// Installs the platform-time source of Clock for its lifetime, then gives
// the clock of an enclosing scope back (or the time-stamp counter when there
// was none); the calibration runs at once.
class ScopedPlatformClock {
 public:
  explicit ScopedPlatformClock(emu::Clock& Clock) : Previous(gClock) {
    gClock = &Clock;
    SetGuiClockSource(&kPlatformSource);
    GetTscFrequency();
  }
  ~ScopedPlatformClock() {
    gClock = Previous;
    SetGuiClockSource(Previous != nullptr ? &kPlatformSource : nullptr);
  }
  ScopedPlatformClock(const ScopedPlatformClock&) = delete;
  ScopedPlatformClock& operator=(const ScopedPlatformClock&) = delete;

  VOID AdvanceMs(UINT64 Milliseconds) { gClock->Advance(Milliseconds * 1000000); }

 private:
  emu::Clock* Previous;
};

}  // namespace guiclocktest
