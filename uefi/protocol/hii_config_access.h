// EFI_HII_CONFIG_ACCESS_PROTOCOL: what a driver that owns configuration
// stores publishes on the handle carrying the store's device path, for the
// config router and the form browser.
#pragma once

#include "uefi/hii/hii_types.h"

inline constexpr EFI_GUID gEfiHiiConfigAccessProtocolGuid = {
    0x330D4706, 0xF2A0, 0x4E4F, {0xA3, 0x69, 0xB6, 0x6F, 0xA8, 0xD5, 0x43, 0x85}};

struct EFI_HII_CONFIG_ACCESS_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_HII_ACCESS_EXTRACT_CONFIG)(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This,
                                                          IN CONST EFI_STRING Request, OUT EFI_STRING* Progress,
                                                          OUT EFI_STRING* Results);
typedef EFI_STATUS(EFIAPI* EFI_HII_ACCESS_ROUTE_CONFIG)(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This,
                                                        IN CONST EFI_STRING Configuration,
                                                        OUT EFI_STRING* Progress);
typedef EFI_STATUS(EFIAPI* EFI_HII_ACCESS_FORM_CALLBACK)(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL* This,
                                                         IN EFI_BROWSER_ACTION Action,
                                                         IN EFI_QUESTION_ID QuestionId, IN UINT8 Type,
                                                         IN OUT EFI_IFR_TYPE_VALUE* Value,
                                                         OUT EFI_BROWSER_ACTION_REQUEST* ActionRequest);

struct EFI_HII_CONFIG_ACCESS_PROTOCOL {
  EFI_HII_ACCESS_EXTRACT_CONFIG ExtractConfig;
  EFI_HII_ACCESS_ROUTE_CONFIG RouteConfig;
  EFI_HII_ACCESS_FORM_CALLBACK Callback;
};

static_assert(sizeof(EFI_HII_CONFIG_ACCESS_PROTOCOL) == 0x18, "config access size");
