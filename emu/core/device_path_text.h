// Text forms of device paths as the UEFI specification writes them:
// PciRoot(0x0)/Pci(0x1,0x0)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,<guid>,0x800,0x100000)/\EFI\BOOT\BOOTX64.EFI,
// Fv(<guid>)/FvFile(<guid>), unknown nodes as Path(type,subtype,hex). Walks
// are bounded by maxBytes; a malformed node ends the text with "<malformed>".
#pragma once

#include <cstddef>
#include <string>

#include "uefi/protocol/device_path.h"

namespace emu {

std::string DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* path, size_t maxBytes);
// One node; "<malformed>" when its length is below 4 or beyond maxBytes.
std::string DevicePathNodeToText(const EFI_DEVICE_PATH_PROTOCOL* node, size_t maxBytes);

}  // namespace emu
