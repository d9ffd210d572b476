// VELK_HARDWARE_ACCESS_PROTOCOL: our platform's door to the hardware the
// driver reaches directly (I/O ports, memory-mapped registers, MSRs, CPUID,
// the time-stamp counter). On a real machine the driver executes the
// instructions itself; on the host platform it calls this protocol, which
// the simulated board answers.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gVelkHardwareAccessProtocolGuid = {
    0x5A3E0C71, 0x9B2D, 0x4E8A, {0xB1, 0x4C, 0x6F, 0x2D, 0x90, 0x17, 0xC3, 0x58}};

struct VELK_HARDWARE_ACCESS_PROTOCOL;

// Width is 1, 2, 4 or 8 bytes.
typedef UINT64(EFIAPI* VELK_HW_IO_READ)(IN VELK_HARDWARE_ACCESS_PROTOCOL* This, IN UINT16 Port, IN UINT8 Width);
typedef VOID(EFIAPI* VELK_HW_IO_WRITE)(IN VELK_HARDWARE_ACCESS_PROTOCOL* This, IN UINT16 Port, IN UINT8 Width,
                                       IN UINT64 Value);
typedef UINT64(EFIAPI* VELK_HW_MMIO_READ)(IN VELK_HARDWARE_ACCESS_PROTOCOL* This, IN UINT64 Address,
                                          IN UINT8 Width);
typedef VOID(EFIAPI* VELK_HW_MMIO_WRITE)(IN VELK_HARDWARE_ACCESS_PROTOCOL* This, IN UINT64 Address, IN UINT8 Width,
                                         IN UINT64 Value);
typedef UINT64(EFIAPI* VELK_HW_READ_MSR)(IN VELK_HARDWARE_ACCESS_PROTOCOL* This, IN UINT32 Index);
typedef VOID(EFIAPI* VELK_HW_WRITE_MSR)(IN VELK_HARDWARE_ACCESS_PROTOCOL* This, IN UINT32 Index, IN UINT64 Value);
typedef VOID(EFIAPI* VELK_HW_CPUID)(IN VELK_HARDWARE_ACCESS_PROTOCOL* This, IN UINT32 Leaf, IN UINT32 SubLeaf,
                                    OUT UINT32* Eax, OUT UINT32* Ebx, OUT UINT32* Ecx, OUT UINT32* Edx);
typedef UINT64(EFIAPI* VELK_HW_READ_TSC)(IN VELK_HARDWARE_ACCESS_PROTOCOL* This);

struct VELK_HARDWARE_ACCESS_PROTOCOL {
  UINT64 Revision;
  VELK_HW_IO_READ IoRead;
  VELK_HW_IO_WRITE IoWrite;
  VELK_HW_MMIO_READ MmioRead;
  VELK_HW_MMIO_WRITE MmioWrite;
  VELK_HW_READ_MSR ReadMsr;
  VELK_HW_WRITE_MSR WriteMsr;
  VELK_HW_CPUID Cpuid;
  VELK_HW_READ_TSC ReadTsc;
};
