// Every handler that the engine hook table lists, in the shape of its hook.
// The table (engine/start/engine_hook_table.cpp) is built from these names;
// each is defined by the module that serves its hook, or, until that module
// exists, by hook_placeholders.cpp.
#pragma once

#include "engine/core/engine_hooks.h"

// Plain handlers (CallHook, CallSecurityCheckHook): the result is ignored,
// except that the security check ORs the low bytes (non-zero: a prompt was
// drawn over the logo).
UINTN DrawPostLogoScreen();
UINTN HandleResetRequest();
UINTN DrawUhdHintImage();
UINTN DrawOcBadge();
UINTN DrawOcTensDigit();
UINTN DrawOcOnesDigit();
UINTN DrawOcPercentSign();
UINTN SignalConsoleReady();
UINTN ConditionalBootPasswordCheck();
UINTN WatchHddSecurityProtocol();
UINTN BootPasswordCheck();
UINTN SetupEntryPasswordCheck();
UINTN AddPortNamesToBootOptions();
UINTN DriverEntryDefaults();
UINTN InstallSetupStatusProtocol();
UINTN ChooseDisplayMode();
UINTN ClearLegacyRegionOnSetup();
UINTN DeleteLastBootVariable();
UINTN RetryLegacyGroupBoot();
UINTN CancelPostTimer();
UINTN PlaceLegacyTables();
UINTN CallPlatformInterfaceFirst();
UINTN CallPlatformInterfaceSecond();
UINTN IncrementSetupUpdateCount();
UINTN UpdateSecureVarPresent();
UINTN SyncPcrBitmap();
UINTN ShowGraphicalBootPopup();
UINTN ShowTextBootPopup();
UINTN MarkBbsPopupAndLaunch();
UINTN LaunchBootPopupSelection();
UINTN ClearExtendedCmosBit();
UINTN CheckAmdSetupChange();
UINTN DisableSataSettingsPreservation();
UINTN FixupSetupPages();
UINTN PatchTextModeControls();
UINTN FindAmdSetupCopy();
UINTN UpdateCsmVgaFlags();
UINTN InstallSetupExtension();

// Two-argument handlers (CallHookWithArgs); the result is ignored. The key
// poll gets the timer's event and context, or 0, 0; the password encoder the
// buffer and its size in bytes; the defaults loader the two arguments of
// LoadDefaultValues.
UINTN PollPostHotKeys(UINTN Arg1, UINTN Arg2);
UINTN CallKeyPollInterface(UINTN Arg1, UINTN Arg2);
UINTN CheckSetupRequestHob(UINTN Arg1, UINTN Arg2);
UINTN EncodePasswordDefault(UINTN Arg1, UINTN Arg2);
UINTN LoadDefaultsHandler(UINTN Arg1, UINTN Arg2);

// The key mapper gets a private copy of the key record; the colour scheme
// 15 optional byte outputs; the click mapper the pointer record (its first
// 32-bit field is the record's kind). The mappers return an action code.
UINT32 MapKeyToActionDefault(HOOK_KEY_RECORD* KeyRecord);
EFI_STATUS GetDefaultColorScheme(UINT8** Outputs);
UINT32 MapClickToActionDefault(VOID* Record);
