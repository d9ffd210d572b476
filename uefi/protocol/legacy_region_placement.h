// Platform interfaces that the board's boot-launch hooks call: the legacy
// region placement (copies a table into the legacy BIOS region), the
// platform's pair of boot-launch calls, and the reset request another
// driver may leave for the power-on screen.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gLegacyRegionPlacementGuid = {
    0x01FA319E, 0xC36C, 0x4F19, {0x9D, 0x9D, 0xD0, 0x29, 0x0D, 0xBE, 0xE9, 0x28}};

/// Copies Length bytes of Data into the legacy region at an address aligned
/// to Alignment bytes; *Address (optional) gets where it went.
typedef EFI_STATUS(EFIAPI* LEGACY_REGION_PLACE)(IN VOID* Data, IN UINTN Alignment, IN UINTN Length,
                                               OUT VOID** Address OPTIONAL);

struct LEGACY_REGION_PLACEMENT_PROTOCOL {
  VOID* Reserved;  // the first operation, not called by the engine
  LEGACY_REGION_PLACE Place;
};

inline constexpr EFI_GUID gPlatformLaunchInterfaceGuid = {
    0xA33319B5, 0x8EE1, 0x45E0, {0x8C, 0x9F, 0x80, 0x9F, 0x5B, 0x09, 0x02, 0xCC}};

typedef EFI_STATUS(EFIAPI* PLATFORM_LAUNCH_CALL)();

struct PLATFORM_LAUNCH_INTERFACE {
  PLATFORM_LAUNCH_CALL BeforeImageStart;
  PLATFORM_LAUNCH_CALL AfterImageReturn;
};

inline constexpr EFI_GUID gResetRequestProtocolGuid = {
    0x6CECD5BB, 0x28B5, 0x479A, {0x95, 0x32, 0x69, 0x9B, 0x9A, 0x09, 0x12, 0xDE}};

// The interface is the request itself.
struct RESET_REQUEST {
  UINT8 Pending;
  UINT8 ResetType;  // an EFI_RESET_TYPE, 0 cold
};
