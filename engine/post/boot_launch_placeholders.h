// Routines the boot launch calls whose own code (the BBS priorities and the
// legacy BIOS boot) is not built yet. Each counts its
// runs; the statuses they return can be set by tests.
#pragma once

#include "engine/core/boot_option_record.h"
#include "uefi/protocol/device_path.h"

struct BOOT_LAUNCH_PLACEHOLDER_STATE {
  UINTN PrepareLegacyBootPriorities;
  UINTN PrioritizeLegacyMember;
  UINTN LegacyBootDevicePath;
  // Results (initially: priorities set, no legacy BIOS).
  EFI_STATUS PrioritiesResult;
  EFI_STATUS LegacyBootResult;
};
extern BOOT_LAUNCH_PLACEHOLDER_STATE gBootLaunchPlaceholders;
// Puts counts and results back to their initial values.
VOID ResetBootLaunchPlaceholders();

// The BBS priorities of the option and the options after it in BootOrder.
EFI_STATUS PrepareLegacyBootPriorities(const BOOT_OPTION_RECORD* Option, const UINT16* OrderTail, UINTN Remaining);
// Puts one member of a legacy option's group first.
EFI_STATUS PrioritizeLegacyMember(const BOOT_OPTION_RECORD* Option, UINTN MemberPosition);
// Locates the legacy BIOS and boots the BBS path with it (no options).
EFI_STATUS LegacyBootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
