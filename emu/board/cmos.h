// Cmos: the board's 128 bytes of battery-backed CMOS RAM behind the index
// (0x70) and data (0x71) ports, with the RTC registers answered from a
// time source in BCD, 24-hour mode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace emu {

struct RtcTime {
  uint16_t Year;
  uint8_t Month, Day, Hour, Minute, Second, Weekday;  // Weekday: 1 = Sunday
};

// Calendar time of a Unix time (UTC, proleptic Gregorian).
RtcTime RtcTimeFromUnix(int64_t seconds);

class Cmos {
 public:
  static constexpr unsigned kSize = 128;
  // RTC and status registers.
  static constexpr uint8_t kSeconds = 0x00, kMinutes = 0x02, kHours = 0x04, kWeekday = 0x06, kDay = 0x07,
                           kMonth = 0x08, kYear = 0x09, kStatusA = 0x0A, kStatusB = 0x0B, kStatusC = 0x0C,
                           kStatusD = 0x0D, kCentury = 0x32;

  // image: initial RAM (shorter images leave the rest at defaults; longer
  // ones are cut at 128 bytes).
  explicit Cmos(const std::vector<uint8_t>& image = {});

  void SetTimeSource(std::function<RtcTime()> now) { Now_ = std::move(now); }

  // Port interface: 0x70 selects the register (bit 7 masks NMI), 0x71 reads
  // or writes it.
  void WriteIndex(uint8_t value) { Index_ = value & 0x7F; NmiMasked_ = (value & 0x80) != 0; }
  uint8_t ReadIndex() const { return Index_; }
  uint8_t ReadData() const { return Read(Index_); }
  void WriteData(uint8_t value) { Write(Index_, value); }
  bool NmiMasked() const { return NmiMasked_; }

  // Direct access by register (index masked to 0-127).
  uint8_t Read(uint8_t index) const;
  void Write(uint8_t index, uint8_t value);
  const std::array<uint8_t, kSize>& Ram() const { return Ram_; }

 private:
  std::array<uint8_t, kSize> Ram_{};
  uint8_t Index_ = 0;
  bool NmiMasked_ = false;
  std::function<RtcTime()> Now_;
};

}  // namespace emu
