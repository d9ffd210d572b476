// BoardInfoProviders: the board's information providers for the setup
// program, on a handle of their own: PLATFORM_INFO_PROTOCOL (reference
// clock, memory clock and size), SENSOR_PROTOCOL (temperatures, voltages,
// fan speeds, fed by the fan model), PROCESSOR_NAME_PROTOCOL,
// DIMM_INFO_PROTOCOL (eight slots, some empty) and the six voltage readers
// (each on a handle of its own, as each rail's driver installs it). A test
// or the board file changes a value with SetSensor, SetVoltageReader,
// SetDimm and Info(); a script changes a sensor during a run with its
// `sensor ID VALUE` command (Command).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emu/board/fan_hardware.h"
#include "emu/core/core.h"
#include "uefi/protocol/dimm_info.h"
#include "uefi/protocol/platform_info.h"
#include "uefi/protocol/processor_name.h"
#include "uefi/protocol/sensor.h"
#include "uefi/protocol/voltage_reader.h"

namespace emu {

// The voltage readers in the order of the setup program's voltage rows
// (SetVoltageReader and the board file's "voltage_reader = N MV").
constexpr unsigned kVoltageReaderCount = 6;
extern const EFI_GUID* const kVoltageReaderGuids[kVoltageReaderCount];

struct DimmModule {
  std::u16string Text;
  uint64_t SizeMb;
  uint64_t SpeedMhz;
};

class BoardInfoProviders {
 public:
  // Installs the four protocols (one instance at a time: the sensor and
  // DIMM services are called without an instance pointer).
  BoardInfoProviders(Core& core, FanHardware& fans);
  ~BoardInfoProviders();
  BoardInfoProviders(const BoardInfoProviders&) = delete;
  BoardInfoProviders& operator=(const BoardInfoProviders&) = delete;

  EFI_STATUS InstallStatus() const { return InstallStatus_; }
  PLATFORM_INFO_PROTOCOL& Info() { return Info_; }
  // A fixed reading for a sensor id or fan channel in place of the model's.
  void SetSensor(uint32_t id, int32_t value) { Overrides_[id] = value; }
  void SetVoltageReader(unsigned reader, uint64_t millivolts) {
    if (reader < kVoltageReaderCount) ReaderMv_[reader] = millivolts;
  }
  // A script's platform command {"sensor", ID, VALUE}: SetSensor from this
  // point of the run, recorded as "sensor_set" {id, value}. False (and
  // nothing changed) for another command or words that are no id and
  // 32-bit reading.
  bool Command(const std::vector<std::string>& args);
  uint64_t VoltageReader(unsigned reader) const { return reader < kVoltageReaderCount ? ReaderMv_[reader] : 0; }
  // Fills (or with nullopt empties) a slot.
  void SetDimm(unsigned slot, std::optional<DimmModule> module);

  // Records "board_info" {status, processor, reference_clock, memory_mhz,
  // memory_mb, dimm_mb (per slot, 0 empty), fixed_sensors (id:value,...),
  // voltage_readers_mv} as the providers stand.
  void RecordState() const;

  // What the services return.
  int32_t Temperature(uint32_t id) const;
  int32_t Voltage(uint32_t id) const;
  int32_t Fan(uint32_t channel) const;
  // The fan channel of a setup fan id (14-33), 0 for none.
  static uint32_t FanChannel(uint32_t fanId);

 private:
  static INT32 EFIAPI ReadTemperature(UINT32 Id);
  static INT32 EFIAPI ReadVoltage(UINT32 Id);
  static INT32 EFIAPI ReadFan(UINT32 Channel);
  static EFI_STATUS EFIAPI GetRecord(PROCESSOR_NAME_PROTOCOL* This, UINTN Index, PROCESSOR_NAME_RECORD** Record);
  static EFI_STATUS EFIAPI GetSlot(UINTN Slot, DIMM_INFO_RECORD* Record);
  template <unsigned N>
  static EFI_STATUS EFIAPI ReadRail(UINT64* Millivolts);

  Core& Core_;
  FanHardware& Fans_;
  PLATFORM_INFO_PROTOCOL Info_{};
  SENSOR_PROTOCOL Sensor_{};
  PROCESSOR_NAME_PROTOCOL Names_{};
  DIMM_INFO_PROTOCOL Dimms_{};
  PROCESSOR_NAME_RECORD NameRecord_{};
  std::map<uint32_t, int32_t> Overrides_;
  std::optional<DimmModule> Slots_[DIMM_INFO_SLOTS];
  VOLTAGE_READER_PROTOCOL Readers_[kVoltageReaderCount]{};
  EFI_HANDLE ReaderHandles_[kVoltageReaderCount]{};
  // VDDCR SoC, VDDP, DRAM, DRAM termination, VDDG, 1.8 V standby.
  uint64_t ReaderMv_[kVoltageReaderCount] = {1100, 900, 1200, 600, 950, 1800};
  EFI_HANDLE Handle_ = nullptr;
  EFI_STATUS InstallStatus_ = EFI_NOT_STARTED;
};

}  // namespace emu
