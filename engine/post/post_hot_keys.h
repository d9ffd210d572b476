// The POST hot keys: the handler of the POST key poll that reads the key
// records of the key-code reader on the console-input handle and turns DEL,
// F2 and "." into a setup request, F8 into the boot menu, a Key#### key into
// a direct boot, a platform hot key into its boot-flow action and TAB into
// the way from the logo screen to the text POST screen.
#pragma once

#include "engine/core/engine_hooks.h"

// Scan codes and characters of the POST hot keys.
constexpr UINT16 kHotKeyScanDelete = 0x08;
constexpr UINT16 kHotKeyScanF2 = 0x0C;
constexpr UINT16 kHotKeyScanF8 = 0x12;
constexpr CHAR16 kHotKeyCharSetup = u'.';
constexpr CHAR16 kHotKeyCharTab = 0x09;
// String of the engine's package shown once when F8 is pressed.
constexpr UINT16 kBootMenuMessageStringId = 0x17;
// Boot-flow values the hot keys set.
constexpr UINT32 kBootFlowBootMenu = 6;
constexpr UINT32 kBootFlowKeyOption = 10;
constexpr UINT32 kBootFlowPlatformHotKey = 0x1005;

// The Boot#### number a Key#### hot key chose; -1 while none did.
extern INT32 gHotKeyBootOptionNumber;
// Set once "Entering Boot Menu..." has been shown.
extern UINT8 gBootMenuMessageShown;

// What one key does at POST (step 4 of the poll); Key is a key record as
// the reader delivered it.
VOID ActOnPostHotKey(const HOOK_KEY_RECORD* Key);
