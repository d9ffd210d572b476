// Platform time. Real time for interactive use; a virtual clock for tests
// that moves only when the platform moves it (stalls, waits, and a small
// step on every platform call), so runs are deterministic and fast.
#pragma once

#include <cstdint>

namespace emu {

enum class ClockMode { Real, Virtual };

class Clock {
 public:
  // Virtual time advanced on every platform call, so busy polling loops progress.
  static constexpr uint64_t kCallStepNs = 1000;

  explicit Clock(ClockMode mode);

  ClockMode Mode() const { return Mode_; }
  // Nanoseconds since power-on of this boot.
  uint64_t NowNs() const { return Mode_ == ClockMode::Virtual ? VirtualNs_ : RealNowNs(); }
  // Virtual: moves time forward. Real: sleeps for the interval.
  void Advance(uint64_t ns) {
    if (Mode_ == ClockMode::Virtual) {
      VirtualNs_ += ns;
      return;
    }
    RealSleep(ns);
  }
  // Advance until NowNs() >= deadline (nothing when already past).
  void AdvanceTo(uint64_t deadlineNs);

 private:
  uint64_t RealNowNs() const;
  static void RealSleep(uint64_t ns);

  ClockMode Mode_;
  uint64_t VirtualNs_ = 0;
  uint64_t RealStartNs_ = 0;
};

}  // namespace emu
