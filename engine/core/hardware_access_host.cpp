// Hardware access on the host platform: every access goes to the platform's
// VELK_HARDWARE_ACCESS_PROTOCOL, looked up once per start of the driver (and
// again if the boot services table changes). Without the protocol, reads
// return all ones (as an empty bus does) and writes are dropped.
#include "engine/core/driver_globals.h"
#include "engine/core/hardware_access.h"
#include "uefi/protocol/velk_hardware_access.h"

namespace {

// The start and the boot services table the protocol was looked up
// through, and the result (null when the platform has none).
UINTN gLookedUpInStart = 0;
EFI_BOOT_SERVICES* gLookedUpThrough = nullptr;
VELK_HARDWARE_ACCESS_PROTOCOL* gHardwareAccess = nullptr;

VELK_HARDWARE_ACCESS_PROTOCOL* HardwareAccess() {
  if (gBS == nullptr) {
    return nullptr;
  }
  if (gLookedUpThrough != gBS || gLookedUpInStart != gDriverStartCount) {
    gLookedUpThrough = gBS;
    gLookedUpInStart = gDriverStartCount;
    VOID* Interface = nullptr;
    EFI_STATUS Status = gBS->LocateProtocol(GuidPtr(gVelkHardwareAccessProtocolGuid), nullptr, &Interface);
    gHardwareAccess = EFI_ERROR(Status) ? nullptr : static_cast<VELK_HARDWARE_ACCESS_PROTOCOL*>(Interface);
  }
  return gHardwareAccess;
}

UINT64 IoRead(UINT16 Port, UINT8 Width) {
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = HardwareAccess();
  return Hw != nullptr ? Hw->IoRead(Hw, Port, Width) : ~static_cast<UINT64>(0);
}

VOID IoWrite(UINT16 Port, UINT8 Width, UINT64 Value) {
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = HardwareAccess();
  if (Hw != nullptr) {
    Hw->IoWrite(Hw, Port, Width, Value);
  }
}

UINT64 MmioRead(UINT64 Address, UINT8 Width) {
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = HardwareAccess();
  return Hw != nullptr ? Hw->MmioRead(Hw, Address, Width) : ~static_cast<UINT64>(0);
}

VOID MmioWrite(UINT64 Address, UINT8 Width, UINT64 Value) {
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = HardwareAccess();
  if (Hw != nullptr) {
    Hw->MmioWrite(Hw, Address, Width, Value);
  }
}

}  // namespace

UINT8 IoRead8(UINT16 Port) { return static_cast<UINT8>(IoRead(Port, 1)); }
UINT16 IoRead16(UINT16 Port) { return static_cast<UINT16>(IoRead(Port, 2)); }
UINT32 IoRead32(UINT16 Port) { return static_cast<UINT32>(IoRead(Port, 4)); }
VOID IoWrite8(UINT16 Port, UINT8 Value) { IoWrite(Port, 1, Value); }
VOID IoWrite16(UINT16 Port, UINT16 Value) { IoWrite(Port, 2, Value); }
VOID IoWrite32(UINT16 Port, UINT32 Value) { IoWrite(Port, 4, Value); }

UINT8 MmioRead8(UINT64 Address) { return static_cast<UINT8>(MmioRead(Address, 1)); }
UINT16 MmioRead16(UINT64 Address) { return static_cast<UINT16>(MmioRead(Address, 2)); }
UINT32 MmioRead32(UINT64 Address) { return static_cast<UINT32>(MmioRead(Address, 4)); }
UINT64 MmioRead64(UINT64 Address) { return MmioRead(Address, 8); }
VOID MmioWrite8(UINT64 Address, UINT8 Value) { MmioWrite(Address, 1, Value); }
VOID MmioWrite16(UINT64 Address, UINT16 Value) { MmioWrite(Address, 2, Value); }
VOID MmioWrite32(UINT64 Address, UINT32 Value) { MmioWrite(Address, 4, Value); }
VOID MmioWrite64(UINT64 Address, UINT64 Value) { MmioWrite(Address, 8, Value); }

UINT64 ReadMsr(UINT32 Index) {
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = HardwareAccess();
  return Hw != nullptr ? Hw->ReadMsr(Hw, Index) : ~static_cast<UINT64>(0);
}

VOID WriteMsr(UINT32 Index, UINT64 Value) {
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = HardwareAccess();
  if (Hw != nullptr) {
    Hw->WriteMsr(Hw, Index, Value);
  }
}

VOID Cpuid(UINT32 Leaf, UINT32 SubLeaf, UINT32 Regs[4]) {
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = HardwareAccess();
  if (Hw == nullptr) {
    Regs[0] = Regs[1] = Regs[2] = Regs[3] = 0xFFFFFFFFu;
    return;
  }
  Hw->Cpuid(Hw, Leaf, SubLeaf, &Regs[0], &Regs[1], &Regs[2], &Regs[3]);
}

UINT64 ReadTsc() {
  VELK_HARDWARE_ACCESS_PROTOCOL* Hw = HardwareAccess();
  return Hw != nullptr ? Hw->ReadTsc(Hw) : ~static_cast<UINT64>(0);
}
