// EFI_LOAD_FILE_PROTOCOL: a device that can hand over a boot image as a
// whole (network boot, vendor loaders).
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocol/device_path.h"

inline constexpr EFI_GUID gEfiLoadFileProtocolGuid = {
    0x56EC3091, 0x954C, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct EFI_LOAD_FILE_PROTOCOL;

// @retval EFI_SUCCESS            the file was loaded into Buffer
// @retval EFI_BUFFER_TOO_SMALL   *BufferSize was too small (or Buffer NULL); it
//                                now holds the size needed
// @retval EFI_INVALID_PARAMETER  FilePath is not valid or BufferSize is NULL
// @retval EFI_UNSUPPORTED        BootPolicy is FALSE and only boot loads are supported
// @retval EFI_NOT_FOUND          the file was not found
// @retval EFI_NO_MEDIA           no media, EFI_DEVICE_ERROR on a device error
typedef EFI_STATUS(EFIAPI* EFI_LOAD_FILE)(IN EFI_LOAD_FILE_PROTOCOL* This, IN EFI_DEVICE_PATH_PROTOCOL* FilePath,
                                          IN BOOLEAN BootPolicy, IN OUT UINTN* BufferSize,
                                          IN VOID* Buffer OPTIONAL);

struct EFI_LOAD_FILE_PROTOCOL {
  EFI_LOAD_FILE LoadFile;
};

static_assert(sizeof(EFI_LOAD_FILE_PROTOCOL) == 8, "load file size");
