// Simulated sensor readings of the reference board: see monitor_readings.h.
#include "emu/forms/monitor_readings.h"

namespace emu::forms {

std::vector<uint8_t> MonitorReadings(uint64_t nowNs) {
  uint64_t s = nowNs / 1000000000ull;
  const uint16_t values[12] = {
      (uint16_t)(42 + s % 4),       // CPU temperature
      35,                           // board
      (uint16_t)(48 + s % 2),       // chipset
      (uint16_t)(1200 + 10 * (s % 10)),  // CPU fan
      900, 850, 0, 0,               // chassis fans 1-4
      (uint16_t)(1250 + 5 * (s % 3)),    // Vcore
      12096, 5040, 3312,            // +12 V, +5 V, +3.3 V
  };
  std::vector<uint8_t> out;
  for (uint16_t v : values) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
  }
  return out;
}

}  // namespace emu::forms
