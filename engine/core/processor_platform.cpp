// Processor and platform routines: see processor_platform.h.
#include "engine/core/processor_platform.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hardware_access.h"
#include "uefi/protocol/platform_register.h"

namespace {

// Reads processor and board facts through MSRs, CPUID, CMOS ports and PCI Express configuration
// space, and redirects the legacy region to DRAM. The second die's storage device is found in a
// chain: QueryFabricNodeValue yields a node value, ReadNodeFabricByte84 turns it into a root bus,
// and LocateDieDeviceAddress reads the bus behind a bridge there. The saved MTRR values are the
// only state kept between calls, so ToggleLegacyRegionWrite must open the region before it closes
// it.
constexpr UINT32 kMsrHwPStateStatus = 0xC0010293;
constexpr UINT32 kMsrSyscfg = 0xC0010010;
constexpr UINT64 kSyscfgMtrrFixDramBits = (1ULL << 18) | (1ULL << 19);
constexpr UINT32 kLegacyRegionMtrrs[4] = {0x26E, 0x26F, 0x26C, 0x26D};
// One byte per 4 KiB range: 0x18 sets bits 4 and 3, DRAM read and write, over memory type 0,
// uncacheable.
constexpr UINT64 kAllRangesDram = 0x1818181818181818ULL;
constexpr UINT8 kFabricDevice = 0x18;
constexpr UINT16 kFabricNodeOfSecondDie = 0x204;
constexpr UINT16 kNodeRootBus = 0x84;

UINT64 gSavedLegacyMtrrs[4] = {0, 0, 0, 0};

UINT8 ReadCmos(UINT8 Index) {
  // The index port selects the byte that the data port then returns, so nothing may select another
  // index between the two accesses.
  IoWrite8(0x70, Index);
  return IoRead8(0x71);
}

}  // namespace

UINT8 PciExpressRead8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  return MmioRead8(PciExpressAddress(Bus, Device, Function, Register));
}
UINT16 PciExpressRead16(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  return MmioRead16(PciExpressAddress(Bus, Device, Function, Register));
}
UINT32 PciExpressRead32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  return MmioRead32(PciExpressAddress(Bus, Device, Function, Register));
}
VOID PciExpressWrite32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register, UINT32 Value) {
  MmioWrite32(PciExpressAddress(Bus, Device, Function, Register), Value);
}
UINT8 PciBridgeSecondaryBus(UINT8 Bus, UINT8 Device, UINT8 Function) {
  return PciExpressRead8(Bus, Device, Function, 0x19);
}

EFI_STATUS QueryCpuPackageInfo(UINT8* PackageType, UINT8* Flags, VOID* Unused) {
  (void)Unused;
  if (gBS == nullptr) return EFI_NOT_READY;
  VOID* Interface = nullptr;
  EFI_STATUS Status = gBS->LocateProtocol(GuidPtr(gPlatformRegisterProtocolGuid), nullptr, &Interface);
  if (EFI_ERROR(Status)) return Status;
  PLATFORM_REGISTER_PROTOCOL* Registers = static_cast<PLATFORM_REGISTER_PROTOCOL*>(Interface);
  UINT8 Info = 0;
  if (Registers == nullptr || Registers->Read == nullptr ||
      EFI_ERROR(Registers->Read(Registers, PLATFORM_REGISTER_PACKAGE_INFO, &Info))) {
    return Status;
  }
  // Register value 0x85 gives type 5 and flag 1.
  if (PackageType != nullptr) *PackageType = Info & 0x0F;
  if (Flags != nullptr) *Flags = (Info >> 7) & 1;
  return Status;
}

UINTN ReadCmosRatio(UINT32* Ratio, UINT8* Cmos65, UINT8* Cmos66) {
  const UINT8 Divisor = ReadCmos(0x65);
  const UINT8 Multiplier = ReadCmos(0x66);
  if (Cmos65 != nullptr) *Cmos65 = Divisor;
  if (Cmos66 != nullptr) *Cmos66 = Multiplier;
  UINT8 PackageType = 0;
  // The status can be ignored: on failure PackageType stays 0, which matches neither type below,
  // and *Ratio is left alone.
  QueryCpuPackageInfo(&PackageType, nullptr, nullptr);
  if (Ratio != nullptr && (PackageType == 2 || PackageType == 5)) {
    *Ratio = Divisor == 0 ? 0 : (UINT32)Multiplier * 200 / Divisor;
  }
  return 0;
}

UINT64 ReadCoreFrequency() {
  const UINT64 Status = ReadMsr(kMsrHwPStateStatus);
  const UINT64 Did = (Status >> 8) & 0x3F;
  // FID 0x90 (144) with DID 8 gives 144 * 200 / 8 = 3600.
  return Did == 0 ? 0 : (Status & 0xFF) * 200 / Did;
}

VOID ToggleLegacyRegionWrite(BOOLEAN Open) {
  const UINT64 Syscfg = ReadMsr(kMsrSyscfg);
  // Bit 19 exposes the DRAM bits of the fixed-range MTRRs, so it must be set before they are
  // saved, changed or restored.
  WriteMsr(kMsrSyscfg, Syscfg | kSyscfgMtrrFixDramBits);
  for (UINTN i = 0; i < 4; ++i) {
    if (Open) {
      // A second opening without a close would save the opened values over the original ones.
      gSavedLegacyMtrrs[i] = ReadMsr(kLegacyRegionMtrrs[i]);
      WriteMsr(kLegacyRegionMtrrs[i], kAllRangesDram);
    } else {
      WriteMsr(kLegacyRegionMtrrs[i], gSavedLegacyMtrrs[i]);
    }
  }
  WriteMsr(kMsrSyscfg, Syscfg);
}

INTN ReadNodeFabricByte84(UINT32 Node) {
  // Only the low five bits matter: nodes 1 and 0xF00C1201 both give device 25.
  const UINT8 Device = (UINT8)((Node - 8) & 0x1F);
  if (PciExpressRead16(0, Device, 0, 0) != FABRIC_VENDOR_ID) return -1;
  return (INTN)(PciExpressRead32(0, Device, 0, kNodeRootBus) & 0xFF);
}

UINT32 QueryFabricNodeValue() {
  UINT32 Regs[4] = {0, 0, 0, 0};
  Cpuid(0x80000001, 0, Regs);
  const UINT32 Eax = Regs[0], Ebx = Regs[1];
  const UINT32 Family = ((Eax >> 8) & 0xF) + ((Eax >> 20) & 0xFF);
  const UINT32 ExtendedModel = (Eax >> 16) & 0xF;
  const UINT32 PackageType = (Ebx >> 28) & 0xF;
  const UINT32 Model = (Eax >> 4) & 0xF;
  if (Family == 0x17 && ExtendedModel == 0 && PackageType >= 7 && Model != 8) return 1;
  const UINT16 Vendor = PciExpressRead16(0, kFabricDevice, 1, 0);
  if (Vendor == FABRIC_VENDOR_ID) {
    // A register byte of 2 means node 1, giving 0xF00C1201. Offset 0x204 lies in extended
    // configuration space, which the memory-mapped window reaches.
    return (UINT32)(PciExpressRead8(0, kFabricDevice, 1, kFabricNodeOfSecondDie) / 2) | 0xF00C1200u;
  }
  // The low byte 0x7F leads to device 23 whatever the vendor, and the caller's vendor check then
  // decides.
  return (UINT32)((Vendor & 0xFF00) | 0x7F);
}

EFI_STATUS LocateDieDeviceAddress(DIE_DEVICE_ADDRESS* Address) {
  if (Address == nullptr) return EFI_INVALID_PARAMETER;
  const INTN RootBus = ReadNodeFabricByte84(QueryFabricNodeValue());
  if (RootBus < 0) return EFI_UNSUPPORTED;
  Address->Bus = PciBridgeSecondaryBus((UINT8)RootBus, 8, 1);
  Address->Device = 0;
  Address->Function = 2;
  return EFI_SUCCESS;
}
