// Board: the simulated motherboard. It decodes I/O ports and memory-mapped
// registers (keyboard controller, CMOS/RTC, POST code port, reset control,
// PCI configuration space), models the processor (CPUID, MSRs, TSC) and
// collects status codes. It publishes VELK_HARDWARE_ACCESS_PROTOCOL, the
// status code protocol and PLATFORM_REGISTER_PROTOCOL on a platform handle; further devices register their
// ranges with RegisterIo / RegisterMmio.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "emu/board/board_config.h"
#include "emu/board/bus_map.h"
#include "emu/board/cmos.h"
#include "emu/board/cpu_model.h"
#include "emu/board/data_fabric.h"
#include "emu/board/pci_config_space.h"
#include "emu/board/platform_registers.h"
#include "emu/board/status_code_report.h"
#include "emu/board/tsc_counter.h"
#include "emu/core/core.h"
#include "uefi/protocol/status_code.h"
#include "uefi/protocol/velk_hardware_access.h"

namespace emu {

// Ports the board itself decodes.
constexpr uint16_t kPortKbcData = 0x60;
constexpr uint16_t kPortKbcStatus = 0x64;
constexpr uint16_t kPortCmosIndex = 0x70;
constexpr uint16_t kPortCmosData = 0x71;
constexpr uint16_t kPortPostCode = 0x80;
constexpr uint16_t kPortDelay = 0xEB;
constexpr uint16_t kPortPciConfigAddress = 0xCF8;
constexpr uint16_t kPortResetControl = 0xCF9;
constexpr uint16_t kPortPciConfigData = 0xCFC;

constexpr uint64_t kHardwareAccessRevision = 0x00010000;

class Board {
 public:
  explicit Board(Core& core, const BoardConfig& cfg = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Address decoding for further devices. False when the range is empty,
  // runs past the end of its space or overlaps a registered one.
  bool RegisterIo(uint16_t port, uint32_t count, BusReadFn read, BusWriteFn write);
  bool RegisterMmio(uint64_t base, uint64_t size, BusReadFn read, BusWriteFn write);

  // What the protocol services do, minus the clock tick (host modules and
  // tests call these directly).
  uint64_t IoRead(uint16_t port, uint8_t width);
  void IoWrite(uint16_t port, uint8_t width, uint64_t value);
  uint64_t MmioRead(uint64_t address, uint8_t width);
  void MmioWrite(uint64_t address, uint8_t width, uint64_t value);
  uint64_t ReadMsr(uint32_t index);
  void WriteMsr(uint32_t index, uint64_t value);
  CpuidResult Cpuid(uint32_t leaf, uint32_t subLeaf) const { return Cpu_.Cpuid(leaf, subLeaf); }
  uint64_t ReadTsc() const { return Tsc_.Read(); }
  void ReportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, uint32_t instance,
                        const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data);

  // The published interfaces and the handle that carries them.
  VELK_HARDWARE_ACCESS_PROTOCOL* HardwareAccess() { return &Hw_.Protocol; }
  EFI_STATUS_CODE_PROTOCOL* StatusCode() { return &StatusCode_; }
  EFI_HANDLE Handle() const { return Handle_; }
  EFI_STATUS InstallStatus() const { return InstallStatus_; }

  // Observations.
  const std::vector<StatusCodeReport>& Reports() const { return Reports_; }
  const std::vector<uint32_t>& PostCodes() const { return PostCodes_; }
  uint8_t ResetControl() const { return ResetControl_; }

  // Devices.
  PciConfigSpace& Pci() { return Pci_; }
  DataFabric& Fabric() { return *Fabric_; }
  PlatformRegisters& Registers() { return Registers_; }
  Cmos& CmosRam() { return Cmos_; }
  CpuModel& Cpu() { return Cpu_; }
  TscCounter& Tsc() { return Tsc_; }
  const BoardConfig& Config() const { return Config_; }
  // Queues a byte for the keyboard controller's data port.
  void InjectKeyboardByte(uint8_t b) { KbcOutput_.push_back(b); }

 private:
  struct HwInstance {
    VELK_HARDWARE_ACCESS_PROTOCOL Protocol;
    Board* Owner;
  };
  static Board* FromHw(VELK_HARDWARE_ACCESS_PROTOCOL* p);
  static UINT64 EFIAPI HwIoRead(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT16 Port, UINT8 Width);
  static VOID EFIAPI HwIoWrite(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT16 Port, UINT8 Width, UINT64 Value);
  static UINT64 EFIAPI HwMmioRead(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT64 Address, UINT8 Width);
  static VOID EFIAPI HwMmioWrite(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT64 Address, UINT8 Width, UINT64 Value);
  static UINT64 EFIAPI HwReadMsr(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT32 Index);
  static VOID EFIAPI HwWriteMsr(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT32 Index, UINT64 Value);
  static VOID EFIAPI HwCpuid(VELK_HARDWARE_ACCESS_PROTOCOL* This, UINT32 Leaf, UINT32 SubLeaf, UINT32* Eax,
                             UINT32* Ebx, UINT32* Ecx, UINT32* Edx);
  static UINT64 EFIAPI HwReadTsc(VELK_HARDWARE_ACCESS_PROTOCOL* This);
  static EFI_STATUS EFIAPI ScReportStatusCode(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                              UINT32 Instance, CONST EFI_GUID* CallerId,
                                              EFI_STATUS_CODE_DATA* Data);

  void RegisterBoardPorts();
  void KbcCommand(uint8_t cmd);
  void ResetControlWrite(uint8_t value);
  [[noreturn]] void Reset(EFI_RESET_TYPE type, const char* via);
  void NoteUnknownMsr(uint32_t index, const char* op);
  void Install();
  void Uninstall();

  Core& Core_;
  BoardConfig Config_;
  BusMap Io_;
  BusMap Mmio_;
  PciConfigSpace Pci_;
  std::unique_ptr<DataFabric> Fabric_;
  PlatformRegisters Registers_;
  Cmos Cmos_;
  CpuModel Cpu_;
  TscCounter Tsc_;
  int64_t RtcEpoch_ = 0;

  HwInstance Hw_{};
  EFI_STATUS_CODE_PROTOCOL StatusCode_{};
  EFI_HANDLE Handle_ = nullptr;
  EFI_STATUS InstallStatus_ = EFI_NOT_STARTED;

  std::vector<StatusCodeReport> Reports_;
  std::vector<uint32_t> PostCodes_;
  uint32_t LastPostCode_ = 0;
  uint8_t ResetControl_ = 0;
  uint32_t PciConfigAddress_ = 0;
  std::deque<uint8_t> KbcOutput_;
  uint8_t KbcLastData_ = 0;
  uint8_t KbcCommandByte_ = 0x45;  // translate, system flag, keyboard interrupt
  bool KbcExpectCommandByte_ = false;
  std::set<std::pair<uint32_t, bool>> UnknownMsrsSeen_;
};

}  // namespace emu
