// The board's exit and legacy-boot hooks: see exit_hooks.h.
#include "engine/post/exit_hooks.h"

#include "engine/boot/bbs_priorities.h"
#include "engine/boot/legacy_bios.h"
#include "engine/core/boot_option_record.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hardware_access.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/processor_platform.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/boot_flow_message.h"
#include "engine/post/setup_extension.h"
#include "engine/post/variable_hooks.h"
#include "uefi/protocol/legacy_region_placement.h"

// PlaceLegacyTables records the address and length of its RSDP copy here, and
// ClearLegacyRegionOnSetup later zeroes exactly that range. A null address or a size of 0 makes
// the clear do nothing, so both fields are set together.
LEGACY_TABLE_COPY gLegacyRsdpCopy = {nullptr, 0};
// Owned pool memory: FindAmdSetupCopy fills it, CheckAmdSetupChange compares the stored variable
// with it and ReleaseBoardHookState frees it. The size must change with the pointer, because the
// bounds check before the comparison relies on it.
UINT8* gAmdSetupSnapshot = nullptr;
UINTN gAmdSetupSnapshotSize = 0;

namespace {

constexpr EFI_GUID kAcpi10TableGuid = {0xEB9D2D30, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID kBootStateGuid = {0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
constexpr EFI_GUID kAmdSetupGuid = {0x3A997502, 0x647A, 0x4C82, {0x99, 0x8E, 0x52, 0xEF, 0x94, 0x86, 0xA2, 0x47}};
constexpr UINT32 kBbsPopupCalledMark = 0x55AA55AA;
constexpr UINTN kRsdpRevisionOffset = 15;
// The longest "Setup" the clear can read: for a longer variable GetVariable fails and nothing is
// cleared.
constexpr UINTN kSetupBytes = 673;
// The extended CMOS index/data pair and the register whose bit 1 is cleared.
constexpr UINT16 kExtendedCmosIndex = 0x72;
constexpr UINT16 kExtendedCmosData = 0x73;
constexpr UINT8 kExtendedCmosFlags = 0x84;

// Turns a successful lookup that yields a null interface into EFI_NOT_FOUND, so after one error
// check the callers may dereference the result.
EFI_STATUS LocatePlatformLaunch(PLATFORM_LAUNCH_INTERFACE** Interface) {
  if (gBS == nullptr) return EFI_NOT_READY;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gPlatformLaunchInterfaceGuid), nullptr, (VOID**)Interface);
  if (!EFI_ERROR(status) && *Interface == nullptr) status = EFI_NOT_FOUND;
  return status;
}

// Whether the option's group in the stored "LegacyDevOrder" lists member
// Member's device as enabled (an entry below 0x100).
BOOLEAN LegacyMemberEnabled(const BOOT_OPTION_RECORD* Option, UINTN Member) {
  UINTN size = 0;
  UINT8* image = static_cast<UINT8*>(
      GetVariableAlloc(kLegacyDevOrderVariableName, &gLegacyDevOrderVariableGuid, nullptr, &size));
  // Stays zeroed when the variable is missing or the offset names no group, so the member then
  // counts as not enabled.
  LEGACY_ORDER_GROUP group = {};
  BOOLEAN enabled = FALSE;
  if (image != nullptr && !EFI_ERROR(LegacyOrderGroupAt(image, size, (UINTN)Option->LegacyGroupOffset, &group))) {
    for (UINTN i = 0; i < group.EntryCount && !enabled; i++) {
      // The whole entry is compared, so a disabled entry such as 0xFF0A does not match device 10.
      enabled = LegacyOrderEntry(&group, i) == Option->LegacyMembers[Member].BbsIndex;
    }
  }
  PoolFree(image);
  return enabled;
}

}  // namespace

VOID ResetMachine(UINT32 Type) {
  if (Type != EfiResetCold && Type != EfiResetWarm && Type != EfiResetShutdown) Type = EfiResetCold;
  if (gRT != nullptr) gRT->ResetSystem(static_cast<EFI_RESET_TYPE>(Type), EFI_SUCCESS, 0, nullptr);
  // Keeps the promise not to return even when there are no runtime services or ResetSystem comes
  // back.
  for (;;) {
  }
}

// With no request pending this returns EFI_SUCCESS and the caller carries on; with one pending,
// control does not come back from ResetMachine.
UINTN HandleResetRequest() {
  if (gBS == nullptr) return EFI_NOT_READY;
  RESET_REQUEST* request = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gResetRequestProtocolGuid), nullptr, (VOID**)&request);
  if (EFI_ERROR(status) || request == nullptr) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  if (request->Pending == 0) return EFI_SUCCESS;
  // Cleared before the reset, since nothing after ResetMachine runs.
  request->Pending = 0;
  ResetMachine(request->ResetType);
  return EFI_SUCCESS;
}

UINTN ClearLegacyRegionOnSetup() {
  if (gLegacyRsdpCopy.Address == nullptr || gLegacyRsdpCopy.Size == 0 || gRT == nullptr || gBS == nullptr) {
    return EFI_SUCCESS;
  }
  UINT8 setup[kSetupBytes] = {};
  UINTN size = sizeof setup;
  // A failed read, a variable too short to hold the CSM state byte, or a state other than 1 leaves
  // the region as it is.
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gSetupVariableGuid), nullptr, &size,
                                 setup)) ||
      size <= kSetupCsmStateOffset || setup[kSetupCsmStateOffset] != 1) {
    return EFI_SUCCESS;
  }
  // Only the bytes this driver placed there, never a size another driver
  // reports.
  ToggleLegacyRegionWrite(TRUE);
  // The zeroing has to stay between the two toggle calls, which switch writes to the legacy region
  // on and off again.
  MemZero(gLegacyRsdpCopy.Address, gLegacyRsdpCopy.Size);
  ToggleLegacyRegionWrite(FALSE);
  return EFI_SUCCESS;
}

UINTN PlaceLegacyTables() {
  if (gBS == nullptr || gRT == nullptr || gST == nullptr) return EFI_NOT_READY;
  UINT8* rsdp = static_cast<UINT8*>(FindConfigurationTable(gST, &gEfiAcpi20TableGuid));
  // The ACPI 2.0 table is preferred; the 1.0 table is only the fallback.
  if (rsdp == nullptr) rsdp = static_cast<UINT8*>(FindConfigurationTable(gST, &kAcpi10TableGuid));
  if (rsdp == nullptr) return EFI_NOT_FOUND;
  LEGACY_REGION_PLACEMENT_PROTOCOL* placement = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gLegacyRegionPlacementGuid), nullptr, (VOID**)&placement);
  if (EFI_ERROR(status) || placement == nullptr || placement->Place == nullptr) {
    return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  }
  UINT8 exitFlag = 0;
  UINTN exitSize = sizeof exitFlag;
  // Only EFI_NOT_FOUND lets the placement go on. The value of "Exitflag" is not looked at, and one
  // longer than a byte also stops here, as EFI_BUFFER_TOO_SMALL.
  if (gRT->GetVariable(const_cast<CHAR16*>(u"Exitflag"), GuidPtr(gLegacyRegionPlacementGuid), nullptr, &exitSize,
                       &exitFlag) != EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  // An ACPI 1.0 RSDP ends after 20 bytes: copying 36 would read past it.
  const UINTN rsdpLength = rsdp[kRsdpRevisionOffset] >= 2 ? kRsdpLengthV2 : kRsdpLengthV1;
  VOID* placed = nullptr;
  // Legacy systems search for the RSDP and the SMBIOS entry point on 16-byte boundaries, hence the
  // alignment of 16.
  status = placement->Place(rsdp, 16, rsdpLength, &placed);
  if (!EFI_ERROR(status) && placed != nullptr) gLegacyRsdpCopy = {placed, rsdpLength};
  UINT8 marker[5] = {'I', 'F', 'E', '$', 0};
  // No address is asked for here or for the SMBIOS entry point, so the later clear covers the RSDP
  // copy alone.
  status = placement->Place(marker, 16, sizeof marker, nullptr);
  VOID* smbios = FindConfigurationTable(gST, &gEfiSmbiosTableGuid);
  if (smbios != nullptr) status = placement->Place(smbios, 16, kSmbiosEntryPointLength, nullptr);
  return status;
}

UINTN CallPlatformInterfaceFirst() {
  PLATFORM_LAUNCH_INTERFACE* platform = nullptr;
  EFI_STATUS status = LocatePlatformLaunch(&platform);
  if (EFI_ERROR(status)) return status;
  return platform->BeforeImageStart != nullptr ? platform->BeforeImageStart() : EFI_UNSUPPORTED;
}

UINTN CallPlatformInterfaceSecond() {
  PLATFORM_LAUNCH_INTERFACE* platform = nullptr;
  EFI_STATUS status = LocatePlatformLaunch(&platform);
  if (EFI_ERROR(status)) return status;
  return platform->AfterImageReturn != nullptr ? platform->AfterImageReturn() : EFI_UNSUPPORTED;
}

// Writing zero bytes with no attributes is how UEFI deletes a variable.
UINTN DeleteLastBootVariable() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  return gRT->SetVariable(const_cast<CHAR16*>(u"LastBoot"), GuidPtr(kBootStateGuid), 0, 0, nullptr);
}

UINTN RetryLegacyGroupBoot() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  LEGACY_BBS_INFO info;
  EFI_STATUS status = GetLegacyBbsInfo(&info);
  if (EFI_ERROR(status)) return status;
  UINT16 current = 0;
  UINTN size = sizeof current;
  status = gRT->GetVariable(const_cast<CHAR16*>(u"BootCurrent"), GuidPtr(gEfiGlobalVariableGuid), nullptr, &size,
                            &current);
  if (EFI_ERROR(status)) return status;
  const BOOT_OPTION_RECORD* option = FindBootOption(current);
  // With fewer than two members there is nothing else to try, so this is a success and not an
  // error.
  if (option == nullptr || !IsLegacyOption(option) || option->LegacyMembers == nullptr ||
      option->LegacyMemberCount < 2) {
    return EFI_SUCCESS;
  }
  // The boot that returned went to the member the priorities put first (the
  // group's first device, or the one chosen from the boot popup); without
  // such a member, the first. Each other member, when its group still lists
  // it enabled, boots first in turn: with the priorities left as they were
  // the compatibility BIOS would only try the same device again.
  UINTN failed = 0;
  for (UINTN member = 0; member < option->LegacyMemberCount; member++) {
    const BBS_TABLE* entry = LegacyBbsEntry(&info, option->LegacyMembers[member].BbsIndex);
    if (entry != nullptr && entry->BootPriority == 0) {
      failed = member;
      break;
    }
  }
  for (UINTN member = 0; member < option->LegacyMemberCount; member++) {
    // For members 9, 10, 11 with device 10 at priority 0, failed is 1 and the retries go to 9 and
    // then 11.
    if (member == failed) continue;
    status = LocateLegacyBios();
    if (EFI_ERROR(status)) return status;
    // A member that is disabled or cannot be put first is passed over without ending the loop.
    if (!LegacyMemberEnabled(option, member) || EFI_ERROR(PrioritizeLegacyMember(option, member))) continue;
    // Reaching the next pass means this boot returned too; a boot that succeeds does not come
    // back. The status of the last attempt becomes the result.
    status = LegacyBootDevicePath(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(option->DevicePath));
  }
  return status;
}

UINTN MarkBbsPopupAndLaunch() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  UINT32 mark = kBbsPopupCalledMark;
  // The status is ignored, so the launch goes ahead even if the mark could not be stored. Without
  // the non-volatile attribute the mark does not outlive a reset.
  gRT->SetVariable(const_cast<CHAR16*>(u"BbsPopupCalled"), GuidPtr(kBootStateGuid), EFI_VARIABLE_BOOTSERVICE_ACCESS,
                   sizeof mark, &mark);
  return LaunchBootPopupSelection();
}

UINTN ClearExtendedCmosBit() {
  if (gBS == nullptr) return EFI_NOT_READY;
  // Selects the register for both the read and the write back, so no other access to the index
  // port may come between them. A value of 0xFF becomes 0xFD.
  IoWrite8(kExtendedCmosIndex, kExtendedCmosFlags);
  const UINT8 value = IoRead8(kExtendedCmosData);
  IoWrite8(kExtendedCmosData, value & static_cast<UINT8>(~0x02u));
  return EFI_SUCCESS;
}

// Selects by GUID alone, not by name, and copies the cached value so that later edits in the cache
// do not reach the snapshot. If nothing matched, the next call searches again.
UINTN FindAmdSetupCopy() {
  if (gBS == nullptr || gAmdSetupSnapshot != nullptr) return EFI_SUCCESS;  // taken once
  const UINTN count = GetVariableCount();
  for (UINTN index = 0; index < count; ++index) {
    const VARIABLE_RECORD* record = GetVariableRecord(index);
    if (record == nullptr || !GuidEquals(record->VendorGuid, kAmdSetupGuid)) continue;
    UINTN size = 0;
    UINT8* copy = static_cast<UINT8*>(CopyCachedVariable(index, &size));
    if (copy == nullptr) continue;
    FreePoolAndClear(&gAmdSetupSnapshot);  // the last such variable wins
    gAmdSetupSnapshot = copy;
    gAmdSetupSnapshotSize = size;
  }
  return EFI_SUCCESS;
}

UINTN CheckAmdSetupChange() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  UINT8 value[kAmdSetupBytes] = {};
  UINTN size = sizeof value;
  EFI_STATUS status =
      gRT->GetVariable(const_cast<CHAR16*>(u"AmdSetup"), GuidPtr(kAmdSetupGuid), nullptr, &size, value);
  if (status != EFI_SUCCESS) return status;
  // Both bytes must be there, in the variable and in the snapshot.
  if (gAmdSetupSnapshot == nullptr || gAmdSetupSnapshotSize <= kAmdSetupEnableByte || size <= kAmdSetupEnableByte) {
    return EFI_SUCCESS;
  }
  // Any change of byte 118 resets, but byte 119 only when it goes from 0 to 1; switching it from 1
  // to 0 does not.
  if (value[kAmdSetupResetByte] != gAmdSetupSnapshot[kAmdSetupResetByte] ||
      (gAmdSetupSnapshot[kAmdSetupEnableByte] == 0 && value[kAmdSetupEnableByte] == 1)) {
    ResetMachine(kAmdSetupResetType);
  }
  return EFI_SUCCESS;
}

// May be called repeatedly: the snapshot pointer is cleared when it is freed.
VOID ReleaseBoardHookState() {
  FreePoolAndClear(&gAmdSetupSnapshot);
  gAmdSetupSnapshotSize = 0;
  gLegacyRsdpCopy = {nullptr, 0};
  // Closed before gCsmGuiStart is overwritten below, which would lose the event handle.
  if (gBS != nullptr) CloseEventAndClear(&gCsmGuiStart.SaveEvent);
  gCsmGuiStart = {1, FALSE, nullptr};
  SetSetupExtensionGuiServices(nullptr);
  CloseBootFlowMessage(nullptr, nullptr);
}
