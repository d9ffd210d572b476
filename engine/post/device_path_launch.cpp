// The launch of one device path (LaunchDevicePath of boot_launch.h): the
// ready-to-boot signal, the platform boot-flow service in boot flow 7, the
// legacy boot of a BBS path, and LoadImage / StartImage of any other path
// with the removable-media fallback and the screen restored afterwards.
#include "engine/boot/boot_options.h"
#include "engine/boot/boot_path_nodes.h"
#include "engine/boot/driver_health.h"
#include "engine/boot/hard_drive_path.h"
#include "engine/core/device_path_util.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/firmware_support.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/stub_routines.h"
#include "engine/post/boot_launch.h"
#include "engine/boot/bbs_priorities.h"
#include "engine/post/hdd_security.h"
#include "engine/post/secure_boot_violation.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/shell_watch.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/usb_removable_boot.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_file_system.h"
#include "uefi/protocol/simple_text_output.h"

// Launches one device path, choosing between the platform's boot-flow service, a legacy boot and
// an EFI image. LaunchDevicePath signals ready-to-boot and freezes the drives first, then picks
// the route. The EFI route expands a hard-drive path, tries to load it with a repair and a
// removable-media fallback, and starts the image at TPL_APPLICATION. PostState holds the booting
// value during the launch, and listeners are signalled before an image starts and after a launch
// has returned.
EFI_HANDLE gLastStartedImage = nullptr;

namespace {

constexpr UINT32 kStatusCodeProgress = 1;
constexpr UINT32 kStatusCodeError = 0x80000002;
constexpr UINT64 kPostStateBooting = 7;
constexpr UINTN kLaunchTextRows = 31;
constexpr UINTN kLaunchTextColumns = 100;
constexpr UINTN kImageErrorAttribute = 0x0F;

// An EVT_NOTIFY_SIGNAL event must have a notify function, so this empty one is supplied; the
// useful work is done by the other events of the group.
VOID EFIAPI IgnoreSignal(EFI_EVENT Event, VOID* Context) {}

EFI_STATUS SignalReadyToBoot() {
  EFI_EVENT event = nullptr;
  // The event belongs to the ready-to-boot group, so signalling it signals every event in that
  // group. It is needed for that one moment and closed straight after.
  EFI_STATUS status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &IgnoreSignal, nullptr,
                                         GuidPtr(gEfiEventReadyToBootGuid), &event);
  if (EFI_ERROR(status)) return status;
  gBS->SignalEvent(event);
  gBS->CloseEvent(event);
  return EFI_SUCCESS;
}

BOOLEAN IsLegacyPath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  return FirstNodeOfKind(Path, BBS_DEVICE_PATH, BBS_BBS_DP, sizeof(EFI_DEVICE_PATH_PROTOCOL)) != nullptr;
}

VOID RestorePowerOnResolution() {
  UINT32 width = 0, height = 0;
  // A recorded size of 0 means there is no power-on resolution to return to. The mode is set only
  // when the current size differs.
  if (gPowerOnScreenWidth == 0 || gPowerOnScreenHeight == 0 || EFI_ERROR(GetScreenResolution(&width, &height)))
    return;
  if (width != gPowerOnScreenWidth || height != gPowerOnScreenHeight)
    SetNearestGraphicsMode(gPowerOnScreenWidth, gPowerOnScreenHeight);
}

// What runs just before an image starts.
VOID PrepareImageStart() {
  CallHook(ENGINE_HOOK_BEFORE_IMAGE_START, &CancelPostTimer);
  // This follows the hook because handlers listed there may change the display mode.
  RestorePowerOnResolution();
  SignalProtocolListeners(&gBeforeImageStartSignalGuid);
  WatchForShell();
}

// Boot flow 7 hands the boot to the platform's boot-flow service.
EFI_STATUS LaunchThroughBootFlowService(BOOLEAN Legacy) {
  if (Legacy) {
    CallHook(ENGINE_HOOK_BEFORE_LEGACY_BOOT, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
    RemoveBootLogoTable();
  } else {
    // Old watches are closed before PrepareImageStart sets up new ones through WatchForShell.
    CloseShellWatches();
    PrepareImageStart();
  }
  PLATFORM_BOOT_FLOW_SERVICE* service = nullptr;
  // This is the result when the service is not found or has no Boot function. The after-launch
  // signal is sent in that case too.
  EFI_STATUS status = EFI_UNSUPPORTED;
  if (!EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPlatformBootFlowServiceGuid), nullptr, (VOID**)&service)) &&
      service != nullptr && service->Boot != nullptr)
    status = service->Boot();
  SignalProtocolListeners(&gAfterLaunchSignalGuid);
  return status;
}

EFI_STATUS LaunchLegacyPath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  EFI_CONSOLE_CONTROL_PROTOCOL* control = nullptr;
  EFI_CONSOLE_CONTROL_SCREEN_MODE mode = EfiConsoleControlScreenText;
  // The console is switched only when the protocol is there and reports a mode other than text; a
  // screen already in text mode keeps its logo table valid up to this point.
  if (!EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiConsoleControlProtocolGuid), nullptr, (VOID**)&control)) &&
      control != nullptr && !EFI_ERROR(control->GetMode(control, &mode, nullptr, nullptr)) &&
      mode != EfiConsoleControlScreenText) {
    control->SetMode(control, EfiConsoleControlScreenText);
    InvalidateBootLogoTable();
  }
  CallHook(ENGINE_HOOK_BEFORE_LEGACY_BOOT, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  RemoveBootLogoTable();
  EFI_STATUS status = LegacyBootDevicePath(Path);
  if (EFI_ERROR(status)) ShowLegacyBootViolation(status);
  // The after-boot hook runs whether the legacy boot failed or not, and the caller still gets the
  // boot's own status.
  CallHook(ENGINE_HOOK_AFTER_LEGACY_BOOT, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  return status;
}

// LoadImage with the boot policy. An image handle that comes back with a
// security violation is unloaded: it must not be started, and nobody else
// would release it.
EFI_STATUS LoadBootImage(const EFI_DEVICE_PATH_PROTOCOL* Path, EFI_HANDLE* Image) {
  EFI_HANDLE image = nullptr;
  EFI_STATUS status =
      gBS->LoadImage(TRUE, gImageHandle, const_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path), nullptr, 0, &image);
  if (EFI_ERROR(status)) {
    if (image != nullptr) gBS->UnloadImage(image);
    ShowImageLoadViolation(status);
    return status;
  }
  *Image = image;
  return EFI_SUCCESS;
}

// The file-system handle of the removable-media fallback, or null.
EFI_HANDLE RemovableMediaHandle(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (IsUsbRemovablePath(Path)) return FindUsbRemovableBootHandle(Path);
  EFI_DEVICE_PATH_PROTOCOL* rest = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path);
  EFI_HANDLE handle = nullptr;
  // LocateDevicePath moves rest past the part it matched. If anything but the end node is left,
  // the path names something below the file system, and the fallback does not apply.
  if (EFI_ERROR(gBS->LocateDevicePath(GuidPtr(gEfiSimpleFileSystemProtocolGuid), &rest, &handle)) ||
      rest == nullptr || !IsDevicePathEnd(rest))
    return nullptr;  // the file system must be the whole path
  return handle;
}

// Block 0 of the device is read once before the default file is loaded.
VOID TouchFirstBlock(EFI_HANDLE Handle) {
  EFI_BLOCK_IO_PROTOCOL* blockIo = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiBlockIoProtocolGuid), (VOID**)&blockIo)) ||
      blockIo == nullptr || blockIo->Media == nullptr || blockIo->Media->BlockSize == 0)
    return;
  VOID* block = PoolAlloc(blockIo->Media->BlockSize);
  if (block == nullptr) return;
  // The result is ignored: a failed read does not stop the default file from being tried.
  blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId, 0, blockIo->Media->BlockSize, block);
  PoolFree(block);
}

EFI_STATUS LoadRemovableMediaDefault(const EFI_DEVICE_PATH_PROTOCOL* Path, EFI_HANDLE* Image) {
  EFI_HANDLE handle = RemovableMediaHandle(Path);
  if (handle == nullptr) return EFI_NOT_FOUND;
  // The built path is owned here and needed only for the load, so it is freed whether the load
  // worked or not.
  EFI_DEVICE_PATH_PROTOCOL* file = FileDevicePath(handle, kRemovableMediaBootFile);
  if (file == nullptr) return EFI_OUT_OF_RESOURCES;
  TouchFirstBlock(handle);
  EFI_STATUS status = LoadBootImage(file, Image);
  PoolFree(file);
  return status;
}

// Steps 9 and 10: the path, once more after a repair, then the default
// file of removable media.
EFI_STATUS LoadLaunchImage(const EFI_DEVICE_PATH_PROTOCOL* Path, EFI_HANDLE* Image) {
  EFI_STATUS status = LoadBootImage(Path, Image);
  // The second load happens only after a successful repair. When all attempts fail, the caller
  // sees the status of the fallback, for example EFI_NOT_FOUND for a path with no usable file
  // system, and not the first load error.
  if (EFI_ERROR(status) && !EFI_ERROR(RepairBootDevice(Path))) status = LoadBootImage(Path, Image);
  if (EFI_ERROR(status)) status = LoadRemovableMediaDefault(Path, Image);
  return status;
}

// A failed start leaves a clean text screen for the next option.
VOID ClearTextScreenAfterFailure() {
  if (gShownScreen != nullptr) MemZero(gShownScreen, sizeof *gShownScreen);
  // With 0 rows the subtraction would wrap, so nothing is marked then.
  if (TextScreenRows() != 0) MarkTextRowsDirty(0, TextScreenRows() - 1);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
  if (out == nullptr) return;
  out->EnableCursor(out, FALSE);
  out->SetAttribute(out, kImageErrorAttribute);
  out->ClearScreen(out);
}

// Steps 12 to 16: hand the options over, start the image, tidy up.
EFI_STATUS StartLaunchImage(EFI_HANDLE Image, const VOID* LoadOptions, UINT32 LoadOptionsSize, BOOLEAN Report) {
  if (gST->ConOut != nullptr) gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(Image, GuidPtr(gEfiLoadedImageProtocolGuid), (VOID**)&loaded)) &&
      loaded != nullptr) {
    // The image gets the caller's pointer and no copy, so the option data must stay allocated
    // until StartImage returns.
    loaded->LoadOptions = const_cast<VOID*>(LoadOptions);
    loaded->LoadOptionsSize = LoadOptionsSize;
  }
  // Set before the start, so the handle is already known to the hooks and listeners that
  // PrepareImageStart runs.
  gLastStartedImage = Image;
  PrepareImageStart();
  EFI_STATUS status = gBS->StartImage(Image, nullptr, nullptr);
  // From here the image has returned: its watches are closed first, then the hook and the
  // listeners run, and the graphics screen is cleared for success and failure alike.
  CloseShellWatches();
  CallHook(ENGINE_HOOK_AFTER_IMAGE_RETURN, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  SignalProtocolListeners(&gAfterLaunchSignalGuid);
  ClearGraphicsScreen();
  if (EFI_ERROR(status)) {
    if (Report) ReportStatusCodeValue(kStatusCodeError, kLaunchStartErrorCode);
    ClearTextScreenAfterFailure();
  } else {
    InvalidateBootLogoTable();
  }
  return status;
}

EFI_STATUS LaunchEfiPath(const EFI_DEVICE_PATH_PROTOCOL* Path, const VOID* LoadOptions, UINT32 LoadOptionsSize,
                         BOOLEAN Report) {
  EFI_DEVICE_PATH_PROTOCOL* expanded = nullptr;
  // A path with a hard-drive node may be the short form, which names a partition but not the way
  // to its disk. If the expansion gives nothing, the path is tried as it came.
  if (FirstNodeOfKind(Path, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, sizeof(EFI_DEVICE_PATH_PROTOCOL)) != nullptr)
    expanded = ExpandHardDriveDevicePath(Path);
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = LoadLaunchImage(expanded != nullptr ? expanded : Path, &image);
  // The expanded path is done with once loading has finished, so it is freed before the image runs
  // and not after it returns.
  PoolFree(expanded);
  if (EFI_ERROR(status)) {
    if (Report) ReportStatusCodeValue(kStatusCodeError, kLaunchLoadErrorCode);
    return status;
  }
  return StartLaunchImage(image, LoadOptions, LoadOptionsSize, Report);
}

}  // namespace

EFI_STATUS LaunchDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, const VOID* LoadOptions,
                            UINT32 LoadOptionsSize, BOOLEAN Report) {
  // A path must hold at least one node header of 4 bytes. This is tested before PostState is
  // touched or anything is signalled.
  if (DevicePath == nullptr || DevPathLength(DevicePath) < sizeof(EFI_DEVICE_PATH_PROTOCOL))
    return EFI_INVALID_PARAMETER;
  UINT64 savedState = PostState;
  PostState = kPostStateBooting;
  EFI_STATUS status = SignalReadyToBoot();
  if (EFI_ERROR(status)) return status;
  ReportStatusCodeValue(kStatusCodeProgress, kLaunchProgressCode);
  // The drives are frozen before any route is taken, so no boot code runs ahead of it.
  HddFreezeAllDrives();
  BOOLEAN legacy = IsLegacyPath(DevicePath);
  if (BootFlowValue == kBootFlowFirstOptionOnly) return LaunchThroughBootFlowService(legacy);
  SetTextGeometry(kLaunchTextRows, kLaunchTextColumns);
  if (legacy) {
    status = LaunchLegacyPath(DevicePath);
    // The state is put back before the listeners are signalled, so they see the caller's
    // PostState.
    PostState = savedState;
    SignalProtocolListeners(&gAfterLaunchSignalGuid);
    return status;
  }
  // The image runs at TPL_APPLICATION; the caller's TPL comes back after.
  EFI_TPL callerTpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  // Raising to TPL_HIGH_LEVEL served only to learn the caller's level, which RaiseTPL returns;
  // this drops straight to the level the image needs.
  gBS->RestoreTPL(TPL_APPLICATION);
  status = LaunchEfiPath(DevicePath, LoadOptions, LoadOptionsSize, Report);
  PostState = savedState;
  // RestoreTPL cannot go upwards, so a caller that ran higher, such as at TPL_CALLBACK, gets its
  // level back by a raise. At TPL_APPLICATION there is nothing to undo.
  if (callerTpl > TPL_APPLICATION) gBS->RaiseTPL(callerTpl);
  return status;
}
