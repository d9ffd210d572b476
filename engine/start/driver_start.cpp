// The driver's start-up and tear-down: see driver_start.h.
#include "engine/core/driver_start.h"

#include "engine/boot/driver_health.h"
#include "engine/boot/legacy_bios.h"
#include "engine/boot/option_lists.h"
#include "engine/boot/platform_languages.h"
#include "engine/browser/boot_flow_message_box.h"
#include "engine/browser/message_box.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/core/wide_format.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/browser_callback.h"
#include "engine/post/exit_hooks.h"
#include "engine/post/send_form.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/boot_flow_message.h"
#include "engine/post/boot_logo_state_protocol.h"
#include "engine/post/boot_popup.h"
#include "engine/post/setup_password_check.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_package_list.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_output.h"

inline constexpr EFI_GUID gPointerDriverProtocolGuid = {
    0xC7A7030C, 0xC3D8, 0x45EE, {0xBE, 0xD9, 0x5D, 0x9E, 0x76, 0x76, 0x29, 0x53}};

CONSOLE_NOTIFY_RECORD gConsoleNotifyRecords[CONSOLE_NOTIFY_RECORD_COUNT + 1] = {
    {nullptr, nullptr, 0x01, &gEfiGraphicsOutputProtocolGuid, 1, nullptr, nullptr, (VOID**)&gGraphicsOutput},
    {nullptr, nullptr, 0x02, &gEfiConsoleControlProtocolGuid, 0, nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0x04, &gEfiSimpleTextInProtocolGuid, 0, nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0x08, &gEfiSimpleTextOutProtocolGuid, 0, nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0x10, &gPointerDriverProtocolGuid, 0, nullptr, nullptr, nullptr},
    {},
};

UINT32 gConsoleArrivalMask = 0;
UINT8 gPostInputStarted = 0;
EFI_HANDLE gPostManagerHandle = nullptr;
static EFI_FORM_BROWSER2_PROTOCOL gFormBrowser = {SendForm, BrowserCallback};

constexpr UINT32 kConsolesForScreen = 0x01 | 0x02 | 0x08;

// The event of the Graphics Output relocation notification.
static EFI_EVENT gRelocateEvent = nullptr;
static VOID ReleaseConsoleNotifications();

// Step 2 of the entry: the driver's own package list, from the HII Package
// List protocol of its image. A failure leaves EngineHiiHandle empty.
static VOID RegisterEnginePackages(EFI_HANDLE ImageHandle) {
  EFI_HII_PACKAGE_LIST_HEADER* packages = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ImageHandle, GuidPtr(gEfiHiiPackageListProtocolGuid), (VOID**)&packages,
                                  ImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return;
  EFI_HII_DATABASE_PROTOCOL* database = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&database))) return;
  EFI_HII_HANDLE handle = nullptr;
  if (!EFI_ERROR(database->NewPackageList(database, packages, nullptr, &handle))) EngineHiiHandle = handle;
}

// Step 6: bind the tables (keeping the power-on screen's state record), then
// the string ids at bytes 8, 10 and 12 of the database's screen-defaults
// block become 3, 4 and 22, each written only when it differs.
static VOID BindSetupTables() {
  VOID* state = SetupDataBindTables();
  if (state != nullptr) {
    FreePoolAndClear(&gPostScreenState);
    gPostScreenState = state;
  }
  SETUP_SCREEN_DEFAULTS* defaults = gSetupDatabase.ScreenDefaults;
  if (defaults == nullptr) return;
  if (defaults->TitleStringId != 3) defaults->TitleStringId = 3;
  if (defaults->SubtitleStringId != 4) defaults->SubtitleStringId = 4;
  if (defaults->ThirdLineStringId != 22) defaults->ThirdLineStringId = 22;
}

// A diagnostic line once the setup database is bound and cached.
static VOID TraceSetupDatabase() {
  CHAR16 line[128];
  UINTN pages = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  UINTN classes = gFormsetClassList != nullptr ? gFormsetClassList->Count : 0;
  FormatWideString(line, sizeof line / sizeof line[0],
                   u"Setup database bound: %d pages, %d variables, %d formset classes\n", pages, GetVariableCount(),
                   classes);
  ReportDebugText(line);
}

EFI_STATUS DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  // 1. The tables of the first call stay recorded.
  if (gST == nullptr) SetDriverGlobals(ImageHandle, SystemTable);
  RegisterEnginePackages(ImageHandle);
  EFI_STATUS status = HiiLocateProtocols();
  if (EFI_ERROR(status)) return status;
  AllocateTextScreenBuffers();
  status = SetupDataLoadFromFv(ImageHandle);
  if (EFI_ERROR(status)) return DriverTearDown(status);
  BindSetupTables();
  status = LoadVariableCache(nullptr);
  if (EFI_ERROR(status)) return status;
  TraceSetupDatabase();
  CallHook(ENGINE_HOOK_DRIVER_ENTRY, DriverEntryDefaults);
  // The engine's own confirmations (save, discard, defaults) ask through
  // its text-mode message box.
  gExitActionMessageBox = &RunMessageBox;
  // The boot flow's timed message goes through the same box.
  gBootFlowMessageBoxOps = {&ShowBootFlowMessageBox, &CloseBootFlowMessageBox};

  PostState = 0;
  gPostManager.TextRows = gTextRows;
  gPostManager.TextColumns = gTextColumns;
  status = gBS->InstallMultipleProtocolInterfaces(&gPostManagerHandle, GuidPtr(gPostManagerProtocolGuid),
                                                  &gPostManager, nullptr);
  // The POST manager is the boot phase's door into the engine: a start
  // without it is a failed start. Release what start-up built and say why,
  // rather than arm notifications for a driver that will not run.
  if (EFI_ERROR(status)) return DriverTearDown(status);
  FormBrowserRemoveExisting();
  gBS->InstallMultipleProtocolInterfaces(&gPostManagerHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), &gFormBrowser,
                                         nullptr);
  gBS->InstallMultipleProtocolInterfaces(&gPostManagerHandle, GuidPtr(gBootLogoStateProtocolGuid), &gBootLogoState,
                                         nullptr);

  status = RegisterConsoleNotifications();
  if (EFI_ERROR(status)) {
    // Undo the whole entry, as for a failed POST manager install: a console
    // that arrives later must find no notification into an image that the
    // failed start unloads, and no protocol of it may stay installed.
    ReleaseConsoleNotifications();
    gBS->UninstallMultipleProtocolInterfaces(gPostManagerHandle, GuidPtr(gBootLogoStateProtocolGuid), &gBootLogoState,
                                             nullptr);
    gBS->UninstallMultipleProtocolInterfaces(gPostManagerHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), &gFormBrowser,
                                             nullptr);
    gBS->UninstallMultipleProtocolInterfaces(gPostManagerHandle, GuidPtr(gPostManagerProtocolGuid), &gPostManager,
                                             nullptr);
    gPostManagerHandle = nullptr;
    return DriverTearDown(status);
  }
  return status;
}

// The notification events of the console records and of the relocation,
// closed (their registrations go with them).
static VOID ReleaseConsoleNotifications() {
  for (CONSOLE_NOTIFY_RECORD* record = gConsoleNotifyRecords; record->Protocol != nullptr; ++record) {
    if (record->Event != nullptr) gBS->CloseEvent(record->Event);
    record->Event = nullptr;
    record->Registration = nullptr;
  }
  if (gRelocateEvent != nullptr) gBS->CloseEvent(gRelocateEvent);
  gRelocateEvent = nullptr;
}

EFI_STATUS RegisterConsoleNotifications() {
  for (CONSOLE_NOTIFY_RECORD* record = gConsoleNotifyRecords; record->Protocol != nullptr; ++record) {
    if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ConsoleArrivalNotify, record, &record->Event)))
      continue;
    if (!EFI_ERROR(gBS->RegisterProtocolNotify(GuidPtr(*record->Protocol), record->Event, &record->Registration)))
      gBS->SignalEvent(record->Event);
  }
  EFI_STATUS status =
      gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RelocateGraphicsOutputNotify, nullptr, &gRelocateEvent);
  if (EFI_ERROR(status)) {
    gRelocateEvent = nullptr;
    return status;
  }
  VOID* registration = nullptr;
  status = gBS->RegisterProtocolNotify(GuidPtr(gEfiGraphicsOutputProtocolGuid), gRelocateEvent, &registration);
  if (!EFI_ERROR(status)) gBS->SignalEvent(gRelocateEvent);
  return status;
}

VOID EFIAPI ConsoleArrivalNotify(EFI_EVENT Event, VOID* Context) {
  CONSOLE_NOTIFY_RECORD* record = (CONSOLE_NOTIFY_RECORD*)Context;
  if (record == nullptr || PostState >= 4) return;
  for (;;) {
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByRegisterNotify, nullptr, record->Registration, &count, &handles))) return;
    if (count == 0) {
      gBS->FreePool(handles);
      return;
    }
    EFI_HANDLE handle = handles[0];
    gBS->FreePool(handles);
    VOID* path = nullptr;
    if (record->NeedsDevicePath &&
        EFI_ERROR(gBS->HandleProtocol(handle, GuidPtr(gEfiDevicePathProtocolGuid), &path)))
      continue;  // not a console the engine counts; try the next notified handle
    record->Handle = handle;
    if (EFI_ERROR(gBS->HandleProtocol(handle, GuidPtr(*record->Protocol), &record->Interface))) record->Interface = nullptr;
    if (record->Global != nullptr) *record->Global = record->Interface;
    break;
  }
  if (gConsoleArrivalMask & record->ArrivalBit) return;
  if (record->ArrivalBit != 0x04) {
    gConsoleArrivalMask |= record->ArrivalBit;
  } else if (gST->ConIn != nullptr) {
    // The key-code reader of the hot keys is looked up on the input handle.
    gST->ConsoleInHandle = gST->ConsoleOutHandle;
    gConsoleArrivalMask |= 0x04;
  }
  if ((gConsoleArrivalMask & kConsolesForScreen) == kConsolesForScreen) {
    if (gConsoleControl == nullptr) InitPostScreen();
    if (gST->ConIn != nullptr && !gPostInputStarted) {
      StartPostInput();
      gPostInputStarted = 1;
    }
  }
}

VOID ReleaseParsedForms() {
  // The refresh events go first: a driver that signals its refresh group
  // while it closes its forms reaches no engine code.
  ReleaseRefreshEvents();
  SetupInvokeCallbacksAll(EFI_BROWSER_ACTION_FORM_CLOSE);
  FreeVariableCacheArray(&gCurrentValues, gCurrentValueCount);
  gCurrentValueCount = 0;
  SetupTablesRelease();  // the loader's tables, then the database's own
}

EFI_STATUS DriverTearDown(EFI_STATUS Status) {
  ReleaseParsedForms();
  HiiReleaseGlyphWidthCache();
  ReleaseDriverHealthControllers();
  ReleaseBootPopupList();
  ReleaseBoardHookState();
  FreePlatformLanguages();
  FreeOptionStringCaches();
  ForgetLegacyBios();
  if (gST->ConOut != nullptr) {
    gST->ConOut->Reset(gST->ConOut, FALSE);
    gST->ConOut->ClearScreen(gST->ConOut);
    gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  }
  return Status;
}

EFI_STATUS RequestSetupFromBootFlow() {
  ReportStatusCodeValue(4, 0x0302900D);
  UINT8 passwords = GetPasswordState();
  if (passwords == 1 || (passwords == 3 && AccessLevel == 1)) return EFI_SUCCESS;
  UINT8 setup[673];
  UINTN size = sizeof setup;
  EFI_STATUS status = gRT->GetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gSetupVariableGuid), nullptr, &size, setup);
  if (EFI_ERROR(status)) return status;
  if (size > 660 && setup[660] == 1) return EFI_SUCCESS;
  PostState = 6;
  EnterSetupFlag = 1;
  return status;
}

VOID FormBrowserRemoveExisting() {
  UINTN size = 0;
  EFI_HANDLE* handles = nullptr;
  EFI_STATUS status = gBS->LocateHandle(ByProtocol, GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL || size < sizeof(EFI_HANDLE)) return;
  handles = (EFI_HANDLE*)PoolAlloc(size);
  if (handles == nullptr) return;
  // The interface uninstalled is the one on the first handle listed (what
  // LocateProtocol answers may sit on another handle).
  VOID* installed = nullptr;
  if (!EFI_ERROR(gBS->LocateHandle(ByProtocol, GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, &size, handles)) &&
      !EFI_ERROR(gBS->HandleProtocol(handles[0], GuidPtr(gEfiFormBrowser2ProtocolGuid), &installed)))
    gBS->UninstallMultipleProtocolInterfaces(handles[0], GuidPtr(gEfiFormBrowser2ProtocolGuid), installed, nullptr);
  FreePoolAndClear((VOID**)&handles);
}
