// EFI_DISK_IO_PROTOCOL: byte-granular reads and writes over a block device.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiDiskIoProtocolGuid = {
    0xCE345171, 0xBA0B, 0x11D2, {0x8E, 0x4F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

constexpr UINT64 EFI_DISK_IO_PROTOCOL_REVISION = 0x00010000;

struct EFI_DISK_IO_PROTOCOL;

// @retval EFI_SUCCESS            the data was read
// @retval EFI_DEVICE_ERROR       the device reported an error
// @retval EFI_NO_MEDIA           no media in the device
// @retval EFI_MEDIA_CHANGED      MediaId is not the current media
// @retval EFI_INVALID_PARAMETER  the range is not valid for the device
typedef EFI_STATUS(EFIAPI* EFI_DISK_READ)(IN EFI_DISK_IO_PROTOCOL* This, IN UINT32 MediaId, IN UINT64 Offset,
                                          IN UINTN BufferSize, OUT VOID* Buffer);
// @retval as EFI_DISK_READ, plus EFI_WRITE_PROTECTED for read-only media
typedef EFI_STATUS(EFIAPI* EFI_DISK_WRITE)(IN EFI_DISK_IO_PROTOCOL* This, IN UINT32 MediaId, IN UINT64 Offset,
                                           IN UINTN BufferSize, IN VOID* Buffer);

struct EFI_DISK_IO_PROTOCOL {
  UINT64 Revision;
  EFI_DISK_READ ReadDisk;
  EFI_DISK_WRITE WriteDisk;
};

static_assert(offsetof(EFI_DISK_IO_PROTOCOL, WriteDisk) == 16, "disk io order");
static_assert(sizeof(EFI_DISK_IO_PROTOCOL) == 24, "disk io size");
