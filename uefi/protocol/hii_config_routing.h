// EFI_HII_CONFIG_ROUTING_PROTOCOL: moves configuration strings between
// callers and the drivers that own the configuration stores, and converts
// between configuration strings and byte blocks.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/device_path.h"

inline constexpr EFI_GUID gEfiHiiConfigRoutingProtocolGuid = {
    0x587E72D7, 0xCC50, 0x4F79, {0x82, 0x09, 0xCA, 0x29, 0x1F, 0xC1, 0xA1, 0x0F}};

struct EFI_HII_CONFIG_ROUTING_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_HII_EXTRACT_CONFIG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL* This,
                                                   IN CONST EFI_STRING Request, OUT EFI_STRING* Progress,
                                                   OUT EFI_STRING* Results);
typedef EFI_STATUS(EFIAPI* EFI_HII_EXPORT_CONFIG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL* This,
                                                  OUT EFI_STRING* Results);
typedef EFI_STATUS(EFIAPI* EFI_HII_ROUTE_CONFIG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL* This,
                                                 IN CONST EFI_STRING Configuration, OUT EFI_STRING* Progress);
typedef EFI_STATUS(EFIAPI* EFI_HII_BLOCK_TO_CONFIG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL* This,
                                                    IN CONST EFI_STRING ConfigRequest, IN CONST UINT8* Block,
                                                    IN CONST UINTN BlockSize, OUT EFI_STRING* Config,
                                                    OUT EFI_STRING* Progress);
typedef EFI_STATUS(EFIAPI* EFI_HII_CONFIG_TO_BLOCK)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL* This,
                                                    IN CONST EFI_STRING ConfigResp, IN OUT UINT8* Block,
                                                    IN OUT UINTN* BlockSize, OUT EFI_STRING* Progress);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_ALT_CFG)(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL* This,
                                                IN CONST EFI_STRING ConfigResp, IN CONST EFI_GUID* Guid,
                                                IN CONST EFI_STRING Name,
                                                IN CONST EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                IN CONST UINT16* AltCfgId, OUT EFI_STRING* AltCfgResp);

struct EFI_HII_CONFIG_ROUTING_PROTOCOL {
  EFI_HII_EXTRACT_CONFIG ExtractConfig;
  EFI_HII_EXPORT_CONFIG ExportConfig;
  EFI_HII_ROUTE_CONFIG RouteConfig;
  EFI_HII_BLOCK_TO_CONFIG BlockToConfig;
  EFI_HII_CONFIG_TO_BLOCK ConfigToBlock;
  EFI_HII_GET_ALT_CFG GetAltConfig;
};

static_assert(offsetof(EFI_HII_CONFIG_ROUTING_PROTOCOL, BlockToConfig) == 0x18, "config routing order");
static_assert(sizeof(EFI_HII_CONFIG_ROUTING_PROTOCOL) == 0x30, "config routing size");
