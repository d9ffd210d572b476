// The files a drive's host directory starts with when the board names a
// directory that does not exist yet: the NVMe drive holds the installed
// operating system's loader at \EFI\velkos\velkosx64.efi and the
// removable-media default \EFI\BOOT\BOOTX64.EFI, the USB stick its own
// \EFI\BOOT\BOOTX64.EFI, the SATA drive an empty \EFI folder.
#pragma once

#include <string>

#include "emu/devices/drive_config.h"

namespace emu {

// The installed operating system's loader, as its boot option names it.
constexpr char16_t kVelkOsLoaderPath[] = u"\\EFI\\velkos\\velkosx64.efi";
constexpr char16_t kRemovableMediaLoaderPath[] = u"\\EFI\\BOOT\\BOOTX64.EFI";

// Creates `dir` with the kind's default files when it does not exist;
// leaves an existing directory alone. False with a reason when the host
// refuses.
bool PopulateDriveDirectory(const std::string& dir, DriveKind kind, std::string* error);

}  // namespace emu
