// EFI_HII_PACKAGE_LIST_PROTOCOL: the package list an image carries in its
// resources, installed on the image handle by the image loader.
#pragma once

#include "uefi/hii/hii_package.h"
#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiHiiPackageListProtocolGuid = {
    0x6A1EE763, 0xD47A, 0x43B4, {0xAA, 0xBE, 0xEF, 0x1D, 0xE2, 0xAB, 0x56, 0xFC}};

struct EFI_HII_PACKAGE_LIST_HEADER;
typedef EFI_HII_PACKAGE_LIST_HEADER* EFI_HII_PACKAGE_LIST_PROTOCOL;
