// The platform's EFI_DEVICE_PATH_TO_TEXT_PROTOCOL over DevicePathToText;
// strings come from the pool of the current core.
#pragma once

#include "uefi/protocol/device_path_to_text.h"

namespace emu {

EFI_DEVICE_PATH_TO_TEXT_PROTOCOL MakeDevicePathToTextProtocol();

}  // namespace emu
