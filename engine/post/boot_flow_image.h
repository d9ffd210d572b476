// The image of boot-flow row 0xB: another driver's BOOT_FLOW_IMAGE_PROTOCOL
// gives an image and where it goes; a BMP is drawn there.
#pragma once

#include "engine/post/boot_flow_table.h"
#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gBootFlowImageProtocolGuid = {
    0x8FE545E5, 0xDCA9, 0x4D52, {0xBF, 0xCD, 0x8F, 0x13, 0xE7, 0x17, 0x01, 0x5F}};

struct BOOT_FLOW_IMAGE_PROTOCOL;
// Called once after the image was drawn (or found not to be a BMP).
typedef EFI_STATUS(EFIAPI* BOOT_FLOW_IMAGE_RELEASE)(IN BOOT_FLOW_IMAGE_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* BOOT_FLOW_IMAGE_GET)(IN BOOT_FLOW_IMAGE_PROTOCOL* This, OUT UINTN* X, OUT UINTN* Y,
                                                OUT VOID** Image);
struct BOOT_FLOW_IMAGE_PROTOCOL {
  BOOT_FLOW_IMAGE_RELEASE Release;
  BOOT_FLOW_IMAGE_GET GetImage;
};

// The largest BMP the row draws; the image's size is its own header's.
constexpr UINT32 kBootFlowImageMaxBytes = 32u << 20;

// Row handler: locates the protocol, gets the image, draws a BMP at its
// position (placement 9, absolute) and releases the image.
// @retval others  The protocol's status (of the locate, of the image
//                 query, or of the release).
EFI_STATUS ShowBootFlowImage(const BOOT_FLOW_ENTRY* Row);
