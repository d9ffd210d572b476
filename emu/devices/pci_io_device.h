// PciIoDevice: EFI_PCI_IO_PROTOCOL of one PCI function of the board, as the
// PCI bus driver leaves it on the function's handle: its location and its
// configuration space (through the board's configuration access). Memory,
// I/O, DMA and attribute services are not modelled and answer
// EFI_UNSUPPORTED.
#pragma once

#include <cstdint>
#include <functional>

#include "emu/console/protocol_binding.h"
#include "uefi/protocol/pci_io.h"

namespace emu {

// Configuration reads and writes of the board (width 1, 2 or 4).
struct PciConfigAccess {
  std::function<uint32_t(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width)> Read;
  std::function<void(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, uint8_t width, uint32_t value)> Write;
};

// Count accesses of Size bytes (1, 2 or 4) from register Reg on through
// `access`, into or out of Buffer. EFI_UNSUPPORTED past the 4 KiB space.
EFI_STATUS CopyConfigSpace(const PciConfigAccess& access, uint8_t bus, uint8_t dev, uint8_t fn, uint32_t reg,
                           uint8_t size, UINTN count, VOID* buffer, bool write);

class PciIoDevice {
 public:
  PciIoDevice(uint8_t bus, uint8_t dev, uint8_t fn, PciConfigAccess access);
  PciIoDevice(const PciIoDevice&) = delete;
  PciIoDevice& operator=(const PciIoDevice&) = delete;

  EFI_PCI_IO_PROTOCOL* Protocol() { return &Io_.Proto; }

  /// @retval EFI_SUCCESS            segment 0 and the function's bus, device and function
  /// @retval EFI_INVALID_PARAMETER  a NULL argument, or This is foreign
  static EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* Segment, UINTN* Bus, UINTN* Device,
                                       UINTN* Function);
  /// @retval EFI_SUCCESS            Count items of Width read from Offset on
  /// @retval EFI_UNSUPPORTED        past the 4 KiB configuration space
  /// @retval EFI_INVALID_PARAMETER  a NULL buffer, a width other than 8, 16 or 32 bits, or This is foreign
  static EFI_STATUS EFIAPI ConfigRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                      UINTN Count, VOID* Buffer);
  /// Same results as ConfigRead.
  static EFI_STATUS EFIAPI ConfigWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                       UINTN Count, VOID* Buffer);

 private:
  EFI_STATUS Access(EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count, VOID* Buffer, bool write);

  ProtocolBinding<EFI_PCI_IO_PROTOCOL, PciIoDevice> Io_{this};
  uint8_t Bus_, Dev_, Fn_;
  PciConfigAccess Access_;
};

}  // namespace emu
