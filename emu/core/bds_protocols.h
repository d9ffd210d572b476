// GUIDs and calls the platform's boot phase and its simulated boot images
// share with the setup driver. The platform never includes driver headers,
// so these are copies: gPostManagerProtocolGuid and PostManagerCalls must
// stay equal to the driver's POST_MANAGER_PROTOCOL GUID and first two slots
// (engine/core/post_manager_protocol.h).
#pragma once

#include <cstddef>

#include "uefi/uefi_base.h"

namespace emu {

// POST_MANAGER_PROTOCOL; slot 0 (the first member) is RunPostAndBoot.
inline constexpr EFI_GUID gPostManagerProtocolGuid = {
    0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
typedef EFI_STATUS(EFIAPI* RUN_POST_AND_BOOT)();
// Slot 1, ShowPostMessage: writes a NUL-terminated UCS-2 text into the
// driver's scrolling POST message area (CR and LF break lines).
// EFI_UNSUPPORTED while the driver has POST messages off, EFI_NOT_READY
// without a console, EFI_INVALID_PARAMETER for a null text.
typedef EFI_STATUS(EFIAPI* SHOW_POST_MESSAGE)(CHAR16* Message);

// The front of the POST manager's interface as the platform calls it: only
// the two slots it uses are copied (the driver's interface has eighteen
// function slots, then the text rows and columns).
struct PostManagerCalls {
  RUN_POST_AND_BOOT RunPostAndBoot;  // slot 0
  SHOW_POST_MESSAGE ShowPostMessage;  // slot 1
};
static_assert(offsetof(PostManagerCalls, ShowPostMessage) == 8, "slot 1 follows slot 0");

// The EFI shell protocol the simulated shell installs on its image handle
// (the driver watches for its arrival during a launch).
inline constexpr EFI_GUID gEfiShellProtocolGuid = {
    0x6302D008, 0x7F9B, 0x4F30, {0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E}};

// The firmware-volume file of the simulated UEFI shell (boards/reference/firmware.manifest).
inline constexpr EFI_GUID gVelkShellFileGuid = {
    0xA7D3C9E2, 0x5B14, 0x4C6F, {0x9E, 0x21, 0x3F, 0x8B, 0x6D, 0x0A, 0x4C, 0x17}};

}  // namespace emu
