// EFI_DEVICE_PATH_TO_TEXT_PROTOCOL: the text forms of device path nodes and
// whole paths. Returned strings come from the pool; the caller frees them.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocol/device_path.h"

inline constexpr EFI_GUID gEfiDevicePathToTextProtocolGuid = {
    0x8B843E20, 0x8132, 0x4852, {0x90, 0xCC, 0x55, 0x1A, 0x4E, 0x4A, 0x7F, 0x1C}};

typedef CHAR16*(EFIAPI* EFI_DEVICE_PATH_TO_TEXT_NODE)(IN CONST EFI_DEVICE_PATH_PROTOCOL* DeviceNode,
                                                      IN BOOLEAN DisplayOnly, IN BOOLEAN AllowShortcuts);
typedef CHAR16*(EFIAPI* EFI_DEVICE_PATH_TO_TEXT_PATH)(IN CONST EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                      IN BOOLEAN DisplayOnly, IN BOOLEAN AllowShortcuts);

struct EFI_DEVICE_PATH_TO_TEXT_PROTOCOL {
  EFI_DEVICE_PATH_TO_TEXT_NODE ConvertDeviceNodeToText;
  EFI_DEVICE_PATH_TO_TEXT_PATH ConvertDevicePathToText;
};
static_assert(sizeof(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL) == 0x10, "device path to text size");
