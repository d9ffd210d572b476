// PciRootBridge: EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL of the board's segment 0,
// on a handle with the PciRoot(0x0) device path. Configuration reads and
// writes reach every bus of the segment through the board's configuration
// access; memory, I/O and DMA services are not modelled (EFI_UNSUPPORTED).
#pragma once

#include <cstdint>
#include <vector>

#include "emu/console/protocol_binding.h"
#include "emu/core/core.h"
#include "emu/devices/pci_io_device.h"
#include "uefi/protocol/pci_root_bridge_io.h"

namespace emu {

class PciRootBridge {
 public:
  PciRootBridge(Core& core, PciConfigAccess access);
  ~PciRootBridge();
  PciRootBridge(const PciRootBridge&) = delete;
  PciRootBridge& operator=(const PciRootBridge&) = delete;

  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Protocol() { return &Io_.Proto; }
  EFI_HANDLE Handle() const { return Handle_; }

  /// @retval EFI_SUCCESS            Count items of Width read from the address on
  /// @retval EFI_UNSUPPORTED        a register past 4 KiB or a device or function out of range
  /// @retval EFI_INVALID_PARAMETER  a NULL buffer, a width other than 8, 16 or 32 bits, or This is foreign
  static EFI_STATUS EFIAPI ConfigRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                      EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                      VOID* Buffer);
  /// Same results as ConfigRead.
  static EFI_STATUS EFIAPI ConfigWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                       EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                       VOID* Buffer);

 private:
  EFI_STATUS Access(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count, VOID* Buffer,
                    bool write);

  Core& Core_;
  ProtocolBinding<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, PciRootBridge> Io_{this};
  PciConfigAccess Access_;
  std::vector<uint8_t> Path_;
  EFI_HANDLE Handle_ = nullptr;
};

}  // namespace emu
