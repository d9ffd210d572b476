// EFI_COMPONENT_NAME_PROTOCOL: the older form of the driver and controller
// name service, with ISO 639-2 three-letter languages ("eng").
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiComponentNameProtocolGuid = {
    0x107A772C, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

struct EFI_COMPONENT_NAME_PROTOCOL;

// @retval EFI_SUCCESS            *DriverName points at the name
// @retval EFI_INVALID_PARAMETER  Language or DriverName is NULL
// @retval EFI_UNSUPPORTED        the language is not supported
typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME_GET_DRIVER_NAME)(IN EFI_COMPONENT_NAME_PROTOCOL* This,
                                                               IN CHAR8* Language, OUT CHAR16** DriverName);
// @retval EFI_SUCCESS            *ControllerName points at the name
// @retval EFI_INVALID_PARAMETER  a required argument is NULL or not a valid handle
// @retval EFI_UNSUPPORTED        the controller is not managed or the language unsupported
typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME_GET_CONTROLLER_NAME)(IN EFI_COMPONENT_NAME_PROTOCOL* This,
                                                                   IN EFI_HANDLE ControllerHandle,
                                                                   IN EFI_HANDLE ChildHandle OPTIONAL,
                                                                   IN CHAR8* Language,
                                                                   OUT CHAR16** ControllerName);

struct EFI_COMPONENT_NAME_PROTOCOL {
  EFI_COMPONENT_NAME_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME_GET_CONTROLLER_NAME GetControllerName;
  CHAR8* SupportedLanguages;  // "engfra"
};

static_assert(sizeof(EFI_COMPONENT_NAME_PROTOCOL) == 24, "component name size");
