// The actions of special controls: see special_controls.h.
#include "setup/special_controls.h"

#include "engine/boot/driver_health.h"
#include "engine/boot/legacy_group_edit.h"
#include "engine/forms/current_legacy_group.h"
#include "engine/forms/message_template.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/boot_launch.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/hdd_security.h"
#include "engine/post/post_and_boot_flow.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "setup/message_box.h"
#include "setup/question_list_rows.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_widgets.h"

SPECIAL_CONTROL_LAUNCHERS gSpecialControlLaunchers = {&LaunchBootDevice, &LaunchFirmwareFile,
                                                      &LaunchFileFromFileSystems};

VOID ResetSpecialControlLaunchers() {
  gSpecialControlLaunchers = {&LaunchBootDevice, &LaunchFirmwareFile, &LaunchFileFromFileSystems};
}

namespace {

// Engine strings of the launch failure box.
constexpr UINT16 kStrWarning = 0x02D1;
constexpr UINT16 kStrSecureBootShellWarning = 0x02D4;
const MESSAGE_TEMPLATE kTemplateLaunchFailed = {kStrWarning, kMessageTemplateEngineHandle, kStrSecureBootShellWarning};

// The setup's screen and the size of its mode before a launch, to come
// back to.
struct LAUNCH_SCREEN {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop;
  UINT32 Width;
  UINT32 Height;
};

enum LAUNCH_GATE { kLaunchOpen, kLaunchAskedToReset, kLaunchForbidden };

// A pending reset asks to save and reset instead (the box stays up: the
// caller must not navigate away from it); the POST flow may forbid
// launches altogether.
LAUNCH_GATE LaunchGate() {
  if (gResetOnExit) {
    ShowMessageBoxAction(&kTemplateSaveAndReset, kActionSaveWithChangeList);
    return kLaunchAskedToReset;
  }
  return gStayInSetup == 0 ? kLaunchOpen : kLaunchForbidden;
}

VOID BeforeLaunch(LAUNCH_SCREEN* Screen) {
  CScreenBuffer* Buffer = GetScreenBuffer();
  Screen->Gop = Buffer->GetGraphicsOutput();
  if (Screen->Gop != nullptr && Screen->Gop->Mode != nullptr && Screen->Gop->Mode->Info != nullptr) {
    Screen->Width = Screen->Gop->Mode->Info->HorizontalResolution;
    Screen->Height = Screen->Gop->Mode->Info->VerticalResolution;
  } else {
    Screen->Gop = nullptr;
  }
  Buffer->SaveScreen();
  POINTER_DRIVER_PROTOCOL* Pointer = gSetupPointerDriver;
  if (Pointer != nullptr) {
    if (Pointer->Suspend != nullptr) Pointer->Suspend(Pointer);
    if (Pointer->Stop != nullptr) Pointer->Stop(Pointer);
  }
}

// The launched image may have changed the mode, drawn over the screen and
// taken the pointer: all of it comes back, and the current page is shown
// again with texts that may have changed meanwhile.
VOID AfterLaunch(const LAUNCH_SCREEN* Screen) {
  POINTER_DRIVER_PROTOCOL* Pointer = gSetupPointerDriver;
  if (Pointer != nullptr) {
    if (Pointer->SetPointerMode != nullptr) Pointer->SetPointerMode(Pointer, kPointerModeAbsolute);
    if (Pointer->Resume != nullptr) Pointer->Resume(Pointer);
  }
  if (Screen->Gop != nullptr) SetNearestGraphicsModeOf(Screen->Gop, Screen->Width, Screen->Height);
  GetScreenBuffer()->RestoreScreen();
  if (gCurrentPageNode != nullptr) {
    SetupNodeRefreshTexts(gCurrentPageNode);
    SetupNodeApplyDirty(gCurrentPageNode);
    SetupNodeShowPage(gCurrentPageNode, gCurrentFocusItem);
  }
}

UINT8 BootDeviceNow(UINT16 Index) {
  LAUNCH_GATE Gate = LaunchGate();
  if (Gate != kLaunchOpen) return Gate == kLaunchAskedToReset ? 1 : 0;
  LAUNCH_SCREEN Screen = {};
  BeforeLaunch(&Screen);
  // A boot that fails or returns is not reported: the page comes back.
  gSpecialControlLaunchers.BootDevice(Index);
  AfterLaunch(&Screen);
  return 0;
}

VOID SelectLegacyGroup(UINT16 Index) {
  SelectLegacyGroupByIndex(Index);
  if (gCurrentLegacyGroup == nullptr) return;
  UINT16 Members = gCurrentLegacyGroup->LegacyMemberCount;
  WriteVariableSlice(kVarLegacyGroupMembers, 0, sizeof Members, &Members);
}

// The drive's security state into engine variable 6 (left alone when the
// variable list has no such variable or its value is short).
VOID ReadDriveSecurity(UINT16 Drive) {
  if (GetVariableCount() <= kVarDriveSecurity) return;
  HddSelectedDrive = Drive;
  HddSecurityStatusToVariable();
}

UINT8 RunKind(CONTROL_RECORD* Control, UINT16 Value, const SPECIAL_CONTROL_RECORD* Special) {
  switch (Special->Kind) {
    case kSpecialBootDevices:
      return BootDeviceNow(Value);
    case kSpecialFormsetList:
      DriverCallbackChanged(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle)), Value,
                            static_cast<UINT64>(reinterpret_cast<UINTN>(Special)));
      return 0;
    case kSpecialLegacyGroups:
      SelectLegacyGroup(Value);
      return 0;
    case kSpecialDiskSecurity:
      ReadDriveSecurity(Value);
      return 0;
    case kSpecialDriverHealth:
      // The driver's controllers become the list of the page its REF opens.
      LoadDriverHealthControllers(Value);
      return 0;
    case kSpecialDriverHealthControllers:
      // The controller is acted on by its state; a configuration form it
      // names becomes the REF's destination.
      DriverHealthHandleStatus(Control, Value);
      return 0;
    default:
      return 0;
  }
}

BOOLEAN TryFromDeviceList(const CHAR16* Name, VOID*) {
  return !EFI_ERROR(gSpecialControlLaunchers.FromDeviceList(Name));
}

UINT8 LaunchApplication(const SPECIAL_CONTROL_RECORD* Special) {
  BOOLEAN FromVolume = (Special->Flags & SPECIAL_CONTROL_LAUNCH_FV_FILE) != 0;
  BOOLEAN FromList = (Special->Flags & SPECIAL_CONTROL_LAUNCH_FROM_LIST) != 0;
  if (!FromVolume && !FromList) return 0;
  LAUNCH_GATE Gate = LaunchGate();
  if (Gate != kLaunchOpen) return Gate == kLaunchAskedToReset ? 1 : 0;
  LAUNCH_SCREEN Screen = {};
  BeforeLaunch(&Screen);
  BOOLEAN Started = FromVolume && !EFI_ERROR(gSpecialControlLaunchers.FirmwareFile(&Special->Guid));
  if (!Started && FromList) Started = ForEachSpecialFileName(Special->FileNames, &TryFromDeviceList, nullptr);
  AfterLaunch(&Screen);
  if (Started) return 0;
  ShowMessageBoxAction(&kTemplateLaunchFailed, kActionHelp);
  return 1;
}

}  // namespace

BOOLEAN ForEachSpecialFileName(const CHAR16* Names, BOOLEAN (*Try)(const CHAR16* Name, VOID* Context),
                               VOID* Context) {
  if (Names == nullptr || Try == nullptr) return FALSE;
  CHAR16 Name[kSpecialControlFileNameChars + 1];
  UINTN Length = 0;
  for (UINTN At = 0; At <= kSpecialControlFileNameChars; At++) {
    CHAR16 C = At < kSpecialControlFileNameChars ? Names[At] : 0;
    if (C != 0 && C != u'|') {
      Name[Length++] = C;
      continue;
    }
    Name[Length] = 0;
    if (Length != 0 && Try(Name, Context)) return TRUE;
    Length = 0;
    if (C == 0) break;
  }
  return FALSE;
}

UINT8 SetupRunSpecialRecord(CONTROL_RECORD* Control, UINT16 Value, const SPECIAL_CONTROL_RECORD* Special) {
  if (Control == nullptr || Special == nullptr) return 0;
  if ((Special->Flags & SPECIAL_CONTROL_RUN_KIND_ACTION) != 0) {
    return RunKind(Control, Value, Special);
  }
  return LaunchApplication(Special);
}
