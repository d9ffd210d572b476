// The platform hot-key check that the POST key poll calls; its own code
// (the board's callback list and the boot-flow row it fills) is not built
// yet. It counts its runs and claims no key.
#pragma once

#include "engine/core/engine_hooks.h"

extern UINTN gCheckPlatformHotKeyRuns;

// TRUE when a platform callback claimed the key.
BOOLEAN CheckPlatformHotKey(const HOOK_KEY_RECORD* Key);
