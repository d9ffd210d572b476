// The placeholder handlers of the engine hook table: each counts its runs
// and returns the neutral value of its hook. Every handler of the table has
// its own code now, so the list is empty; a handler whose code is not built
// yet gets an entry here (and in the table below) until it is.
#include "engine/core/hook_placeholders.h"

UINTN HookPlaceholderCount() { return 0; }

const HOOK_PLACEHOLDER_INFO* HookPlaceholderAt(UINTN Index) { return nullptr; }

UINTN HookPlaceholderRuns(UINTN Index) { return 0; }

UINTN HookPlaceholderRunsOf(const ENGINE_HOOK_WORD& Handler) { return (UINTN)-1; }

VOID HookPlaceholderResetRuns() {}
