// BoardConfig: what the platform tells the simulated board at power-on
// (TSC frequency, status-code logging, CMOS contents, RTC start time).
#pragma once

#include <cstdint>
#include <vector>

namespace emu {

struct BoardConfig {
  // Time-stamp counter frequency; the TSC follows platform time at this rate.
  uint64_t TscHz = 3000000000ULL;
  // Print every status code report to stderr (velk-emu --log).
  bool LogStatusCodes = false;
  // Initial CMOS RAM (up to 128 bytes); empty: the board's default contents.
  std::vector<uint8_t> CmosImage;
  // Wall-clock seconds (Unix time, UTC) at power-on shown by the RTC. 0: the
  // host's time with a real clock, 2025-01-01 00:00:00 with a virtual one.
  int64_t RtcEpochSeconds = 0;
};

}  // namespace emu
