// The board's own POST hot keys: a zero-terminated list of callbacks that
// may claim a key and give the handler that the boot flow then runs for it
// (boot-flow row 0x1005). The built-in list is empty.
#pragma once

#include "engine/core/engine_hooks.h"
#include "engine/post/boot_flow_table.h"

// A callback: TRUE (and *Handler) when the key is the board's.
typedef BOOLEAN (*PLATFORM_HOT_KEY_CALLBACK)(CHAR16 Character, UINT16 ScanCode, UINT32 ShiftState,
                                             BOOT_FLOW_HANDLER* Handler);

// The list the check walks (the built-in one unless a test points it at
// its own); it ends with a null callback.
extern const PLATFORM_HOT_KEY_CALLBACK* gPlatformHotKeyCallbacks;
// The handler of the key last claimed, run by boot-flow row 0x1005.
extern BOOT_FLOW_HANDLER gPlatformHotKeyHandler;

// TRUE when a callback of the list claimed the key and gave a handler,
// which is kept for boot-flow row 0x1005.
BOOLEAN CheckPlatformHotKey(const HOOK_KEY_RECORD* Key);

// The handler of boot-flow row 0x1005: the claimed key's handler, else
// EFI_SUCCESS.
EFI_STATUS RunPlatformHotKeyHandler(const BOOT_FLOW_ENTRY* Row);
