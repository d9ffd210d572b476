// The thermal and fan model: see fan_model.h.
#include "emu/board/fan_model.h"

#include <algorithm>
#include <cmath>

namespace emu {

namespace {

// Computes simulated temperatures from platform time and turns them into fan duty and speed. Rpm()
// calls Duty(), which takes the temperature of the header's sensor and evaluates either the
// fan-controller curve or the monitor curve. Registers are read afresh on each call through the
// unrecorded accessors, so evaluating the model leaves no trace in the access log.
constexpr uint8_t kFanOffNever = 0x80;
constexpr double kPi = 3.14159265358979323846;

uint8_t Bank0Base(uint8_t c) { return static_cast<uint8_t>(c <= 4 ? 0x60 + 8 * (c - 1) : 0x60 + 8 * (c + 3)); }

// Swings between -1 and 1 and starts at 0: with a period of 120 s it peaks at 30 s, when the CPU
// reads 45 + 15 = 60 degrees.
double Wave(uint64_t nowNs, double periodSeconds) {
  return std::sin(2 * kPi * (static_cast<double>(nowNs) / 1e9) / periodSeconds);
}

uint32_t Clamp255(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); }

}  // namespace

const std::vector<FanHeader>& FanHeaders() {
  // The position of an entry fixes its readout registers, so reordering moves them. Each entry
  // sets just one of the two channel numbers and leaves the other 0.
  static const std::vector<FanHeader> headers = {
      {"CPU FAN", 14, 1, 0, FanSensor::Cpu, 2400},    {"CHA1 FAN", 15, 2, 0, FanSensor::System, 1800},
      {"CHA2 FAN", 16, 3, 0, FanSensor::System, 1800}, {"CHA3 FAN", 17, 4, 0, FanSensor::System, 1800},
      {"W_PUMP+", 18, 6, 0, FanSensor::Cpu, 3600},     {"EXT FAN1", 20, 0, 10, FanSensor::System, 1500},
      {"EXT FAN2", 21, 0, 11, FanSensor::System, 1500}, {"EXT FAN3", 22, 0, 12, FanSensor::System, 1500},
      {"COV FAN", 29, 5, 0, FanSensor::Cpu, 2000},     {"M.2 FAN", 33, 0, 13, FanSensor::M2, 6000},
  };
  return headers;
}

int32_t FanModel::Temperature(FanSensor sensor, uint64_t nowNs) {
  switch (sensor) {
    case FanSensor::Cpu: return static_cast<int32_t>(std::lround(45 + 15 * Wave(nowNs, 120)));
    case FanSensor::System: return static_cast<int32_t>(std::lround(33 + 3 * Wave(nowNs, 300)));
    case FanSensor::M2: return static_cast<int32_t>(std::lround(42 + 6 * Wave(nowNs, 200)));
  }
  return 0;
}

uint32_t FanModel::ChannelDuty(uint8_t c, int32_t t) const {
  if (c < 1 || c > 6) return 0;
  const uint8_t b0 = Bank0Base(c);
  const uint8_t b2 = static_cast<uint8_t>(16 * (c - 1));
  const uint8_t fanOff = Regs_.Bank(0, b0 + 0);
  const int32_t start = Regs_.Bank(0, b0 + 1);
  const int32_t full = Regs_.Bank(0, b0 + 2);
  const int32_t startDuty = Regs_.Bank(0, b0 + 3);
  const int32_t slope1 = Regs_.Bank(0, b0 + 4) & 0x7F;
  const int32_t second = Regs_.Bank(2, b2 + 0x10);
  const uint8_t secondSlope = Regs_.Bank(2, b2 + 0x11);
  // Fan-off is tested first and so wins even over a start duty of 0xFF.
  if (fanOff != kFanOffNever && t < fanOff) return 0;
  if (startDuty == 0xFF) return 255;
  if (t <= start) return static_cast<uint32_t>(startDuty);
  if (t >= full) return 255;
  // The second segment counts only with bit 7 set and a start above the first one's; otherwise the
  // first slope runs on to full.
  const bool twoSegments = (secondSlope & 0x80) != 0 && second > start;
  const int32_t firstEnd = twoSegments ? std::min(t, second) : t;
  // With start 30, duty 77, slope 20 and a second slope of 101 from 50, 54 degrees gives 77 + 20 *
  // 20 / 8 = 127, then 101 * 4 / 8 = 50 more, 177. Multiplying before dividing keeps the fractions
  // of the slope.
  int64_t duty = startDuty + static_cast<int64_t>(slope1) * (firstEnd - start) / 8;
  if (twoSegments && t > second) duty += static_cast<int64_t>(secondSlope & 0x7F) * (t - second) / 8;
  return Clamp255(duty);
}

uint32_t FanModel::MonitorDuty(uint8_t channel, int32_t t) const {
  if (channel < 10 || channel > 13) return 0;
  const uint8_t enableBit = channel == 13 ? 0x20 : static_cast<uint8_t>(0x04 << (channel - 10));
  // Comes before the fan-off test, so a disabled channel keeps turning.
  if ((Regs_.Monitor(5, 0x69) & enableBit) == 0) return 128;  // the monitor's own fixed duty
  const bool fanOff = channel == 13 ? (Regs_.Monitor(5, 0x8A) & 0x01) != 0
                                    : (Regs_.Monitor(5, 0x86) & (0x01 << (channel - 10))) != 0;
  const int32_t ta = Regs_.MonitorChannel(channel, 0x4A), tb = Regs_.MonitorChannel(channel, 0x4C),
                tc = Regs_.MonitorChannel(channel, 0x4E);
  const int32_t da = Regs_.MonitorChannel(channel, 0x4B), db = Regs_.MonitorChannel(channel, 0x4D),
                dc = Regs_.MonitorChannel(channel, 0x4F);
  if (fanOff && t < ta) return 0;
  if (t <= ta) return static_cast<uint32_t>(da);
  // Between (30, 100) and (50, 180), 40 degrees gives 100 + 80 * 10 / 20 = 140. Signed differences
  // let a curve fall as well.
  if (t <= tb) return tb == ta ? Clamp255(db) : Clamp255(da + static_cast<int64_t>(db - da) * (t - ta) / (tb - ta));
  if (t <= tc) return tc == tb ? Clamp255(dc) : Clamp255(db + static_cast<int64_t>(dc - db) * (t - tb) / (tc - tb));
  return static_cast<uint32_t>(dc);
}

uint32_t FanModel::Duty(const FanHeader& h, uint64_t nowNs) const {
  const int32_t t = Temperature(h.Sensor, nowNs);
  return h.Channel != 0 ? ChannelDuty(h.Channel, t) : MonitorDuty(h.MonitorChannel, t);
}

uint32_t FanModel::Rpm(const FanHeader& h, uint64_t nowNs) const {
  // Duty 255 gives exactly MaxRpm; duty 100 of 2400 gives 941, rounded down.
  return static_cast<uint32_t>(static_cast<uint64_t>(Duty(h, nowNs)) * h.MaxRpm / 255);
}

}  // namespace emu
