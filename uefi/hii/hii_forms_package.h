// The forms package header. The IFR records that follow it are in
// uefi/hii/ifr.h.
#pragma once

#include "uefi/hii/hii_package.h"

#pragma pack(push, 1)
struct EFI_HII_FORM_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  // EFI_IFR_OP_HEADER OpCodeHeader; more IFR records follow.
};
#pragma pack(pop)

static_assert(sizeof(EFI_HII_FORM_PACKAGE_HDR) == 4, "forms package header is 4 bytes");
