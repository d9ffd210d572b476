// PCI I/O of the board's functions: see pci_io_device.h.
#include "emu/devices/pci_io_device.h"

#include <cstring>

#include "emu/core/core.h"

namespace emu {

namespace {

// The services the platform does not model.
EFI_STATUS EFIAPI PollIoMem(EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINT64, UINT64,
                            UINT64, UINT64*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI IoMem(EFI_PCI_IO_PROTOCOL*, EFI_PCI_IO_PROTOCOL_WIDTH, UINT8, UINT64, UINTN, VOID*) {
  return EFI_UNSUPPORTED;
}

}  // namespace

// Points the memory and I/O entries at stubs, so that calling them yields a status. Nothing is
// installed on a handle here; Protocol() gives the interface to whoever does that.
PciIoDevice::PciIoDevice(uint8_t bus, uint8_t dev, uint8_t fn, PciConfigAccess access)
    : Bus_(bus), Dev_(dev), Fn_(fn), Access_(std::move(access)) {
  EFI_PCI_IO_PROTOCOL& p = Io_.Proto;
  p.PollMem = PollIoMem;
  p.PollIo = PollIoMem;
  p.Mem = {IoMem, IoMem};
  p.Io = {IoMem, IoMem};
  p.Pci = {ConfigRead, ConfigWrite};
  p.GetLocation = GetLocation;
}

EFI_STATUS EFIAPI PciIoDevice::GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* Segment, UINTN* Bus, UINTN* Device,
                                           UINTN* Function) {
  CurrentCore().Tick();
  PciIoDevice* self = decltype(Io_)::From(This);
  // Every pointer is checked before the first write, so a refused call leaves the outputs
  // untouched.
  if (!self || !Segment || !Bus || !Device || !Function) return EFI_INVALID_PARAMETER;
  *Segment = 0;
  *Bus = self->Bus_;
  *Device = self->Dev_;
  *Function = self->Fn_;
  return EFI_SUCCESS;
}

// Shared with the PCI root bridge. Each item is one access at reg + i * size, passed between the
// buffer and the callback in a 32-bit value.
EFI_STATUS CopyConfigSpace(const PciConfigAccess& access, uint8_t bus, uint8_t dev, uint8_t fn, uint32_t reg,
                           uint8_t size, UINTN count, VOID* buffer, bool write) {
  // Limiting count first keeps the product from overflowing. Four bytes at 0xFFC end at 4096 and
  // pass; at 0xFFD they end at 4097 and are refused.
  if (count > 4096 || (uint64_t)reg + (uint64_t)count * size > 4096) return EFI_UNSUPPORTED;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (UINTN i = 0; i < count; ++i) {
    const uint16_t at = (uint16_t)(reg + i * size);
    uint32_t v = 0;
    if (write) {
      // Copying bytes allows an unaligned buffer, and the zeroed value keeps the unused upper
      // bytes clear: on a little-endian host, bytes 34 12 with size 2 give 0x1234.
      memcpy(&v, bytes + i * size, size);
      // Without a Write callback the value is dropped and the call still succeeds.
      if (access.Write) access.Write(bus, dev, fn, at, size, v);
    } else {
      // Without a Read callback all bits read as ones, as PCI reads of an absent function do.
      v = access.Read ? access.Read(bus, dev, fn, at, size) : 0xFFFFFFFFu;
      memcpy(bytes + i * size, &v, size);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PciIoDevice::Access(EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count, VOID* Buffer,
                               bool write) {
  // The enumerators for 8, 16 and 32 bits are 0, 1 and 2, so the shift below gives 1, 2 or 4
  // bytes; larger values, such as the 64-bit and FIFO widths, stop here.
  if (Buffer == nullptr || Width > EfiPciIoWidthUint32) return EFI_INVALID_PARAMETER;
  return CopyConfigSpace(Access_, Bus_, Dev_, Fn_, Offset, (uint8_t)(1u << Width), Count, Buffer, write);
}

EFI_STATUS EFIAPI PciIoDevice::ConfigRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                          UINTN Count, VOID* Buffer) {
  CurrentCore().Tick();
  PciIoDevice* self = decltype(Io_)::From(This);
  // A null self means that This does not belong to a PciIoDevice.
  return self ? self->Access(Width, Offset, Count, Buffer, false) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI PciIoDevice::ConfigWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                           UINT32 Offset, UINTN Count, VOID* Buffer) {
  CurrentCore().Tick();
  PciIoDevice* self = decltype(Io_)::From(This);
  return self ? self->Access(Width, Offset, Count, Buffer, true) : EFI_INVALID_PARAMETER;
}

}  // namespace emu
