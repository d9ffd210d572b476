// The board's fan hardware: see fan_hardware.h.
#include "emu/board/fan_hardware.h"

namespace emu {

// Connects the firmware-facing fan protocols and the board's buses to one FanRegisterFile. Each
// protocol call recovers its FanHardware through From() and ends in a recorded register access,
// while bus accesses arrive through the callbacks registered here. Reads of the readout bank first
// run the model over the same registers, so newly programmed curves show in the next speed read.
// The callbacks and both wrappers hold this object's address, so it must stay in place and outlive
// any access made through them.
FanHardware::FanHardware(Core& core, Board& board) : Core_(core), Regs_(&core.GetRecorder()), Model_(Regs_) {
  PowerOnDefaults();
  // The tables are filled by position, so the order must match the members of the protocol
  // structs, reserved slots included.
  Controller_.Interface = {&ReadConfig, &WriteConfig, &ControllerReserved, &ControllerReserved, &ReadBank,
                           &WriteBank};
  Controller_.Self = this;
  Monitor_.Interface = {&MonitorRead, &MonitorReserved, &MonitorWrite};
  Monitor_.Self = this;
  board.RegisterMmio(
      FanRegisterFile::kDriveBase, FanRegisterFile::kDriveSize,
      [this](uint64_t offset, uint8_t width) { return Regs_.ReadDrive(offset, width); },
      [this](uint64_t offset, uint8_t width, uint64_t value) { Regs_.WriteDrive(offset, width, value); });
  board.RegisterIo(
      FanRegisterFile::kDrivePort, 1, [this](uint64_t, uint8_t) -> uint64_t { return Regs_.ReadPort(); },
      [this](uint64_t, uint8_t, uint64_t value) { Regs_.WritePort(static_cast<uint8_t>(value)); });
  // Runs last because callers can locate the protocols as soon as this returns; tables, Self
  // pointers and registers must be ready by then. Handle_ is null on entry, which asks for a new
  // handle.
  InstallStatus_ = Core_.BootServices()->InstallMultipleProtocolInterfaces(
      &Handle_, GuidPtr(gFanControllerProtocolGuid), &Controller_.Interface, GuidPtr(gHardwareMonitorProtocolGuid),
      &Monitor_.Interface, nullptr);
}

FanHardware::~FanHardware() {
  // Uninstalls only what was really installed, and with the same interface pointers, since boot
  // services match on them.
  if (Handle_ != nullptr && !EFI_ERROR(InstallStatus_)) {
    Core_.BootServices()->UninstallMultipleProtocolInterfaces(Handle_, GuidPtr(gFanControllerProtocolGuid),
                                                              &Controller_.Interface,
                                                              GuidPtr(gHardwareMonitorProtocolGuid),
                                                              &Monitor_.Interface, nullptr);
  }
}

// The curves the board's own fan firmware programs before any setup runs:
// every channel from 100 at 30 degrees to full duty at 70, the hardware
// monitor's channels enabled on a three-point curve, every header in PWM.
void FanHardware::PowerOnDefaults() {
  for (uint8_t c = 1; c <= 6; ++c) {
    // Channels 1-4 sit at 0x60, 0x68, 0x70 and 0x78; channels 5 and 6 continue at 0xA0 and 0xA8.
    // Bank0Base() in the model must use the same layout.
    const uint8_t b0 = static_cast<uint8_t>(c <= 4 ? 0x60 + 8 * (c - 1) : 0x60 + 8 * (c + 3));
    Regs_.SetBank(0, b0 + 0, 0x80);
    Regs_.SetBank(0, b0 + 1, 30);
    Regs_.SetBank(0, b0 + 2, 70);
    Regs_.SetBank(0, b0 + 3, 100);
    // The slope is in eighths of a duty step per degree: 100 + 31 * (70 - 30) / 8 = 255, so the
    // ramp meets full duty without a jump. The model masks bit 7 off.
    Regs_.SetBank(0, b0 + 4, 0x80 | 31);  // bit 7 is the hardware's own
  }
  // 0x3C sets bits 2-5, the enable bits of monitor channels 10-13.
  Regs_.SetMonitor(5, 0x69, 0x3C);
  const uint8_t points[6] = {30, 100, 50, 180, 70, 255};  // 0x4A-0x4F: tA dA tB dB tC dC
  for (const FanHeader& h : FanHeaders()) {
    if (h.MonitorChannel == 0) continue;
    // Goes past the channel select, so register 0x43 keeps its value and nothing is logged.
    for (uint8_t i = 0; i < 6; ++i) Regs_.SetMonitorChannel(h.MonitorChannel, static_cast<uint8_t>(0x4A + i), points[i]);
  }
}

void FanHardware::RefreshReadouts(uint64_t nowNs) {
  const std::vector<FanHeader>& headers = FanHeaders();
  for (size_t n = 0; n < headers.size(); ++n) {
    const uint32_t rpm = Model_.Rpm(headers[n], nowNs);
    // 2400 RPM is 0x0960, stored as 0x09 then 0x60. Ten headers fill 0x00-0x13, well below the
    // temperatures at 0x40.
    Regs_.SetMonitor(kReadoutBank, static_cast<uint8_t>(2 * n), static_cast<uint8_t>(rpm >> 8));
    Regs_.SetMonitor(kReadoutBank, static_cast<uint8_t>(2 * n + 1), static_cast<uint8_t>(rpm));
  }
  Regs_.SetMonitor(kReadoutBank, kTemperatureReadouts + 0,
                   static_cast<uint8_t>(FanModel::Temperature(FanSensor::Cpu, nowNs)));
  Regs_.SetMonitor(kReadoutBank, kTemperatureReadouts + 1,
                   static_cast<uint8_t>(FanModel::Temperature(FanSensor::System, nowNs)));
  Regs_.SetMonitor(kReadoutBank, kTemperatureReadouts + 2,
                   static_cast<uint8_t>(FanModel::Temperature(FanSensor::M2, nowNs)));
}

FanHardware* FanHardware::From(FAN_CONTROLLER_PROTOCOL* p) {
  // The cast holds only while Interface is the first member of the wrapper, so that both share one
  // address.
  return p == nullptr ? nullptr : reinterpret_cast<ControllerWrapper*>(p)->Self;
}

FanHardware* FanHardware::From(HARDWARE_MONITOR_PROTOCOL* p) {
  return p == nullptr ? nullptr : reinterpret_cast<MonitorWrapper*>(p)->Self;
}

EFI_STATUS EFIAPI FanHardware::ReadConfig(FAN_CONTROLLER_PROTOCOL* This, UINT8 Function, UINT8 Register,
                                          UINT8* Value) {
  FanHardware* self = From(This);
  if (self == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  *Value = self->Regs_.ReadConfig(Function, Register);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FanHardware::WriteConfig(FAN_CONTROLLER_PROTOCOL* This, UINT8 Function, UINT8 Register,
                                           UINT8 Value) {
  FanHardware* self = From(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  self->Regs_.WriteConfig(Function, Register, Value);
  return EFI_SUCCESS;
}

// Fills both reserved slots of the controller table, so a call there gets an error instead of a
// jump through null.
EFI_STATUS EFIAPI FanHardware::ControllerReserved(FAN_CONTROLLER_PROTOCOL*) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI FanHardware::ReadBank(FAN_CONTROLLER_PROTOCOL* This, UINT8 Bank, UINT8 Register, UINT8* Value) {
  FanHardware* self = From(This);
  if (self == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  *Value = self->Regs_.ReadBank(Bank, Register);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FanHardware::WriteBank(FAN_CONTROLLER_PROTOCOL* This, UINT8 Bank, UINT8 Register, UINT8 Value) {
  FanHardware* self = From(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  self->Regs_.WriteBank(Bank, Register, Value);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FanHardware::MonitorRead(HARDWARE_MONITOR_PROTOCOL* This, UINT8 Bank, UINT8 Register,
                                           UINT8* Value) {
  FanHardware* self = From(This);
  if (self == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  // Must precede the read, which returns the stored byte. It also replaces whatever a caller wrote
  // to the readout registers of this bank.
  if (Bank == kReadoutBank) self->RefreshReadouts(self->Core_.GetClock().NowNs());
  *Value = self->Regs_.ReadMonitor(Bank, Register);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FanHardware::MonitorReserved(HARDWARE_MONITOR_PROTOCOL*) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI FanHardware::MonitorWrite(HARDWARE_MONITOR_PROTOCOL* This, UINT8 Bank, UINT8 Register,
                                            UINT8 Value) {
  FanHardware* self = From(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  self->Regs_.WriteMonitor(Bank, Register, Value);
  return EFI_SUCCESS;
}

}  // namespace emu
