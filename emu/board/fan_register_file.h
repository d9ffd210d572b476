// FanRegisterFile: the byte registers of the board's fan hardware, and the
// log of every access to them in order. Three units:
//   fan controller    configuration registers by function number (0-255)
//                     and curve registers by bank (0-255), 256 each;
//   hardware monitor  banks of 256 registers; in bank 5, registers
//                     0x4A-0x4F belong to the channel selected by 0x43;
//   fan drive         the 32-bit registers at 0xFEC30000, 0xFEC30004 and
//                     0xFEC30008 and the I/O port 0x2A2.
// Every access is recorded as a "fan_register" event (unit, space, the
// address, op "read"/"write", value).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu/core/recorder.h"

namespace emu {

enum class FanUnit { Controller, Monitor, Drive };

// One access, as recorded.
struct FanAccess {
  FanUnit Unit = FanUnit::Controller;
  std::string Space;   // "config", "bank", "mmio", "io"
  uint32_t Group = 0;  // function, bank, or 0
  uint64_t Address = 0;  // register, physical address or port
  uint32_t Channel = 0;  // hardware-monitor channel of a channel register, else 0
  bool Write = false;
  uint64_t Value = 0;
};

class FanRegisterFile {
 public:
  static constexpr uint64_t kDriveBase = 0xFEC30000;
  static constexpr uint64_t kDriveSize = 12;
  static constexpr uint16_t kDrivePort = 0x2A2;
  static constexpr uint8_t kMonitorFanBank = 5;
  static constexpr uint8_t kMonitorChannelSelect = 0x43;

  // Recorder may be null (no record).
  explicit FanRegisterFile(Recorder* recorder);

  uint8_t ReadConfig(uint8_t function, uint8_t reg);
  void WriteConfig(uint8_t function, uint8_t reg, uint8_t value);
  uint8_t ReadBank(uint8_t bank, uint8_t reg);
  void WriteBank(uint8_t bank, uint8_t reg, uint8_t value);
  uint8_t ReadMonitor(uint8_t bank, uint8_t reg);
  void WriteMonitor(uint8_t bank, uint8_t reg, uint8_t value);
  // Offset from kDriveBase, width 1, 2 or 4 within the 12 bytes.
  uint64_t ReadDrive(uint64_t offset, uint8_t width);
  void WriteDrive(uint64_t offset, uint8_t width, uint64_t value);
  uint8_t ReadPort();
  void WritePort(uint8_t value);

  // The values, without recording an access (the model and the tests).
  uint8_t Config(uint8_t function, uint8_t reg) const { return Config_[function][reg]; }
  uint8_t Bank(uint8_t bank, uint8_t reg) const { return Banks_[bank][reg]; }
  uint8_t Monitor(uint8_t bank, uint8_t reg) const { return Monitor_[bank][reg]; }
  // A channel register (0x4A-0x4F) of hardware-monitor channel `channel`.
  uint8_t MonitorChannel(uint8_t channel, uint8_t reg) const;
  uint32_t Drive(unsigned index) const { return Drive_[index]; }
  uint8_t Port() const { return Port_; }
  // Sets a value as the hardware would (the model's readouts), unrecorded.
  void SetMonitor(uint8_t bank, uint8_t reg, uint8_t value) { Monitor_[bank][reg] = value; }
  void SetBank(uint8_t bank, uint8_t reg, uint8_t value) { Banks_[bank][reg] = value; }
  void SetMonitorChannel(uint8_t channel, uint8_t reg, uint8_t value) {
    if (reg >= 0x4A && reg <= 0x4F) Channels_[channel][reg - 0x4A] = value;
  }

  const std::vector<FanAccess>& Accesses() const { return Log_; }
  void ClearAccesses() { Log_.clear(); }

 private:
  bool IsChannelRegister(uint8_t bank, uint8_t reg) const {
    return bank == kMonitorFanBank && reg >= 0x4A && reg <= 0x4F;
  }
  void Note(FanAccess access);

  Recorder* Rec_;
  std::array<std::array<uint8_t, 256>, 256> Config_{};
  std::array<std::array<uint8_t, 256>, 256> Banks_{};
  std::array<std::array<uint8_t, 256>, 256> Monitor_{};
  std::map<uint8_t, std::array<uint8_t, 6>> Channels_;  // hardware-monitor channel -> 0x4A-0x4F
  std::array<uint32_t, 3> Drive_{};
  uint8_t Port_ = 0;
  std::vector<FanAccess> Log_;
};

const char* FanUnitName(FanUnit unit);

}  // namespace emu
