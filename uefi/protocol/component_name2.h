// EFI_COMPONENT_NAME2_PROTOCOL: a driver's name and the names of the
// controllers it manages, in RFC 4646 languages.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiComponentName2ProtocolGuid = {
    0x6A7A5CFF, 0xE8D9, 0x4F70, {0xBA, 0xDA, 0x75, 0xAB, 0x30, 0x25, 0xCE, 0x14}};

struct EFI_COMPONENT_NAME2_PROTOCOL;

// @retval EFI_SUCCESS            *DriverName points at the name
// @retval EFI_INVALID_PARAMETER  Language or DriverName is NULL
// @retval EFI_UNSUPPORTED        the language is not supported
typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME2_GET_DRIVER_NAME)(IN EFI_COMPONENT_NAME2_PROTOCOL* This,
                                                                IN CHAR8* Language, OUT CHAR16** DriverName);
// @retval EFI_SUCCESS            *ControllerName points at the name
// @retval EFI_INVALID_PARAMETER  a required argument is NULL or not a valid handle
// @retval EFI_UNSUPPORTED        the driver does not manage the controller or
//                                the language is not supported
typedef EFI_STATUS(EFIAPI* EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME)(IN EFI_COMPONENT_NAME2_PROTOCOL* This,
                                                                    IN EFI_HANDLE ControllerHandle,
                                                                    IN EFI_HANDLE ChildHandle OPTIONAL,
                                                                    IN CHAR8* Language,
                                                                    OUT CHAR16** ControllerName);

struct EFI_COMPONENT_NAME2_PROTOCOL {
  EFI_COMPONENT_NAME2_GET_DRIVER_NAME GetDriverName;
  EFI_COMPONENT_NAME2_GET_CONTROLLER_NAME GetControllerName;
  CHAR8* SupportedLanguages;  // "en-US;fr-FR"
};

static_assert(offsetof(EFI_COMPONENT_NAME2_PROTOCOL, SupportedLanguages) == 16, "component name2 order");
static_assert(sizeof(EFI_COMPONENT_NAME2_PROTOCOL) == 24, "component name2 size");
