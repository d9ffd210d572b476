// The handlers of the engine hook table whose own code is not built yet,
// in one place. Each one counts its runs (tests read the counts) and returns
// the neutral value of its hook; a handler's real code replaces its entry here.
#pragma once

#include "engine/core/engine_hook_handlers.h"

// Neutral results: 0 / EFI_SUCCESS for every plain and two-argument handler
// (nothing drawn, nothing requested).

// What the tests see of a placeholder: its name, its address as a hook
// table word, and how often it ran since the last reset.
struct HOOK_PLACEHOLDER_INFO {
  const CHAR8* Name;
  ENGINE_HOOK_WORD Handler;
};

UINTN HookPlaceholderCount();
// Null for an index at or past the count.
const HOOK_PLACEHOLDER_INFO* HookPlaceholderAt(UINTN Index);
// Runs of the placeholder at Index (0 for an index past the count).
UINTN HookPlaceholderRuns(UINTN Index);
// Runs of the placeholder whose table word equals Handler; -1 (all bits
// set) when Handler is no placeholder.
UINTN HookPlaceholderRunsOf(const ENGINE_HOOK_WORD& Handler);
VOID HookPlaceholderResetRuns();
