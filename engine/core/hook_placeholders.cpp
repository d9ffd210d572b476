// The placeholder handlers of the engine hook table: each counts its runs
// and returns the neutral value of its hook.
#include "engine/core/hook_placeholders.h"

namespace {

enum PlaceholderIndex : UINTN {
  kDrawPostLogoScreen,
  kHandleResetRequest,
  kDrawUhdHintImage,
  kDrawOcBadge,
  kDrawOcTensDigit,
  kDrawOcOnesDigit,
  kDrawOcPercentSign,
  kSignalConsoleReady,
  kClearLegacyRegionOnSetup,
  kDeleteLastBootVariable,
  kRetryLegacyGroupBoot,
  kPlaceLegacyTables,
  kCallPlatformInterfaceFirst,
  kCallPlatformInterfaceSecond,
  kIncrementSetupUpdateCount,
  kUpdateSecureVarPresent,
  kSyncPcrBitmap,
  kShowGraphicalBootPopup,
  kShowTextBootPopup,
  kMarkBbsPopupAndLaunch,
  kLaunchBootPopupSelection,
  kClearExtendedCmosBit,
  kCheckAmdSetupChange,
  kDisableSataSettingsPreservation,
  kPatchGuiPageCallbacks,
  kFindAmdSetupCopy,
  kUpdateCsmVgaFlags,
  kPlaceholderCount
};

UINTN gPlaceholderRuns[kPlaceholderCount];

UINTN CountRun(PlaceholderIndex Index, UINTN Result) {
  gPlaceholderRuns[Index]++;
  return Result;
}

}  // namespace

UINTN DrawPostLogoScreen() { return CountRun(kDrawPostLogoScreen, EFI_SUCCESS); }

UINTN HandleResetRequest() { return CountRun(kHandleResetRequest, EFI_SUCCESS); }

UINTN DrawUhdHintImage() { return CountRun(kDrawUhdHintImage, EFI_SUCCESS); }

UINTN DrawOcBadge() { return CountRun(kDrawOcBadge, EFI_SUCCESS); }

UINTN DrawOcTensDigit() { return CountRun(kDrawOcTensDigit, EFI_SUCCESS); }

UINTN DrawOcOnesDigit() { return CountRun(kDrawOcOnesDigit, EFI_SUCCESS); }

UINTN DrawOcPercentSign() { return CountRun(kDrawOcPercentSign, EFI_SUCCESS); }

UINTN SignalConsoleReady() { return CountRun(kSignalConsoleReady, EFI_SUCCESS); }

UINTN ClearLegacyRegionOnSetup() { return CountRun(kClearLegacyRegionOnSetup, EFI_SUCCESS); }

UINTN DeleteLastBootVariable() { return CountRun(kDeleteLastBootVariable, EFI_SUCCESS); }

UINTN RetryLegacyGroupBoot() { return CountRun(kRetryLegacyGroupBoot, EFI_SUCCESS); }

UINTN PlaceLegacyTables() { return CountRun(kPlaceLegacyTables, EFI_SUCCESS); }

UINTN CallPlatformInterfaceFirst() { return CountRun(kCallPlatformInterfaceFirst, EFI_SUCCESS); }

UINTN CallPlatformInterfaceSecond() { return CountRun(kCallPlatformInterfaceSecond, EFI_SUCCESS); }

UINTN IncrementSetupUpdateCount() { return CountRun(kIncrementSetupUpdateCount, EFI_SUCCESS); }

UINTN UpdateSecureVarPresent() { return CountRun(kUpdateSecureVarPresent, EFI_SUCCESS); }

UINTN SyncPcrBitmap() { return CountRun(kSyncPcrBitmap, EFI_SUCCESS); }

UINTN ShowGraphicalBootPopup() { return CountRun(kShowGraphicalBootPopup, EFI_SUCCESS); }

UINTN ShowTextBootPopup() { return CountRun(kShowTextBootPopup, EFI_SUCCESS); }

UINTN MarkBbsPopupAndLaunch() { return CountRun(kMarkBbsPopupAndLaunch, EFI_SUCCESS); }

UINTN LaunchBootPopupSelection() { return CountRun(kLaunchBootPopupSelection, EFI_SUCCESS); }

UINTN ClearExtendedCmosBit() { return CountRun(kClearExtendedCmosBit, EFI_SUCCESS); }

UINTN CheckAmdSetupChange() { return CountRun(kCheckAmdSetupChange, EFI_SUCCESS); }

UINTN DisableSataSettingsPreservation() { return CountRun(kDisableSataSettingsPreservation, EFI_SUCCESS); }

UINTN PatchGuiPageCallbacks() { return CountRun(kPatchGuiPageCallbacks, EFI_SUCCESS); }

UINTN FindAmdSetupCopy() { return CountRun(kFindAmdSetupCopy, EFI_SUCCESS); }

UINTN UpdateCsmVgaFlags() { return CountRun(kUpdateCsmVgaFlags, EFI_SUCCESS); }

namespace {

const HOOK_PLACEHOLDER_INFO kPlaceholders[kPlaceholderCount] = {
    {"DrawPostLogoScreen", ENGINE_HOOK_WORD(&DrawPostLogoScreen)},
    {"HandleResetRequest", ENGINE_HOOK_WORD(&HandleResetRequest)},
    {"DrawUhdHintImage", ENGINE_HOOK_WORD(&DrawUhdHintImage)},
    {"DrawOcBadge", ENGINE_HOOK_WORD(&DrawOcBadge)},
    {"DrawOcTensDigit", ENGINE_HOOK_WORD(&DrawOcTensDigit)},
    {"DrawOcOnesDigit", ENGINE_HOOK_WORD(&DrawOcOnesDigit)},
    {"DrawOcPercentSign", ENGINE_HOOK_WORD(&DrawOcPercentSign)},
    {"SignalConsoleReady", ENGINE_HOOK_WORD(&SignalConsoleReady)},
    {"ClearLegacyRegionOnSetup", ENGINE_HOOK_WORD(&ClearLegacyRegionOnSetup)},
    {"DeleteLastBootVariable", ENGINE_HOOK_WORD(&DeleteLastBootVariable)},
    {"RetryLegacyGroupBoot", ENGINE_HOOK_WORD(&RetryLegacyGroupBoot)},
    {"PlaceLegacyTables", ENGINE_HOOK_WORD(&PlaceLegacyTables)},
    {"CallPlatformInterfaceFirst", ENGINE_HOOK_WORD(&CallPlatformInterfaceFirst)},
    {"CallPlatformInterfaceSecond", ENGINE_HOOK_WORD(&CallPlatformInterfaceSecond)},
    {"IncrementSetupUpdateCount", ENGINE_HOOK_WORD(&IncrementSetupUpdateCount)},
    {"UpdateSecureVarPresent", ENGINE_HOOK_WORD(&UpdateSecureVarPresent)},
    {"SyncPcrBitmap", ENGINE_HOOK_WORD(&SyncPcrBitmap)},
    {"ShowGraphicalBootPopup", ENGINE_HOOK_WORD(&ShowGraphicalBootPopup)},
    {"ShowTextBootPopup", ENGINE_HOOK_WORD(&ShowTextBootPopup)},
    {"MarkBbsPopupAndLaunch", ENGINE_HOOK_WORD(&MarkBbsPopupAndLaunch)},
    {"LaunchBootPopupSelection", ENGINE_HOOK_WORD(&LaunchBootPopupSelection)},
    {"ClearExtendedCmosBit", ENGINE_HOOK_WORD(&ClearExtendedCmosBit)},
    {"CheckAmdSetupChange", ENGINE_HOOK_WORD(&CheckAmdSetupChange)},
    {"DisableSataSettingsPreservation", ENGINE_HOOK_WORD(&DisableSataSettingsPreservation)},
    {"PatchGuiPageCallbacks", ENGINE_HOOK_WORD(&PatchGuiPageCallbacks)},
    {"FindAmdSetupCopy", ENGINE_HOOK_WORD(&FindAmdSetupCopy)},
    {"UpdateCsmVgaFlags", ENGINE_HOOK_WORD(&UpdateCsmVgaFlags)},
};

}  // namespace

UINTN HookPlaceholderCount() { return kPlaceholderCount; }

const HOOK_PLACEHOLDER_INFO* HookPlaceholderAt(UINTN Index) {
  return Index < kPlaceholderCount ? &kPlaceholders[Index] : nullptr;
}

UINTN HookPlaceholderRuns(UINTN Index) { return Index < kPlaceholderCount ? gPlaceholderRuns[Index] : 0; }

UINTN HookPlaceholderRunsOf(const ENGINE_HOOK_WORD& Handler) {
  UINT64 Wanted = HookWordValue(Handler);
  for (UINTN Index = 0; Index < kPlaceholderCount; Index++) {
    if (HookWordValue(kPlaceholders[Index].Handler) == Wanted) {
      return gPlaceholderRuns[Index];
    }
  }
  return (UINTN)-1;
}

VOID HookPlaceholderResetRuns() {
  for (UINTN Index = 0; Index < kPlaceholderCount; Index++) {
    gPlaceholderRuns[Index] = 0;
  }
}
