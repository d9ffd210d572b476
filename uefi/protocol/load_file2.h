// EFI_LOAD_FILE2_PROTOCOL: like the load file protocol, for images that are
// not boot options (option ROM images, drivers); BootPolicy must be FALSE.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocol/device_path.h"

inline constexpr EFI_GUID gEfiLoadFile2ProtocolGuid = {
    0x4006C0C1, 0xFCB3, 0x403E, {0x99, 0x6D, 0x4A, 0x6C, 0x87, 0x24, 0xE0, 0x6D}};

struct EFI_LOAD_FILE2_PROTOCOL;

// @retval as EFI_LOAD_FILE; EFI_UNSUPPORTED when BootPolicy is TRUE
typedef EFI_STATUS(EFIAPI* EFI_LOAD_FILE2)(IN EFI_LOAD_FILE2_PROTOCOL* This, IN EFI_DEVICE_PATH_PROTOCOL* FilePath,
                                           IN BOOLEAN BootPolicy, IN OUT UINTN* BufferSize,
                                           IN VOID* Buffer OPTIONAL);

struct EFI_LOAD_FILE2_PROTOCOL {
  EFI_LOAD_FILE2 LoadFile;
};

static_assert(sizeof(EFI_LOAD_FILE2_PROTOCOL) == 8, "load file2 size");
