// Placeholders of the boot launch's callees: see boot_launch_placeholders.h.
#include "engine/post/boot_launch_placeholders.h"

// Counts calls and returns preset statuses for the legacy steps of a launch. One global holds
// both, so results are set before a launch and counts read after it.
BOOT_LAUNCH_PLACEHOLDER_STATE gBootLaunchPlaceholders = {0, 0, 0, EFI_SUCCESS, EFI_NOT_FOUND};

VOID ResetBootLaunchPlaceholders() {
  gBootLaunchPlaceholders = {0, 0, 0, EFI_SUCCESS, EFI_NOT_FOUND};
}

EFI_STATUS PrepareLegacyBootPriorities(const BOOT_OPTION_RECORD* Option, const UINT16* OrderTail, UINTN Remaining) {
  ++gBootLaunchPlaceholders.PrepareLegacyBootPriorities;
  return gBootLaunchPlaceholders.PrioritiesResult;
}

EFI_STATUS PrioritizeLegacyMember(const BOOT_OPTION_RECORD* Option, UINTN MemberPosition) {
  ++gBootLaunchPlaceholders.PrioritizeLegacyMember;
  // An error here makes LaunchBootDevice return EFI_UNSUPPORTED; LaunchBootOption ignores the same
  // result.
  return gBootLaunchPlaceholders.PrioritiesResult;
}

EFI_STATUS LegacyBootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  ++gBootLaunchPlaceholders.LegacyBootDevicePath;
  return gBootLaunchPlaceholders.LegacyBootResult;
}
