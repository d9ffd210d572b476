// EFI_PCI_IO_PROTOCOL: a PCI function's BARs, configuration space, DMA
// mapping and attributes, as a PCI bus driver publishes them per function.
#pragma once

#include "uefi/uefi_base.h"

// Declares the call table through which a driver reaches one PCI function without knowing how the
// platform routes its addresses. Register access goes through Mem, Io and Pci, which share the
// width codes; DMA goes through AllocateBuffer, Map, Unmap and FreeBuffer, in that order for a
// shared buffer. Attributes switches on the decoding and bus mastering that those accesses depend
// on, so a driver normally enables them first. The asserts at the end pin the table's layout,
// since callers and the bus driver are built separately.
inline constexpr EFI_GUID gEfiPciIoProtocolGuid = {
    0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}};

// The values form three groups of four, so the low two bits give the element size as 1 << (Width &
// 3): EfiPciIoWidthFifoUint32 is 6, 6 & 3 is 2, and the element is 4 bytes. Reordering the values
// would break that as well as the binary interface.
enum EFI_PCI_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciIoWidthUint8,
  EfiPciIoWidthUint16,
  EfiPciIoWidthUint32,
  EfiPciIoWidthUint64,
  // With the Fifo widths the device address stays fixed while the buffer advances, as a data port
  // needs.
  EfiPciIoWidthFifoUint8,
  EfiPciIoWidthFifoUint16,
  EfiPciIoWidthFifoUint32,
  EfiPciIoWidthFifoUint64,
  // With the Fill widths the device address advances while the buffer stays on one element, which
  // repeats a single value over a range.
  EfiPciIoWidthFillUint8,
  EfiPciIoWidthFillUint16,
  EfiPciIoWidthFillUint32,
  EfiPciIoWidthFillUint64,
  // One past the last valid width, for range checks; it is not a width to pass.
  EfiPciIoWidthMaximum
};

// The direction is seen from the device: a bus master read fetches from system memory, so it
// serves data going out to the device. Swapping read and write can leave stale data where the
// platform uses bounce buffers.
enum EFI_PCI_IO_PROTOCOL_OPERATION : UINT32 {
  EfiPciIoOperationBusMasterRead,
  EfiPciIoOperationBusMasterWrite,
  // Processor and device both use the memory while it is mapped, as with command rings. Such
  // memory has to come from AllocateBuffer.
  EfiPciIoOperationBusMasterCommonBuffer,
  EfiPciIoOperationMaximum
};

// Get and Supported report through Result. Set replaces the whole attribute state, while Enable
// and Disable change just the bits passed and leave the others as they were.
enum EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION : UINT32 {
  EfiPciIoAttributeOperationGet,
  EfiPciIoAttributeOperationSet,
  EfiPciIoAttributeOperationEnable,
  EfiPciIoAttributeOperationDisable,
  EfiPciIoAttributeOperationSupported,
  EfiPciIoAttributeOperationMaximum
};

// Attributes.
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_ISA_MOTHERBOARD_IO = 0x0001;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_ISA_IO = 0x0002;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO = 0x0004;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_MEMORY = 0x0008;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_IO = 0x0010;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_IDE_PRIMARY_IO = 0x0020;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_IDE_SECONDARY_IO = 0x0040;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY_WRITE_COMBINE = 0x0080;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_IO = 0x0100;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY = 0x0200;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_BUS_MASTER = 0x0400;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY_CACHED = 0x0800;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY_DISABLE = 0x1000;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_EMBEDDED_DEVICE = 0x2000;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_EMBEDDED_ROM = 0x4000;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE = 0x8000;
// The _16 variants ask for full 16-bit decoding of the I/O address, where the plain ISA and VGA
// ones allow 10-bit decoding with its aliases.
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_ISA_IO_16 = 0x10000;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO_16 = 0x20000;
constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_IO_16 = 0x40000;

// Passed as BarIndex, this makes Offset an address on the bus instead of an offset into a BAR.
// Real BAR indexes run from 0 to 5.
constexpr UINT8 EFI_PCI_IO_PASS_THROUGH_BAR = 0xFF;

struct EFI_PCI_IO_PROTOCOL;

// @retval EFI_SUCCESS            the condition was met (or Delay was 0)
// @retval EFI_TIMEOUT            Delay expired first
// @retval EFI_INVALID_PARAMETER  Width or BarIndex is not valid
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_POLL_IO_MEM)(IN EFI_PCI_IO_PROTOCOL* This,
                                                            IN EFI_PCI_IO_PROTOCOL_WIDTH Width, IN UINT8 BarIndex,
                                                            IN UINT64 Offset, IN UINT64 Mask, IN UINT64 Value,
                                                            IN UINT64 Delay, OUT UINT64* Result);
// @retval EFI_SUCCESS            the access completed
// @retval EFI_UNSUPPORTED        the range is not inside the BAR
// @retval EFI_INVALID_PARAMETER  Width or BarIndex is not valid
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_IO_MEM)(IN EFI_PCI_IO_PROTOCOL* This,
                                                       IN EFI_PCI_IO_PROTOCOL_WIDTH Width, IN UINT8 BarIndex,
                                                       IN UINT64 Offset, IN UINTN Count, IN OUT VOID* Buffer);

// Both directions share one function type, so Buffer is the destination for Read and the source
// for Write. Count is in elements of Width, not bytes: Count 3 with EfiPciIoWidthUint16 moves 6
// bytes.
struct EFI_PCI_IO_PROTOCOL_ACCESS {
  EFI_PCI_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_IO_PROTOCOL_IO_MEM Write;
};

// @retval EFI_SUCCESS      the access completed
// @retval EFI_UNSUPPORTED  Offset is past the configuration space
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_CONFIG)(IN EFI_PCI_IO_PROTOCOL* This,
                                                       IN EFI_PCI_IO_PROTOCOL_WIDTH Width, IN UINT32 Offset,
                                                       IN UINTN Count, IN OUT VOID* Buffer);

struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
  EFI_PCI_IO_PROTOCOL_CONFIG Read;
  EFI_PCI_IO_PROTOCOL_CONFIG Write;
};

typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_COPY_MEM)(IN EFI_PCI_IO_PROTOCOL* This,
                                                         IN EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                         IN UINT8 DestBarIndex, IN UINT64 DestOffset,
                                                         IN UINT8 SrcBarIndex, IN UINT64 SrcOffset,
                                                         IN UINTN Count);
// NumberOfBytes may come back smaller than requested, so compare it and map the rest in further
// rounds. The device must be given DeviceAddress, which can differ from HostAddress; Mapping is
// the token for Unmap.
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_MAP)(IN EFI_PCI_IO_PROTOCOL* This,
                                                    IN EFI_PCI_IO_PROTOCOL_OPERATION Operation,
                                                    IN VOID* HostAddress, IN OUT UINTN* NumberOfBytes,
                                                    OUT EFI_PHYSICAL_ADDRESS* DeviceAddress, OUT VOID** Mapping);
// Call it once the transfer has ended and before reading what the device wrote, because data held
// in a bounce buffer may reach host memory only here.
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_UNMAP)(IN EFI_PCI_IO_PROTOCOL* This, IN VOID* Mapping);
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_ALLOCATE_BUFFER)(IN EFI_PCI_IO_PROTOCOL* This,
                                                                IN EFI_ALLOCATE_TYPE Type,
                                                                IN EFI_MEMORY_TYPE MemoryType, IN UINTN Pages,
                                                                OUT VOID** HostAddress, IN UINT64 Attributes);
// Pages must match the count given to AllocateBuffer, and any mapping of the buffer should be
// undone first.
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_FREE_BUFFER)(IN EFI_PCI_IO_PROTOCOL* This, IN UINTN Pages,
                                                            IN VOID* HostAddress);
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_FLUSH)(IN EFI_PCI_IO_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_GET_LOCATION)(IN EFI_PCI_IO_PROTOCOL* This,
                                                             OUT UINTN* SegmentNumber, OUT UINTN* BusNumber,
                                                             OUT UINTN* DeviceNumber, OUT UINTN* FunctionNumber);
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_ATTRIBUTES)(IN EFI_PCI_IO_PROTOCOL* This,
                                                           IN EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                                           IN UINT64 Attributes, OUT UINT64* Result OPTIONAL);
// A returned Resources list is allocated for the caller, who frees it; it holds ACPI address space
// descriptors closed by an end tag.
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_GET_BAR_ATTRIBUTES)(IN EFI_PCI_IO_PROTOCOL* This,
                                                                   IN UINT8 BarIndex,
                                                                   OUT UINT64* Supports OPTIONAL,
                                                                   OUT VOID** Resources OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_SET_BAR_ATTRIBUTES)(IN EFI_PCI_IO_PROTOCOL* This,
                                                                   IN UINT64 Attributes, IN UINT8 BarIndex,
                                                                   IN OUT UINT64* Offset, IN OUT UINT64* Length);

// Mem, Io and Pci are embedded pairs, not pointers, so each takes two slots and a call reads
// Pci.Read(...).
struct EFI_PCI_IO_PROTOCOL {
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
  EFI_PCI_IO_PROTOCOL_COPY_MEM CopyMem;
  EFI_PCI_IO_PROTOCOL_MAP Map;
  EFI_PCI_IO_PROTOCOL_UNMAP Unmap;
  EFI_PCI_IO_PROTOCOL_ALLOCATE_BUFFER AllocateBuffer;
  EFI_PCI_IO_PROTOCOL_FREE_BUFFER FreeBuffer;
  EFI_PCI_IO_PROTOCOL_FLUSH Flush;
  EFI_PCI_IO_PROTOCOL_GET_LOCATION GetLocation;
  EFI_PCI_IO_PROTOCOL_ATTRIBUTES Attributes;
  EFI_PCI_IO_PROTOCOL_GET_BAR_ATTRIBUTES GetBarAttributes;
  EFI_PCI_IO_PROTOCOL_SET_BAR_ATTRIBUTES SetBarAttributes;
  UINT64 RomSize;
  VOID* RomImage;
};

// PollMem and PollIo take 16 bytes, then Mem, Io and Pci take 16 each, which puts Pci at 48 and
// CopyMem at 64.
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Mem) == 16, "pci io order");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci) == 48, "pci io order");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, CopyMem) == 64, "pci io order");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 112, "pci io order");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, RomSize) == 144, "pci io order");
static_assert(sizeof(EFI_PCI_IO_PROTOCOL) == 160, "pci io size");
