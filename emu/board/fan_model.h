// FanModel: a simple thermal and fan model over the fan hardware's
// registers. The simulated temperatures move slowly with platform time;
// each header's duty follows the curve programmed into its fan-controller
// channel or hardware-monitor channel at the temperature of its sensor, and
// its speed follows the duty.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/board/fan_register_file.h"

namespace emu {

enum class FanSensor { Cpu, System, M2 };

struct FanHeader {
  const char* Name;
  uint32_t FanId;       // the setup program's fan id
  uint8_t Channel;      // fan-controller channel 1-6, or 0
  uint8_t MonitorChannel;  // hardware-monitor channel 10-13, or 0
  FanSensor Sensor;
  uint32_t MaxRpm;
};

// The ten headers, in fan-id order.
const std::vector<FanHeader>& FanHeaders();

class FanModel {
 public:
  explicit FanModel(const FanRegisterFile& regs) : Regs_(regs) {}

  // Degrees Celsius of a sensor at platform time nowNs.
  static int32_t Temperature(FanSensor sensor, uint64_t nowNs);

  // Duty 0-255 of a fan-controller channel (1-6) at temperature t.
  uint32_t ChannelDuty(uint8_t channel, int32_t t) const;
  // Duty 0-255 of a hardware-monitor channel (10-13) at temperature t.
  uint32_t MonitorDuty(uint8_t channel, int32_t t) const;
  // A header's duty and speed at platform time nowNs.
  uint32_t Duty(const FanHeader& header, uint64_t nowNs) const;
  uint32_t Rpm(const FanHeader& header, uint64_t nowNs) const;

 private:
  const FanRegisterFile& Regs_;
};

}  // namespace emu
