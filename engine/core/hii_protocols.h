// The HII protocols the engine uses (Font, Database, String, Config Routing
// and Image), located once per start of the driver and kept.
#pragma once

#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_font.h"
#include "uefi/protocol/hii_image.h"
#include "uefi/protocol/hii_string.h"

// Locates Font, Database and String on every call, and Config Routing and
// Image until they have been found.
// @retval EFI_SUCCESS  Font, Database and String were found.
// @retval others       the first failing LocateProtocol status.
EFI_STATUS HiiLocateProtocols();

// The protocols as last located; null when not found. HiiStringProtocol
// locates the String protocol itself when it is not known yet.
EFI_HII_FONT_PROTOCOL* HiiFontProtocol();
EFI_HII_DATABASE_PROTOCOL* HiiDatabaseProtocol();
EFI_HII_STRING_PROTOCOL* HiiStringProtocol();
EFI_HII_CONFIG_ROUTING_PROTOCOL* HiiConfigRoutingProtocol();
// The HII Image protocol (located with the others, else on this call
// until found; its absence fails nothing).
EFI_HII_IMAGE_PROTOCOL* HiiImageProtocol();
BOOLEAN HiiConfigRoutingFound();

// The handle of the driver that published the package list HiiHandle
// (the Database protocol is located first when it is not known yet).
// @retval EFI_SUCCESS            *DriverHandle is the driver's handle.
// @retval EFI_INVALID_PARAMETER  HiiHandle or DriverHandle is null.
// @retval EFI_NOT_FOUND          No Database protocol, or no driver handle.
// Otherwise the status of GetPackageListHandle.
EFI_STATUS HiiPackageListDriver(EFI_HII_HANDLE HiiHandle, EFI_HANDLE* DriverHandle);
