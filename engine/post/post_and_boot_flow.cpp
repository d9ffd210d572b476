// POST and boot: see post_and_boot_flow.h.
#include "engine/post/post_and_boot_flow.h"

#include "engine/boot/legacy_bios.h"
#include "engine/boot/boot_options.h"
#include "engine/core/driver_globals.h"
#include "engine/core/driver_start.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hardware_access.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/stub_routines.h"
#include "engine/core/variable_access.h"
#include "engine/forms/setup_variables_init.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_store.h"
#include "engine/post/boot_flow_table.h"
#include "engine/post/boot_launch.h"
#include "engine/post/boot_popup.h"
#include "engine/post/flag_variable.h"
#include "engine/post/post_hot_keys.h"
#include "engine/post/setup_password_check.h"
#include "engine/boot/platform_languages.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/secure_erase_request.h"
#include "engine/post/setup_entry.h"
#include "engine/post/version_banner.h"
#include "uefi/load_option.h"

UINT64 gPostNestingLevel = 0;
UINT8 gStayInSetup = 0;
UINT8 gInSetupSession = 0;

namespace {

constexpr UINTN kSetupVariableSize = 673;
constexpr UINT16 kKeyboardStatusPort = 0x64;
constexpr UINT16 kPostCodePort = 0x80;
constexpr UINT64 kKeyPollPeriod = 1000000;  // 0.1 s
constexpr UINT64 kTenthUnits = 1000000;     // 100 ns units in 0.1 s

// What a pass of the setup-or-boot loop ends with.
enum class BootOutcome { EnterSetupLoop, AllFailed, Leave };

VOID PollHotKeys() { CallHookWithArgs(ENGINE_HOOK_POST_KEY_POLL, &PollPostHotKeys, 0, 0); }

BOOLEAN IsActive(const BOOT_OPTION_RECORD* Record) {
  return Record != nullptr && (Record->Attributes & LOAD_OPTION_ACTIVE) != 0;
}

VOID RestoreCallerTpl(EFI_TPL Tpl) {
  if (Tpl > TPL_APPLICATION) gBS->RaiseTPL(Tpl);
}

// Step 7: with a stored flow 7 and a key byte waiting at the keyboard
// controller, the hot keys get one second of their own.
VOID PollKeyboardControllerKey() {
  if (EnterSetupFlag || ReadStoredBootFlow() != kBootFlowFirstOptionOnly) return;
  if ((IoRead8(kKeyboardStatusPort) & 1) == 0) return;
  EFI_EVENT timer = nullptr;
  CreateTimerEvent(&timer, &PostKeyPollHookPoint, nullptr, TimerPeriodic, kKeyPollPeriod, TPL_CALLBACK);
  IoWrite8(kPostCodePort, IoRead8(kKeyboardStatusPort));
  gBS->Stall(1000000);
  PollHotKeys();
  CloseEventAndClear(&timer);
}

// Steps 2 to 7, at the caller's TPL.
VOID PreparePost() {
  CheckPendingSetupEntryRequest();
  CallHook(ENGINE_HOOK_POST_START, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  if (gConsoleControl == nullptr) InitPostScreen();
  // The POST input (and with it the boot-time password check) starts here
  // at the latest, whichever consoles the notifications saw before.
  if (!gPostInputStarted) {
    StartPostInput();
    gPostInputStarted = 1;
  }
  if (gCurrentValues == nullptr) LoadVariableCache(nullptr);
  CloseEventAndClear(&gHotKeyTimer);
  PollKeyboardControllerKey();
}

// Step 10: the time-out in tenths; a value missing from its store (the
// cache may hold a default for it) or shorter than 16 bits becomes 10 s
// and is stored.
UINT32 ReadBootTimeoutTenths() {
  UINTN size = 0;
  VOID* value = ReadVariableByIndex(kVarBootTimeout, &size);
  UINT16 seconds = kBootTimeoutDefaultSeconds;
  if (value != nullptr && size >= sizeof seconds) {
    MemCopy(&seconds, value, sizeof seconds);
  } else {
    WriteVariableByIndex(kVarBootTimeout, &seconds, sizeof seconds);
  }
  PoolFree(value);
  return BootTimeoutTenths(seconds);
}

// Step 12. FALSE when a stored flow 7 conflicts (the caller leaves).
BOOLEAN ReconcileStoredBootFlow() {
  if (BootFlowValue == 0 && EnterSetupFlag != 1) return TRUE;
  UINT32 stored = ReadStoredBootFlow();
  if (stored == kBootFlowFirstOptionOnly) {
    if (BootFlowValue != kBootFlowFirstOptionOnly || EnterSetupFlag == 1) return FALSE;
    BootFlowValue = 0;
  } else if (stored != 0) {
    BootFlowValue = 0;
  } else {
    WriteStoredBootFlow(BootFlowValue);
  }
  return TRUE;
}

// Step 14.2, after the answer: a set CMOS failure flag is cleared.
VOID ClearCmosFailFlag() {
  UINT8 flag[2] = {};
  UINTN size = sizeof flag;
  CHAR16* name = const_cast<CHAR16*>(u"CMOSfailflag");
  if (EFI_ERROR(gRT->GetVariable(name, GuidPtr(gCmosFailFlagVariableGuid), nullptr, &size, flag)) ||
      size != sizeof flag || flag[1] != 1)
    return;
  flag[1] = 0;
  gRT->SetVariable(name, GuidPtr(gCmosFailFlagVariableGuid),
                   EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, size,
                   flag);
}

// Step 14: the platform's failure prompt, when the platform has one.
VOID RunFailurePrompt() {
  POST_FAILURE_STATE_INTERFACE* state = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPostFailureStateProtocolGuid), nullptr, (VOID**)&state)) ||
      state == nullptr)
    return;
  UINT8 setup[kSetupVariableSize] = {};
  if (ReadStoredBootFlow() == kBootFlowFirstOptionOnly) {
    UINTN size = sizeof setup;
    if (!EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gSetupVariableGuid), nullptr, &size,
                                    setup)) &&
        setup[4] != 0 && state->Refresh != nullptr)
      state->Refresh();
    state->ShowPrompt = 0;
  } else if (state->Refresh != nullptr) {
    state->Refresh();
  }
  POST_FAILURE_CHECK_INTERFACE* check = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPostFailureCheckProtocolGuid), nullptr, (VOID**)&check)) ||
      check == nullptr || check->Applies == nullptr || check->Applies(state) != EFI_SUCCESS)
    return;
  if (state->ShowPrompt != 1 && state->ShowPromptAlso != 1 && !(setup[539] == 1 && setup[538] == 11)) return;
  ClearGraphicsScreen();
  InvalidateBootLogoTable();
  UINT8 answer = 0;
  EFI_STATUS status = state->Prompt != nullptr ? state->Prompt(&answer) : EFI_UNSUPPORTED;
  if (status == kFailurePromptSetupRequest || answer == 1) {
    EnterSetupFlag = 1;
    BootFlowValue = 0;
    WriteStoredBootFlow(0);
  }
  ClearCmosFailFlag();
}

// Step 18: polls the hot keys until the time-out passed or a key asked for
// something. A time-out whose timer cannot be set is not waited for.
VOID WaitForHotKeys(UINT32 Tenths) {
  volatile UINT8 done = 0;
  EFI_EVENT timer = nullptr;
  if (Tenths != kBootTimeoutEndless &&
      EFI_ERROR(CreateTimerEvent(&timer, &SetByteOnSignal, (VOID*)&done, TimerRelative, Tenths * kTenthUnits,
                                 TPL_CALLBACK)))
    return;
  SignalProtocolListeners(&gPostWaitStartSignalGuid);
  while (!done) {
    if (EnterSetupFlag || BootFlowValue) {
      done = 1;
      continue;
    }
    PollHotKeys();
    CallHook(ENGINE_HOOK_POST_WAIT_TICK, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  }
  SignalProtocolListeners(&gPostWaitEndSignalGuid);
  CloseEventAndClear(&timer);
}

// Steps 9 to 19 at TPL_APPLICATION. FALSE when the flow leaves (the
// status is in *Status).
BOOLEAN RunPostSteps(EFI_STATUS* Status) {
  EnumerateLoadOptions();
  LoadPlatformLanguages();
  VersionBannerRefresh();
  PostState = 3;
  UINT32 tenths = ReadBootTimeoutTenths();
  PollHotKeys();
  if (!ReconcileStoredBootFlow()) {
    ResetBootFlowAndLeave();
    *Status = EFI_UNSUPPORTED;
    return FALSE;
  }
  SignalProtocolListeners(&gPostFlowReadySignalGuid);
  RunFailurePrompt();
  CheckSecureEraseRequest();
  EFI_STATUS flow = ApplyBootFlow();
  if (flow == EFI_UNSUPPORTED) {
    gStayInSetup = 1;
    tenths = kBootTimeoutEndless;
  }
  if (BootFlowValue == kBootFlowFirstOptionOnly && AccessLevel == 0 && (GetPasswordState() & 1) != 0) {
    ResetBootFlowAndLeave();
    *Status = EFI_UNSUPPORTED;
    return FALSE;
  }
  if (BootFlowValue != kBootFlowFirstOptionOnly) BootFlowValue = 0;
  if (flow != EFI_NOT_STARTED && tenths != 0) {
    UINT32 before = BootFlowValue;
    WaitForHotKeys(tenths);
    if (!gStayInSetup && BootFlowValue != 0 && BootFlowValue != before) {
      WriteStoredBootFlow(BootFlowValue);
      ApplyBootFlow();
    }
  }
  return TRUE;
}

// Step 20.1: "EnterVyUpdate" opens setup, except for the user.
EFI_STATUS ReadUpdateRequest() {
  UINT8 flag = 0;
  EFI_STATUS status = ReadFlagVariable(kEnterVyUpdateVariableName, &gEnterVyUpdateVariableGuid, &flag);
  if (AccessLevel == 1) {
    EnterSetupFlag = 0;
  } else if (!EFI_ERROR(status) && flag == 1) {
    EnterSetupFlag = 1;
  }
  return status;
}

// The boot menu the boot-menu key asked for (boot flow 6): the popup over
// the boot devices, then the chosen device and every other enabled one.
// The graphical setup's own boot-menu screen is not there yet, so the
// engine shows its popup in place of the setup session. TRUE when the
// popup ran and setup was not chosen in it.
BOOLEAN RunBootMenuRequest() {
  if (BootFlowValue != kBootFlowBootMenu) return FALSE;
  if (EFI_ERROR(BuildBootPopupList())) return FALSE;
  EnterSetupFlag = 0;
  CallHook(ENGINE_HOOK_BOOT_POPUP_MENU, &ShowTextBootPopup);
  BootFlowValue = 0;
  if (EnterSetupFlag == 1) return FALSE;
  PostState = 3;
  CallHook(ENGINE_HOOK_BOOT_POPUP_LAUNCH, &LaunchBootPopupSelection);
  return TRUE;
}

// Step 20.2.
EFI_STATUS RunSetupSession() {
  gPostMessagesEnabled = 0;
  gInSetupSession = 1;
  if (PostState != 6) PostState = 4;
  if (gST->ConIn != nullptr) gST->ConIn->Reset(gST->ConIn, FALSE);
  EFI_STATUS status = SetupSessionEnter();
  gInSetupSession = 0;
  gPostMessagesEnabled = 1;
  return status;
}

// A nested call runs the setup part only and gives the outer call its
// state back (EnterSetupFlag aside).
EFI_STATUS RunNestedSetup() {
  UINT64 postState = PostState;
  UINT8 inSession = gInSetupSession, messages = gPostMessagesEnabled;
  EFI_STATUS status = ReadUpdateRequest();
  if (EnterSetupFlag) status = RunSetupSession();
  PostState = postState;
  gInSetupSession = inSession;
  gPostMessagesEnabled = messages;
  --gPostNestingLevel;
  return status;
}

// Step 20.5: a missing or short "VIRERIDivev" is the first boot. On the
// boot path the tear-down follows; before a setup session only the forms
// the step parsed are released. Either way the variable cache, which the
// boot and the session still read, is loaded again. Once the step has run,
// the engine's variable has its full size and later calls return at once.
VOID InitializeOnFirstBoot(BOOLEAN BeforeSession) {
  UINTN size = 0;
  VOID* state = ReadVariableByIndex(kVarEngineState, &size);
  PoolFree(state);
  if (state != nullptr && size >= kEngineStateVariableSize) return;
  EFI_STATUS status = InitializeSetupVariables();
  if (BeforeSession) {
    // The driver-health list, the languages, the board hooks' state and
    // the screen stay for the session.
    ReleaseParsedForms();
  } else {
    DriverTearDown(status);
  }
  LoadVariableCache(nullptr);
}

// Step 20.7. TRUE when flow 7 makes the flow leave.
BOOLEAN BootNextOption(EFI_STATUS* Status) {
  UINTN size = 0;
  VOID* data = GetVariableAlloc(u"BootNext", &gEfiGlobalVariableGuid, nullptr, &size);
  UINT16 number = 0;
  BOOLEAN usable = data != nullptr && size == sizeof number;
  if (usable) MemCopy(&number, data, sizeof number);
  PoolFree(data);
  if (!usable) return FALSE;
  *Status = gRT->SetVariable(const_cast<CHAR16*>(u"BootNext"), GuidPtr(gEfiGlobalVariableGuid),
                             EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                             0, nullptr);
  if (BootFlowValue == kBootFlowFirstOptionOnly) {
    ResetBootFlowAndLeave();
    return TRUE;
  }
  LaunchBootOption(number, nullptr, 0);
  return FALSE;
}

// Step 20.8: "BootOrder" with *Count, the leading run of entries whose
// option exists and is active. Null when it cannot be read.
UINT16* ReadBootCandidates(UINTN* Count) {
  *Count = 0;
  UINTN size = 0;
  UINT16* order = (UINT16*)GetVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, nullptr, &size);
  if (order == nullptr) return nullptr;
  UINTN entries = size / sizeof(UINT16);
  while (*Count < entries && IsActive(FindBootOption(order[*Count]))) ++*Count;
  return order;
}

// A legacy option whose group in the cached "LegacyDevOrder" is unreadable
// or whose first device is disabled is not launched.
BOOLEAN LegacyGroupDisabled(const BOOT_OPTION_RECORD* Option) {
  UINTN size = 0;
  UINT8* image = (UINT8*)ReadVariableCached(kVarLegacyDevOrder, &size);
  LEGACY_ORDER_GROUP group = {};
  BOOLEAN disabled = TRUE;
  if (image != nullptr && !EFI_ERROR(LegacyOrderGroupAt(image, size, Option->LegacyGroupOffset, &group)) &&
      group.EntryCount > 0)
    disabled = (LegacyOrderEntry(&group, 0) & 0xFF00) != 0;
  PoolFree(image);
  return disabled;
}

// Step 20.9: with nothing to boot, the message and a key, for as long as
// the boot flow asks to retry.
BootOutcome RunNoOptionLoop() {
  EFI_STATUS status = ApplyBootFlowOnBootFailure();
  while (status == EFI_NOT_STARTED) {
    CHAR16* text = HiiFetchString(EngineHiiHandle, kNoBootOptionStringId, nullptr);
    if (text != nullptr && gST->ConOut != nullptr) gST->ConOut->OutputString(gST->ConOut, text);
    PoolFree(text);
    UINTN index = 0;
    if (gST->ConIn == nullptr || EFI_ERROR(gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index)))
      return BootOutcome::AllFailed;
    PollHotKeys();
    // A key the hot keys left pending would end every later wait at once.
    EFI_INPUT_KEY key = {};
    gST->ConIn->ReadKeyStroke(gST->ConIn, &key);
    if (EnterSetupFlag == 1) return BootOutcome::EnterSetupLoop;
    status = ApplyBootFlowOnBootFailure();
    BootFlowValue = 0;
  }
  return BootOutcome::AllFailed;
}

// Step 20.10: every candidate in order, again while the boot flow retries.
BootOutcome BootCandidates(UINT16* Order, UINTN Count, BOOLEAN* Launched, EFI_STATUS* Status) {
  if (!EnterSetupFlag && gPostTimer != nullptr) {
    gBS->SetTimer(gPostTimer, TimerCancel, 0);
    CloseEventAndClear(&gPostTimer);
  }
  for (;;) {
    for (UINTN i = 0; i < Count; ++i) {
      BOOT_OPTION_RECORD* option = FindBootOption(Order[i]);
      if (!IsActive(option) || (IsLegacyOption(option) && LegacyGroupDisabled(option))) continue;
      *Status = LaunchBootOption(Order[i], &Order[i], Count - i);
      if (*Launched) continue;
      *Launched = TRUE;
      SignalProtocolListeners(&gFirstBootAttemptSignalGuid);
      if (BootFlowValue == kBootFlowFirstOptionOnly) {
        ResetBootFlowAndLeave();
        return BootOutcome::Leave;
      }
    }
    if (ApplyBootFlowOnBootFailure() != EFI_NOT_STARTED) return BootOutcome::AllFailed;
    PollHotKeys();
    if (EnterSetupFlag == 1) return BootOutcome::EnterSetupLoop;
  }
}

// Steps 20.5 to 20.10.
BootOutcome BootOnce(BOOLEAN* Launched, EFI_STATUS* Status) {
  InitializeOnFirstBoot(FALSE);
  PostState = 7;
  CallHook(ENGINE_HOOK_BOOT_PREPARE, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  if (BootNextOption(Status)) return BootOutcome::Leave;
  UINTN count = 0;
  UINT16* order = ReadBootCandidates(&count);
  BootOutcome outcome =
      count == 0 ? RunNoOptionLoop() : BootCandidates(order, count, Launched, Status);
  PoolFree(order);
  return outcome;
}

// Step 20.11: the user tries a legacy boot; anyone else gets setup.
VOID FallBackAfterBootFailure() {
  if (AccessLevel != 1) {
    EnterSetupFlag = 1;
    return;
  }
  if (!EFI_ERROR(LocateLegacyBios())) LegacyBootDefault();
}

// Step 20 for the outer call; returns only when the flow leaves.
EFI_STATUS SetupOrBootLoop() {
  BOOLEAN launched = FALSE;
  for (;;) {
    EFI_STATUS status = ReadUpdateRequest();
    if (!RunBootMenuRequest() && EnterSetupFlag) {
      // A first boot's setup session reads the variables the boot path
      // would store only after it: they are stored before the session,
      // so that it shows (and a save keeps) the forms' defaults.
      InitializeOnFirstBoot(TRUE);
      status = RunSetupSession();
    }
    if (gStayInSetup) {
      EnterSetupFlag = 1;
      continue;
    }
    BootOutcome outcome = BootOnce(&launched, &status);
    if (outcome == BootOutcome::Leave) return status;
    if (outcome == BootOutcome::AllFailed) FallBackAfterBootFailure();
  }
}

}  // namespace

UINT32 BootTimeoutTenths(UINT16 Seconds) {
  if (Seconds == 0xFFFF) return kBootTimeoutEndless;
  if (Seconds >= 6553) return kBootTimeoutLongest;
  return (UINT32)Seconds * 10;
}

VOID ResetBootFlowAndLeave() {
  BootFlowValue = 0;
  if (gPostNestingLevel > 0) --gPostNestingLevel;
  WriteStoredBootFlow(0);
}

EFI_STATUS EFIAPI RunPostAndBoot() {
  ++gPostNestingLevel;
  if (gPostNestingLevel > 1) {
    EnterSetupFlag = 1;
    return RunNestedSetup();
  }
  PreparePost();
  EFI_TPL callerTpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(TPL_APPLICATION);
  EFI_STATUS status = EFI_SUCCESS;
  if (RunPostSteps(&status)) status = SetupOrBootLoop();
  RestoreCallerTpl(callerTpl);
  return status;
}
