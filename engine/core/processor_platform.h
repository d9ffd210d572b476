// The processor and platform routines the power-on screen, the boot-option
// port names, the legacy-region clearing and the information providers
// share: PCI Express configuration space through the memory-mapped window,
// the package information, the core frequency from the P-state status, the
// stock ratio kept in CMOS, the fixed-range MTRRs of the legacy region and
// the second die's storage device found through the data fabric. All run
// on the boot processor, through the hardware-access interface.
#pragma once

#include "uefi/uefi_base.h"

// The memory-mapped configuration window: bus << 20 | device << 15 |
// function << 12 | register above the base.
constexpr UINT64 PCIE_WINDOW_BASE = 0xF0000000ULL;
constexpr UINT64 PciExpressAddress(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register) {
  return PCIE_WINDOW_BASE + ((UINT64)Bus << 20) + ((UINT64)(Device & 0x1F) << 15) +
         ((UINT64)(Function & 7) << 12) + (Register & 0xFFF);
}
UINT8 PciExpressRead8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register);
UINT16 PciExpressRead16(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register);
UINT32 PciExpressRead32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register);
VOID PciExpressWrite32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT16 Register, UINT32 Value);
// The secondary bus number of the PCI bridge at Bus:Device.Function.
UINT8 PciBridgeSecondaryBus(UINT8 Bus, UINT8 Device, UINT8 Function);

// The vendor id the processor's fabric functions carry.
constexpr UINT16 FABRIC_VENDOR_ID = 0x1022;

// Filled by LocateDieDeviceAddress.
struct DIE_DEVICE_ADDRESS {
  UINT8 Reserved;  // not written
  UINT8 Bus;
  UINT8 Device;
  UINT8 Function;
};

// The package type (low 4 bits of platform register 0x83B0) and, in the
// first byte of Flags, its bit 7; either output may be NULL, Unused is not
// read. Returns the status of locating PLATFORM_REGISTER_PROTOCOL; without
// it (or when the read fails) the outputs are left as they were.
EFI_STATUS QueryCpuPackageInfo(UINT8* PackageType, UINT8* Flags, VOID* Unused);
// CMOS bytes 0x65 and 0x66 into *Cmos65 and *Cmos66 (either may be NULL);
// for package types 2 and 5 *Ratio = byte 0x66 x 200 / byte 0x65 (0 when
// byte 0x65 is 0), other types leave it. Returns 0.
UINTN ReadCmosRatio(UINT32* Ratio, UINT8* Cmos65, UINT8* Cmos66);
// The current core frequency in MHz from the P-state status register: FID x
// 200 / DID; 0 when the DID field is 0.
UINT64 ReadCoreFrequency();
// Open: makes every 4 KiB range of 0xE0000-0xFFFFF read and write DRAM,
// keeping the four fixed-range MTRRs; not open: puts them back. SYSCFG is
// left as it was found.
VOID ToggleLegacyRegionWrite(BOOLEAN Open);
// The low byte of register 0x84 of the node device (Node - 8) mod 32 on bus
// 0, or -1 when that device is not a fabric function.
INTN ReadNodeFabricByte84(UINT32 Node);
// The node value of the second die (see the definition).
UINT32 QueryFabricNodeValue();
// {bus, device 0, function 2} of the second die's storage device: the bus
// behind the bridge at device 8 function 1 of the die's root bus.
// EFI_UNSUPPORTED when the die's node device is absent, EFI_INVALID_PARAMETER
// for a NULL Address.
EFI_STATUS LocateDieDeviceAddress(DIE_DEVICE_ADDRESS* Address);
