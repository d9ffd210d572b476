// The built-in handlers that turn input into the action codes of the
// text-mode screens and give their colours: the key map, the pointer-record
// map and the colour scheme (the defaults of ENGINE_HOOK_MAP_KEY_ACTION,
// ENGINE_HOOK_MAP_CLICK_ACTION and ENGINE_HOOK_GET_COLOR_SCHEME, declared
// with the other hook handlers in engine/core/engine_hook_handlers.h).
#pragma once

#include "engine/core/engine_hook_handlers.h"

// The built-in colour scheme, entries 1 to 15.
extern const UINT8 kBuiltInColorScheme[kColorSchemeEntries];
