// FanHardware: the board's fan hardware. It publishes FAN_CONTROLLER_PROTOCOL
// and HARDWARE_MONITOR_PROTOCOL on a handle of its own, decodes the fan
// drive registers (0xFEC30000-0xFEC3000B) and port 0x2A2 on the board's
// buses (the driver reaches them through the hardware-access interface),
// keeps every register in a FanRegisterFile that records each access, and
// runs the FanModel behind the readouts.
//
// Readouts: hardware-monitor bank 4 holds, refreshed at every read of it,
// the speed of each header in RPM as two bytes, high then low, at
// 2 x n and 2 x n + 1 for the n-th header of FanHeaders() (fan-id order),
// and the CPU, system and M.2 temperatures in degrees at 0x40, 0x41, 0x42.
#pragma once

#include <cstdint>

#include "emu/board/board.h"
#include "emu/board/fan_model.h"
#include "emu/board/fan_register_file.h"
#include "emu/core/core.h"
#include "uefi/protocol/fan_controller.h"
#include "uefi/protocol/hardware_monitor.h"

namespace emu {

class FanHardware {
 public:
  static constexpr uint8_t kReadoutBank = 4;
  static constexpr uint8_t kTemperatureReadouts = 0x40;

  // Registers the ranges on board and installs both protocols. The
  // registers start as the board's fan firmware leaves them at power-on.
  FanHardware(Core& core, Board& board);
  ~FanHardware();
  FanHardware(const FanHardware&) = delete;
  FanHardware& operator=(const FanHardware&) = delete;

  FanRegisterFile& Registers() { return Regs_; }
  const FanRegisterFile& Registers() const { return Regs_; }
  const FanModel& Model() const { return Model_; }
  EFI_HANDLE Handle() const { return Handle_; }
  EFI_STATUS InstallStatus() const { return InstallStatus_; }
  FAN_CONTROLLER_PROTOCOL* Controller() { return &Controller_.Interface; }
  HARDWARE_MONITOR_PROTOCOL* Monitor() { return &Monitor_.Interface; }

  // Writes the readouts of bank 4 for platform time nowNs.
  void RefreshReadouts(uint64_t nowNs);

 private:
  struct ControllerWrapper {
    FAN_CONTROLLER_PROTOCOL Interface;
    FanHardware* Self;
  };
  struct MonitorWrapper {
    HARDWARE_MONITOR_PROTOCOL Interface;
    FanHardware* Self;
  };
  static FanHardware* From(FAN_CONTROLLER_PROTOCOL* p);
  static FanHardware* From(HARDWARE_MONITOR_PROTOCOL* p);
  static EFI_STATUS EFIAPI ReadConfig(FAN_CONTROLLER_PROTOCOL* This, UINT8 Function, UINT8 Register, UINT8* Value);
  static EFI_STATUS EFIAPI WriteConfig(FAN_CONTROLLER_PROTOCOL* This, UINT8 Function, UINT8 Register, UINT8 Value);
  static EFI_STATUS EFIAPI ControllerReserved(FAN_CONTROLLER_PROTOCOL* This);
  static EFI_STATUS EFIAPI ReadBank(FAN_CONTROLLER_PROTOCOL* This, UINT8 Bank, UINT8 Register, UINT8* Value);
  static EFI_STATUS EFIAPI WriteBank(FAN_CONTROLLER_PROTOCOL* This, UINT8 Bank, UINT8 Register, UINT8 Value);
  static EFI_STATUS EFIAPI MonitorRead(HARDWARE_MONITOR_PROTOCOL* This, UINT8 Bank, UINT8 Register, UINT8* Value);
  static EFI_STATUS EFIAPI MonitorReserved(HARDWARE_MONITOR_PROTOCOL* This);
  static EFI_STATUS EFIAPI MonitorWrite(HARDWARE_MONITOR_PROTOCOL* This, UINT8 Bank, UINT8 Register, UINT8 Value);

  void PowerOnDefaults();

  Core& Core_;
  FanRegisterFile Regs_;
  FanModel Model_;
  ControllerWrapper Controller_{};
  MonitorWrapper Monitor_{};
  EFI_HANDLE Handle_ = nullptr;
  EFI_STATUS InstallStatus_ = EFI_NOT_STARTED;
};

}  // namespace emu
