// EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL: memory, I/O and configuration access
// below one PCI root bridge, by absolute address.
#pragma once

#include "uefi/uefi_base.h"

// Declares the binary interface through which callers reach devices below one PCI root bridge.
// Callers fetch the protocol by this GUID and call through its function table, passing the table
// itself as This. Register traffic goes through the Mem, Io and Pci pairs, the last taking
// addresses packed by EFI_PCI_ADDRESS. DMA follows an order: AllocateBuffer for shared memory,
// Map, the device transfer, Unmap, then FreeBuffer. The asserts at the end pin the table layout
// for 64-bit pointers.
inline constexpr EFI_GUID gEfiPciRootBridgeIoProtocolGuid = {
    0x2F707EBB, 0x4A1A, 0x11D4, {0x9A, 0x38, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// Three groups of four: plain widths advance address and buffer, Fifo widths hold the address, and
// Fill widths hold the buffer. The low two bits give the element size as 1 << (Width & 3), so
// EfiPciWidthFifoUint32 = 6 gives 1 << 2 = 4 bytes. The order of the values must therefore stay.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciWidthUint8,
  EfiPciWidthUint16,
  EfiPciWidthUint32,
  EfiPciWidthUint64,
  EfiPciWidthFifoUint8,
  EfiPciWidthFifoUint16,
  EfiPciWidthFifoUint32,
  EfiPciWidthFifoUint64,
  EfiPciWidthFillUint8,
  EfiPciWidthFillUint16,
  EfiPciWidthFillUint32,
  EfiPciWidthFillUint64,
  EfiPciWidthMaximum
};

// Direction is seen from the device: BusMasterRead means the device reads system memory. The 64
// forms allow device addresses above 4 GB.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION : UINT32 {
  EfiPciOperationBusMasterRead,
  EfiPciOperationBusMasterWrite,
  EfiPciOperationBusMasterCommonBuffer,
  EfiPciOperationBusMasterRead64,
  EfiPciOperationBusMasterWrite64,
  EfiPciOperationBusMasterCommonBuffer64,
  EfiPciOperationMaximum
};

// Configuration addresses: register in bits 0-7, function 8-15, device
// 16-23, bus 24-31, and an extended register (>= 0x100) in bits 32-63.
constexpr UINT64 EFI_PCI_ADDRESS(UINT64 bus, UINT64 dev, UINT64 func, UINT64 reg) {
  // Registers below 0x100 sit in the low byte; larger ones move to the upper half, since they
  // would run into the function bits. Bus 0, device 0x1F, function 3 gives 0x1F0340 for register
  // 0x40 and 0x100001F0300 for register 0x100. Nothing is masked, so an argument too large for its
  // field alters the next one.
  return reg >= 0x100 ? ((bus << 24) | (dev << 16) | (func << 8) | (reg << 32))
                      : ((bus << 24) | (dev << 16) | (func << 8) | reg);
}

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;

// @retval EFI_SUCCESS            the condition was met (or Delay was 0)
// @retval EFI_TIMEOUT            Delay expired first
// @retval EFI_INVALID_PARAMETER  Width is not valid or Result is NULL
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM)(
    IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, IN UINT64 Address,
    IN UINT64 Mask, IN UINT64 Value, IN UINT64 Delay, OUT UINT64* Result);
// @retval EFI_SUCCESS            the access completed
// @retval EFI_INVALID_PARAMETER  Width or Buffer is not valid
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM)(
    IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, IN UINT64 Address,
    IN UINTN Count, IN OUT VOID* Buffer);

// Count in both calls is a number of Width-sized elements, not bytes: Count 4 at EfiPciWidthUint32
// moves 16 bytes.
struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Write;
};

typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM)(
    IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width,
    IN UINT64 DestAddress, IN UINT64 SrcAddress, IN UINTN Count);
// NumberOfBytes may come back smaller than requested, so the caller must map the rest separately.
// The device gets DeviceAddress, which can differ from HostAddress, and Mapping is kept for Unmap.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP)(
    IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation,
    IN VOID* HostAddress, IN OUT UINTN* NumberOfBytes, OUT EFI_PHYSICAL_ADDRESS* DeviceAddress,
    OUT VOID** Mapping);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                  IN VOID* Mapping);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER)(
    IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, IN EFI_ALLOCATE_TYPE Type, IN EFI_MEMORY_TYPE MemoryType,
    IN UINTN Pages, OUT VOID** HostAddress, IN UINT64 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                        IN UINTN Pages, OUT VOID* HostAddress);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES)(
    IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, OUT UINT64* Supports OPTIONAL, OUT UINT64* Attributes OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES)(
    IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, IN UINT64 Attributes, IN OUT UINT64* ResourceBase OPTIONAL,
    IN OUT UINT64* ResourceLength OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION)(IN EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                          OUT VOID** Resources);

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  // Polling ends once (value read & Mask) == Value; Delay counts 100 ns units, so 10,000,000 is
  // one second.
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM CopyMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP Map;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP Unmap;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER AllocateBuffer;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER FreeBuffer;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH Flush;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES GetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES SetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION Configuration;
  // Not part of an EFI_PCI_ADDRESS value, so equal bus numbers in different segments are told
  // apart by the protocol instance used.
  UINT32 SegmentNumber;
};

static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Mem) == 24, "root bridge io order");
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Pci) == 56, "root bridge io order");
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Configuration) == 136, "root bridge io order");
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, SegmentNumber) == 144, "root bridge io order");
// SegmentNumber ends at byte 148; 8-byte alignment pads the struct to 152.
static_assert(sizeof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL) == 152, "root bridge io size");
