// TscCounter: the time-stamp counter, derived from platform time at a fixed
// frequency so code that times itself with the TSC runs the same on the
// virtual clock every time. Writes (MSR 0x10) move the counter's origin.
#pragma once

#include <cstdint>

#include "emu/core/clock.h"

namespace emu {

class TscCounter {
 public:
  TscCounter(const Clock& clock, uint64_t hz) : Clock_(clock), Hz_(hz ? hz : 1) {}

  uint64_t Hz() const { return Hz_; }
  // Ticks after ns nanoseconds at hz (exact, no overflow for any ns).
  static uint64_t TicksAt(uint64_t ns, uint64_t hz) {
    return (uint64_t)((unsigned __int128)ns * hz / 1000000000ULL);
  }
  uint64_t Read() const { return TicksAt(Clock_.NowNs(), Hz_) + Offset_; }
  void Write(uint64_t value) { Offset_ = value - TicksAt(Clock_.NowNs(), Hz_); }

 private:
  const Clock& Clock_;
  uint64_t Hz_;
  uint64_t Offset_ = 0;
};

}  // namespace emu
