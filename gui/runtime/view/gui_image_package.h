// The image package of the runtime's own images and the ids of the pointer
// images in it, which the cursor object shows and controls switch.
#pragma once

#include "uefi/uefi_base.h"

// The image package of the runtime's own images (the pointer images among
// them): {CC5840D2-D8EA-459E-BAF4-349AC710EBBE}.
inline constexpr EFI_GUID gGuiImagePackageGuid = {
    0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};
constexpr UINT16 kGuiPointerImageArrow = 2560;
constexpr UINT16 kGuiPointerImageHand = 2561;
