// DriverHealthDevice: a storage controller in a RAID mode whose driver
// publishes EFI_DRIVER_HEALTH_PROTOCOL for the controller and its two
// member disks. The driver is a proper UEFI driver: its Driver Binding (on
// a handle of its own, the agent of its opens) starts on the controller by
// opening the controller's device path BY_DRIVER and creating the two
// children (each opening it BY_CHILD_CONTROLLER); Stop undoes that. The
// controller carries the health protocol, Component Name 2 and the
// volume's Simple File System, a host directory with the removable-media
// loader, which refuses every access while the controller is not healthy.
//
// The states of the three nodes (controller, member 0, member 1) are the
// board's or a test's choice. Repair turns a node in Repair Required into
// Healthy (unless the board says repairs fail); a start of the driver after
// a stop (a reconnect) turns a node in Reconnect Required into Healthy. Every
// status query with messages hands out MessageCount messages of the
// driver's own string package, and a node in Configuration Required names
// that package as its form (or the formset a test chose).
//
// Records "driver_health" {op, node, state[, messages][, result]}: op
// "status" for each query of one node (node -1: the driver as a whole),
// "repair", "start" and "stop".
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "emu/console/protocol_binding.h"
#include "emu/devices/host_directory_fs.h"
#include "uefi/protocol/component_name2.h"
#include "uefi/protocol/driver_binding.h"
#include "uefi/protocol/driver_health.h"

namespace emu {

struct DriverHealthConfig {
  // Controller, member disk 0, member disk 1.
  std::array<EFI_DRIVER_HEALTH_STATUS, 3> States{EfiDriverHealthStatusHealthy, EfiDriverHealthStatusHealthy,
                                                 EfiDriverHealthStatusHealthy};
  unsigned MessageCount = 1;  // messages per query, at most kMaxMessages
  bool RepairFixes = true;
  std::string HostDir;        // the volume; created with the loader when missing
};

// "healthy", "repair", "config", "failed", "reconnect", "reboot".
bool DriverHealthStateFromName(const std::string& name, EFI_DRIVER_HEALTH_STATUS* state);

class DriverHealthDevice {
 public:
  static constexpr unsigned kMaxMessages = 20;
  static constexpr UINT8 kPciDevice = 0x17;

  DriverHealthDevice(Core& core, const DriverHealthConfig& config);
  ~DriverHealthDevice();
  DriverHealthDevice(const DriverHealthDevice&) = delete;
  DriverHealthDevice& operator=(const DriverHealthDevice&) = delete;

  EFI_HANDLE Controller() const { return Controller_; }
  EFI_HANDLE Child(size_t i) const { return Children_[i]; }
  EFI_HANDLE DriverHandle() const { return Agent_; }
  EFI_HII_HANDLE Strings() const { return Strings_; }
  // The form a node in Configuration Required names: Form (a test's formset),
  // or the driver's string package while it is null.
  void SetForm(EFI_HII_HANDLE Form) { Form_ = Form; }
  EFI_DRIVER_HEALTH_PROTOCOL* Protocol() { return &Health_.Proto; }
  EFI_DRIVER_HEALTH_STATUS State(size_t node) const { return Config_.States[node]; }
  void SetState(size_t node, EFI_DRIVER_HEALTH_STATUS state) { Config_.States[node] = state; }
  unsigned Repairs() const { return Repairs_; }
  // The controller's path, PciRoot(0x0)/Pci(0x17,0x0), end node included.
  const std::vector<uint8_t>& ControllerPath() const { return ControllerPath_; }
  // The text of message string i (0-based) of the driver's package.
  static std::u16string MessageText(unsigned i);

 private:
  int NodeOf(EFI_HANDLE controller, EFI_HANDLE child) const;
  void RegisterStrings();
  EFI_STATUS StartDriver();
  EFI_STATUS StopDriver(UINTN children);

  static EFI_STATUS EFIAPI GetHealthStatus(EFI_DRIVER_HEALTH_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                           EFI_HANDLE ChildHandle, EFI_DRIVER_HEALTH_STATUS* HealthStatus,
                                           EFI_DRIVER_HEALTH_HII_MESSAGE** MessageList, EFI_HII_HANDLE* FormHiiHandle);
  static EFI_STATUS EFIAPI Repair(EFI_DRIVER_HEALTH_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                  EFI_HANDLE ChildHandle, EFI_DRIVER_HEALTH_REPAIR_NOTIFY RepairNotify);
  static EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                     EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
  static EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                 EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);
  static EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer);
  static EFI_STATUS EFIAPI GetDriverName(EFI_COMPONENT_NAME2_PROTOCOL* This, CHAR8* Language, CHAR16** DriverName);
  static EFI_STATUS EFIAPI GetControllerName(EFI_COMPONENT_NAME2_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                             EFI_HANDLE ChildHandle, CHAR8* Language, CHAR16** ControllerName);

  Core& Core_;
  DriverHealthConfig Config_;
  ProtocolBinding<EFI_DRIVER_HEALTH_PROTOCOL, DriverHealthDevice> Health_{this};
  ProtocolBinding<EFI_DRIVER_BINDING_PROTOCOL, DriverHealthDevice> Binding_{this};
  ProtocolBinding<EFI_COMPONENT_NAME2_PROTOCOL, DriverHealthDevice> Names_{this};
  std::unique_ptr<HostDirectoryFs> Fs_;
  std::vector<uint8_t> ControllerPath_;
  std::array<std::vector<uint8_t>, 2> ChildPaths_;
  EFI_HANDLE Controller_ = nullptr;
  EFI_HANDLE Agent_ = nullptr;
  std::array<EFI_HANDLE, 2> Children_{};
  EFI_HII_HANDLE Strings_ = nullptr;
  EFI_HII_HANDLE Form_ = nullptr;
  bool Started_ = false;
  unsigned Starts_ = 0;
  unsigned Repairs_ = 0;
};

}  // namespace emu
