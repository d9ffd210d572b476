// The placeholder handlers of the engine hook table: each counts its runs
// and returns the neutral value of its hook.
#include "engine/core/hook_placeholders.h"

namespace {

enum PlaceholderIndex : UINTN {
  kDrawPostLogoScreen,
  kDrawUhdHintImage,
  kSignalConsoleReady,
  kPlaceholderCount
};

UINTN gPlaceholderRuns[kPlaceholderCount];

UINTN CountRun(PlaceholderIndex Index, UINTN Result) {
  gPlaceholderRuns[Index]++;
  return Result;
}

}  // namespace

UINTN DrawPostLogoScreen() { return CountRun(kDrawPostLogoScreen, EFI_SUCCESS); }

UINTN DrawUhdHintImage() { return CountRun(kDrawUhdHintImage, EFI_SUCCESS); }

UINTN SignalConsoleReady() { return CountRun(kSignalConsoleReady, EFI_SUCCESS); }


namespace {

const HOOK_PLACEHOLDER_INFO kPlaceholders[kPlaceholderCount] = {
    {"DrawPostLogoScreen", ENGINE_HOOK_WORD(&DrawPostLogoScreen)},
    {"DrawUhdHintImage", ENGINE_HOOK_WORD(&DrawUhdHintImage)},
    {"SignalConsoleReady", ENGINE_HOOK_WORD(&SignalConsoleReady)},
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
