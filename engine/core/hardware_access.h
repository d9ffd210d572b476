// The driver's direct reach into the machine: I/O ports, memory-mapped
// registers, model-specific registers, CPUID and the time-stamp counter.
#pragma once

// The build picks the implementation: the real instructions in a firmware
// build (hardware_access_native.cpp), the platform's hardware-access
// protocol on the host (hardware_access_host.cpp).

#include "uefi/uefi_base.h"

UINT8 IoRead8(UINT16 Port);
UINT16 IoRead16(UINT16 Port);
UINT32 IoRead32(UINT16 Port);
VOID IoWrite8(UINT16 Port, UINT8 Value);
VOID IoWrite16(UINT16 Port, UINT16 Value);
VOID IoWrite32(UINT16 Port, UINT32 Value);

UINT8 MmioRead8(UINT64 Address);
UINT16 MmioRead16(UINT64 Address);
UINT32 MmioRead32(UINT64 Address);
UINT64 MmioRead64(UINT64 Address);
VOID MmioWrite8(UINT64 Address, UINT8 Value);
VOID MmioWrite16(UINT64 Address, UINT16 Value);
VOID MmioWrite32(UINT64 Address, UINT32 Value);
VOID MmioWrite64(UINT64 Address, UINT64 Value);

UINT64 ReadMsr(UINT32 Index);
VOID WriteMsr(UINT32 Index, UINT64 Value);

// Regs receives EAX, EBX, ECX and EDX in that order.
VOID Cpuid(UINT32 Leaf, UINT32 SubLeaf, UINT32 Regs[4]);

UINT64 ReadTsc();
