// The board's PCI root bridge: see pci_root_bridge.h.
#include "emu/devices/pci_root_bridge.h"

#include "emu/core/device_path_util.h"
#include "uefi/protocol/device_path.h"

namespace emu {

namespace {

// Presents the board's PCI configuration space as a root bridge on a handle of its own. The
// constructor fills in the protocol, builds the device path and installs both, the path first; the
// destructor removes them in reverse order. ConfigRead and ConfigWrite find the object from This
// and meet in Access, which unpacks the address and leaves the transfer to CopyConfigSpace. The
// memory and I/O entries answer EFI_UNSUPPORTED.
EFI_STATUS EFIAPI PollIoMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH, UINT64, UINT64,
                            UINT64, UINT64, UINT64*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI IoMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH, UINT64, UINTN,
                        VOID*) {
  return EFI_UNSUPPORTED;
}

}  // namespace

PciRootBridge::PciRootBridge(Core& core, PciConfigAccess access) : Core_(core), Access_(std::move(access)) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL& p = Io_.Proto;
  p.PollMem = PollIoMem;
  p.PollIo = PollIoMem;
  p.Mem = {IoMem, IoMem};
  p.Io = {IoMem, IoMem};
  p.Pci = {ConfigRead, ConfigWrite};
  p.SegmentNumber = 0;
  ACPI_HID_DEVICE_PATH root{};
  // PNP0A03 is the ACPI ID of a PCI host bridge; with UID 0 the node reads PciRoot(0x0).
  root.HID = EISA_PNP_ID(0x0A03);
  root.UID = 0;
  AppendDevicePathNode(&Path_, root, ACPI_DEVICE_PATH, ACPI_DP);
  AppendDevicePathEnd(&Path_);
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  // The path must be complete by now: the installed interface points into the vector, and a later
  // append could move its storage.
  if (EFI_ERROR(bs->InstallProtocolInterface(&Handle_, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                             Path_.data()))) {
    Handle_ = nullptr;
    return;
  }
  // The first installation creates the handle, so this is the earliest point to set it, and still
  // before the protocol becomes visible.
  p.ParentHandle = Handle_;
  if (EFI_ERROR(bs->InstallProtocolInterface(&Handle_, GuidPtr(gEfiPciRootBridgeIoProtocolGuid),
                                             EFI_NATIVE_INTERFACE, &p))) {
    // Takes the path back, so that a failure leaves no handle with half of the interfaces; the
    // null handle then tells the destructor to do nothing.
    bs->UninstallProtocolInterface(Handle_, GuidPtr(gEfiDevicePathProtocolGuid), Path_.data());
    Handle_ = nullptr;
  }
}

PciRootBridge::~PciRootBridge() {
  // Core_ is used only while HaveCore() confirms that there is a core.
  if (Handle_ == nullptr || !HaveCore()) return;
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  bs->UninstallProtocolInterface(Handle_, GuidPtr(gEfiPciRootBridgeIoProtocolGuid), &Io_.Proto);
  bs->UninstallProtocolInterface(Handle_, GuidPtr(gEfiDevicePathProtocolGuid), Path_.data());
}

EFI_STATUS PciRootBridge::Access(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                 VOID* Buffer, bool write) {
  if (Buffer == nullptr || Width > EfiPciWidthUint32) return EFI_INVALID_PARAMETER;
  const uint8_t size = (uint8_t)(1u << Width);
  // The low half packs bus, device, function and register, one byte each from the top: 0x00020310
  // is bus 0, device 2, function 3, register 0x10.
  const uint8_t bus = (uint8_t)(Address >> 24), dev = (uint8_t)(Address >> 16), fn = (uint8_t)(Address >> 8);
  const uint32_t extended = (uint32_t)(Address >> 32);
  // A nonzero upper half replaces the low register byte: with 0x100 there, the example above
  // reaches register 0x100.
  const uint32_t reg = extended != 0 ? extended : (uint32_t)(Address & 0xFF);
  // PCI has 32 devices per bus and 8 functions per device, while the address has a full byte for
  // each.
  if (dev > 31 || fn > 7) return EFI_UNSUPPORTED;
  // Only the register advances with Count, so a long transfer is refused at 4 KiB and never runs
  // into the next function.
  return CopyConfigSpace(Access_, bus, dev, fn, reg, size, Count, Buffer, write);
}

EFI_STATUS EFIAPI PciRootBridge::ConfigRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                            EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                            VOID* Buffer) {
  CurrentCore().Tick();
  PciRootBridge* self = decltype(Io_)::From(This);
  return self ? self->Access(Width, Address, Count, Buffer, false) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI PciRootBridge::ConfigWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                             EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                             UINTN Count, VOID* Buffer) {
  CurrentCore().Tick();
  PciRootBridge* self = decltype(Io_)::From(This);
  return self ? self->Access(Width, Address, Count, Buffer, true) : EFI_INVALID_PARAMETER;
}

}  // namespace emu
