// The hardware monitor's readings as the board's sensors would give them
// at a point of platform time: the layout of the HwMonitor store of the
// setup forms (boards/reference/forms/setup_data.vfi, HW_MONITOR_DATA).
#pragma once

#include <cstdint>
#include <vector>

namespace emu::forms {

constexpr uint32_t kMonitorStoreSize = 24;

// The 24-byte HW_MONITOR_DATA image at platform time nowNs: temperatures
// in degrees C, fan speeds in RPM, voltages in mV, varying a little with
// time so that refreshing questions see changes.
std::vector<uint8_t> MonitorReadings(uint64_t nowNs);

}  // namespace emu::forms
