// The launchers by option number, device index, firmware file and file
// name: see boot_launch.h. The launch of a device path itself lives in
// device_path_launch.cpp.
#include "engine/post/boot_launch.h"

#include "engine/boot/boot_devices.h"
#include "engine/boot/boot_options.h"
#include "engine/core/device_path_util.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/stub_routines.h"
#include "engine/boot/bbs_priorities.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/simple_file_system.h"

namespace {

// Turns an option number, a device index, a firmware file name or a file name into a device path
// and hands it to LaunchDevicePath. The two option launchers meet in LaunchOptionRecord, which
// keeps "BootCurrent" set for the length of the launch. The two file launchers meet in
// LaunchFromEachHandle, which builds one path per handle and stops at the first success. Legacy
// priorities must be set before the launch, so both option launchers do that step first.
constexpr UINT32 kBootCurrentAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Size 0 makes SetVariable delete the variable, so this one helper both sets and removes it.
// Without the non-volatile attribute the value does not survive a reset.
EFI_STATUS WriteBootCurrent(UINT16 Number, UINTN Size) {
  return gRT->SetVariable(const_cast<CHAR16*>(u"BootCurrent"), GuidPtr(gEfiGlobalVariableGuid),
                          kBootCurrentAttributes, Size, &Number);
}

// "BootCurrent" holds the option's number while its path is launched with
// the status codes on.
EFI_STATUS LaunchOptionRecord(const BOOT_OPTION_RECORD* Option) {
  WriteBootCurrent(Option->OptionNumber, sizeof(UINT16));
  // LaunchDevicePath takes a 32-bit size. A larger one becomes 0 and the data is dropped, since a
  // plain cast would turn 0x100000004 into 4 and pass a cut-off block.
  UINT32 size = Option->OptionalDataSize <= 0xFFFFFFFFu ? (UINT32)Option->OptionalDataSize : 0;
  EFI_STATUS status = LaunchDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)Option->DevicePath,
                                       size != 0 ? Option->OptionalData : nullptr, size, TRUE);
  // Removed whatever the launch returned, so the number does not outlive the attempt.
  WriteBootCurrent(Option->OptionNumber, 0);
  return status;
}

// Launches the handles' paths in turn (Build gives each handle's path, a
// new buffer or null) until one launch succeeds.
template <typename BuildPath>
EFI_STATUS LaunchFromEachHandle(const EFI_GUID& Protocol, BuildPath Build) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(Protocol), nullptr, &count, &handles))) {
    return EFI_UNSUPPORTED;
  }
  // Stays the result when no handle gives a path; after that it holds the last launch's status,
  // which a skipped handle does not change.
  EFI_STATUS status = EFI_UNSUPPORTED;
  for (UINTN i = 0; i < count; ++i) {
    EFI_DEVICE_PATH_PROTOCOL* path = Build(handles[i]);
    if (path == nullptr) continue;
    status = LaunchDevicePath(path, nullptr, 0, FALSE);
    // The path belongs to this loop and is freed before the success check, so leaving the loop
    // early does not leak it.
    PoolFree(path);
    if (!EFI_ERROR(status)) break;
  }
  gBS->FreePool(handles);
  return status;
}

}  // namespace

EFI_STATUS LaunchBootOption(UINT16 OptionNumber, const UINT16* OrderTail, UINTN Remaining) {
  BOOT_OPTION_RECORD* option = FindBootOption(OptionNumber);
  if (option == nullptr || option->DevicePath == nullptr) return EFI_NOT_FOUND;
  // The result is ignored: failed priorities do not stop the launch, unlike in LaunchBootDevice.
  if (BootFlowValue != kBootFlowFirstOptionOnly) PrepareLegacyBootPriorities(option, OrderTail, Remaining);
  return LaunchOptionRecord(option);
}

EFI_STATUS LaunchBootDevice(UINTN DeviceIndex) {
  CallHook(ENGINE_HOOK_BEFORE_DEVICE_LAUNCH, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  UINTN count = 0;
  UINT16* order = ReadCompletedBootOrder(&count);
  if (order == nullptr) return EFI_NOT_FOUND;
  BOOT_OPTION_RECORD* found = nullptr;
  // Tells apart the two ways to run out of entries. With index 1 and option 9 missing, the order
  // {2, 9} ends on the missing entry and gives EFI_NOT_FOUND, while {9, 2} gives
  // EFI_OUT_OF_RESOURCES.
  BOOLEAN lastMissing = FALSE;
  UINTN index = DeviceIndex;
  for (UINTN i = 0; i < count && found == nullptr; ++i) {
    BOOT_OPTION_RECORD* option = FindBootOption(order[i]);
    lastMissing = option == nullptr;
    if (option == nullptr) continue;
    // With a two-member legacy option first, index 2 becomes 0 and picks the next option, while
    // index 1 stays 1 and is the member position used below.
    UINTN devices = IsLegacyOption(option) ? option->LegacyMemberCount : 1;
    if (index < devices) {
      found = option;
    } else {
      index -= devices;
    }
  }
  PoolFree(order);
  if (found == nullptr) return lastMissing ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
  if (found->DevicePath == nullptr) return EFI_NOT_FOUND;
  // Without the chosen member in front the legacy boot could start another device, so a failure
  // ends the launch here.
  if (IsLegacyOption(found) && EFI_ERROR(PrioritizeLegacyMember(found, index))) return EFI_UNSUPPORTED;
  return LaunchOptionRecord(found);
}

EFI_STATUS LaunchFirmwareFile(const EFI_GUID* FileGuid) {
  if (FileGuid == nullptr) return EFI_INVALID_PARAMETER;
  MEDIA_FW_VOL_FILEPATH_DEVICE_PATH node = {};
  node.Header.Type = MEDIA_DEVICE_PATH;
  node.Header.SubType = MEDIA_PIWG_FW_FILE_DP;
  SetDevicePathNodeLength(&node.Header, sizeof node);
  node.FvFileName = *FileGuid;
  // Capturing the node by reference is fine because the lambda is only called before this function
  // returns.
  return LaunchFromEachHandle(gEfiFirmwareVolume2ProtocolGuid, [&node](EFI_HANDLE Handle) {
    EFI_DEVICE_PATH_PROTOCOL* volume = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&volume)))
      return (EFI_DEVICE_PATH_PROTOCOL*)nullptr;
    return DevPathAppendNode(volume, &node.Header);
  });
}

EFI_STATUS LaunchFileFromFileSystems(const CHAR16* FileName) {
  if (FileName == nullptr) return EFI_INVALID_PARAMETER;
  return LaunchFromEachHandle(gEfiSimpleFileSystemProtocolGuid,
                              [FileName](EFI_HANDLE Handle) { return FileDevicePath(Handle, FileName); });
}
