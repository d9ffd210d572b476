// The simulated images a boot can end in: the operating-system loaders on
// the board's drives and the UEFI shell in the firmware volume. Their files
// hold a simulated-image marker and a name ("VELKSIM:os-loader"); started,
// they record what started them and end the boot as an operating system or
// a shell takes over.
//
// Records: "os_loader_started" {loader, path, load_options, boot_current},
// then the boot ends with BootEndReason::OsBoot; "shell_started" {path,
// load_options, boot_current} once the EFI shell protocol is on the shell's
// image handle, then the boot ends with BootEndReason::Shell or, while a
// script runs, the shell waits until the script stops the boot. path is the
// image's device path as text, load_options LoadOptionsText of its load
// options, boot_current the "BootCurrent" variable in four hex digits
// (empty when it is not set).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/core/core.h"

namespace emu {

constexpr char kOsLoaderImage[] = "os-loader";    // the NVMe drive's loaders
constexpr char kUsbLoaderImage[] = "usb-loader";  // the USB stick's loader
constexpr char kShellImage[] = "uefi-shell";

// The bytes of a simulated image file with that name (the text marker form).
std::vector<uint8_t> SimulatedImageFile(const std::string& name);

struct BootImageOptions {
  bool ScriptRunning = false;  // the shell waits for the script instead of ending the boot
};

// Registers the loaders and the shell with the core (before the boot runs).
void RegisterBootImages(Core& core, const BootImageOptions& options);

}  // namespace emu
