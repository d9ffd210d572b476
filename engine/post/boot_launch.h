// The launchers of the boot: a boot option by number, a boot device by its
// index in BootOrder order, a device path (legacy through the legacy BIOS,
// anything else with LoadImage and StartImage, falling back to the
// removable-media default file), a firmware-volume application and a file
// found on any file system.
#pragma once

#include "uefi/protocol/device_path.h"
#include "uefi/uefi_base.h"

// The image handle to which the last launch passed load options.
extern EFI_HANDLE gLastStartedImage;

// The removable-media default file.
inline constexpr CHAR16 kRemovableMediaBootFile[] = u"\\EFI\\BOOT\\BOOTX64.EFI";

// Listeners woken just before an image starts and after a launch returned.
inline constexpr EFI_GUID gBeforeImageStartSignalGuid = {
    0x3677770F, 0xEFB2, 0x43B2, {0xB8, 0xAE, 0xB3, 0x02, 0xE9, 0x60, 0x48, 0x82}};
inline constexpr EFI_GUID gAfterLaunchSignalGuid = {
    0x8C12A959, 0x70BC, 0x4362, {0xB4, 0x37, 0xB8, 0x05, 0x14, 0xA1, 0x91, 0x6E}};
// The platform's boot-flow service: its first member boots (no arguments).
inline constexpr EFI_GUID gPlatformBootFlowServiceGuid = {
    0x30CB7768, 0xECDE, 0x445A, {0xBA, 0xAC, 0x66, 0x54, 0x45, 0x09, 0x55, 0x22}};
typedef EFI_STATUS(EFIAPI* PLATFORM_BOOT_FLOW_BOOT)();
struct PLATFORM_BOOT_FLOW_SERVICE {
  PLATFORM_BOOT_FLOW_BOOT Boot;
};

// Status codes of a launch.
constexpr UINT32 kLaunchProgressCode = 0x03051001;
constexpr UINT32 kLaunchLoadErrorCode = 0x03051002;
constexpr UINT32 kLaunchStartErrorCode = 0x03051003;

// Launches the boot option with that number. OrderTail points to this
// option's entry in the caller's BootOrder and Remaining counts the entries
// from there to the end of that list (null and 0 for BootNext and hot keys).
// "BootCurrent" holds the number while the option runs.
// @retval EFI_NOT_FOUND  No option has that number.
// @retval others         The launch's status.
EFI_STATUS LaunchBootOption(UINT16 OptionNumber, const UINT16* OrderTail, UINTN Remaining);

// Launches the boot device at DeviceIndex of the BootOrder order (a legacy
// option counts once per member of its group).
// @retval EFI_NOT_FOUND         BootOrder is unreadable, or the entry looked
//                               at last names no option.
// @retval EFI_OUT_OF_RESOURCES  The index lies past the last device.
// @retval EFI_UNSUPPORTED       The legacy member could not be put first.
// @retval others                The launch's status.
EFI_STATUS LaunchBootDevice(UINTN DeviceIndex);

// The launch itself: ready-to-boot, the hooks around it, the legacy boot of
// a BBS path or LoadImage and StartImage of any other, with the
// removable-media fallback. Report enables the status codes of failures.
// @retval EFI_SUCCESS  The image ran and returned success.
// @retval others       Why nothing was booted, or what the image returned.
EFI_STATUS LaunchDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const VOID* LoadOptions,
                            UINT32 LoadOptionsSize, BOOLEAN Report);

// Starts the application stored as a firmware-volume file named FileGuid,
// trying each firmware volume that has a device path.
// @retval EFI_SUCCESS      One launch succeeded.
// @retval EFI_UNSUPPORTED  No volume gave a path.
// @retval others           The last launch's status.
EFI_STATUS LaunchFirmwareFile(const EFI_GUID* FileGuid);

// Starts FileName from the first file system on which it starts.
// @retval EFI_SUCCESS      One launch succeeded.
// @retval EFI_UNSUPPORTED  No file system gave a path.
// @retval others           The last launch's status.
EFI_STATUS LaunchFileFromFileSystems(const CHAR16* FileName);
