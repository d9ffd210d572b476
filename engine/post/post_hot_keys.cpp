// The POST hot keys: see post_hot_keys.h.
#include "engine/post/post_hot_keys.h"

#include "engine/boot/key_options.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/core/stub_routines.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/platform_hot_keys.h"
#include "engine/post/power_on_screen.h"
#include "uefi/protocol/key_code.h"

// Reads keys from the console-input handle and turns them into requests held in shared globals:
// EnterSetupFlag, or BootFlowValue with gHotKeyBootOptionNumber beside it for a key option. The
// poll takes one key, drops those typed behind it and acts on the first meaning that matches.
// While either request is pending, a new poll reads nothing.
INT32 gHotKeyBootOptionNumber = -1;
UINT8 gBootMenuMessageShown = 0;

namespace {

// One key record; EFI_NOT_READY for a shift-only record.
EFI_STATUS ReadKeyRecord(KEY_CODE_PROTOCOL* Reader, HOOK_KEY_RECORD* Key) {
  KEY_CODE_DATA data = {};
  EFI_STATUS status = Reader->ReadKeyCode(Reader, &data);
  if (EFI_ERROR(status)) return status;
  // The record is already consumed, so both the drain and the poll loop stop here, with later keys
  // still queued.
  if (IsShiftOnlyKeyCode(data)) return EFI_NOT_READY;  // the reader's way of saying "no key"
  static_assert(sizeof data == sizeof *Key, "a key-code record is a hook key record");
  MemCopy(Key, &data, sizeof data);
  return EFI_SUCCESS;
}

// The keys typed after the one acted on are dropped.
VOID DrainKeyRecords(KEY_CODE_PROTOCOL* Reader) {
  HOOK_KEY_RECORD ignored;
  while (!EFI_ERROR(ReadKeyRecord(Reader, &ignored))) {
  }
}

// A state of 0 asks for no modifiers: 0x80000000, the valid bit alone, passes, while 0x80000008
// with left Ctrl does not.
BOOLEAN NoModifiers(const HOOK_KEY_RECORD* Key) { return KeyShiftStateMatch(Key->KeyShiftState, 0) != 0; }

BOOLEAN IsSetupKey(const HOOK_KEY_RECORD* Key) {
  if (!NoModifiers(Key)) return FALSE;
  if (Key->UnicodeChar == 0) return Key->ScanCode == kHotKeyScanDelete || Key->ScanCode == kHotKeyScanF2;
  // A record with a character needs scan code 0, so "." with scan code 0x08 is not taken for DEL.
  return Key->UnicodeChar == kHotKeyCharSetup && Key->ScanCode == 0;
}

BOOLEAN IsBootMenuKey(const HOOK_KEY_RECORD* Key) {
  return Key->UnicodeChar == 0 && Key->ScanCode == kHotKeyScanF8 && NoModifiers(Key);
}

VOID EnterBootMenu() {
  if (!gBootMenuMessageShown) {
    // Set before the fetch, so a missing string is not tried again; the boot flow is still set on
    // each press.
    gBootMenuMessageShown = 1;
    CHAR16* text = HiiFetchString(EngineHiiHandle, kBootMenuMessageStringId, nullptr);
    if (text != nullptr && gPostManager.ShowPostMessage != nullptr) gPostManager.ShowPostMessage(text);
    PoolFree(text);
  }
  BootFlowValue = kBootFlowBootMenu;
}

// The Key#### option whose keys are these, or null.
const HOT_KEY_OPTION* FindKeyOption(const HOOK_KEY_RECORD* Key) {
  // The first match wins when two options share the same keys.
  for (UINTN i = 0; gHotKeyOptions != nullptr && i < gHotKeyOptionCount; ++i) {
    const HOT_KEY_OPTION& option = gHotKeyOptions[i];
    if (option.ScanCode == Key->ScanCode && option.UnicodeChar == Key->UnicodeChar &&
        KeyShiftStateMatch(Key->KeyShiftState, option.ShiftState))
      return &option;
  }
  return nullptr;
}

// TAB on the logo screen: the text POST screen takes its place.
VOID LeaveLogoScreen() {
  // With the flag cleared, a later TAB does nothing.
  gLogoScreenShown = 0;
  ClearGraphicsScreen();
  InvalidateBootLogoTable();
  CallHook(ENGINE_HOOK_LOGO_TO_TEXT, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  DrawTextPostScreen();
}

}  // namespace

VOID ActOnPostHotKey(const HOOK_KEY_RECORD* Key) {
  if (Key == nullptr) return;
  // The order gives priority: a key option on plain F2 can't fire because setup takes it first,
  // but one on Ctrl+F2 can. The platform check sees only keys that nothing above claimed.
  if (IsSetupKey(Key)) {
    EnterSetupFlag = 1;
    return;
  }
  if (IsBootMenuKey(Key)) {
    EnterBootMenu();
    return;
  }
  if (const HOT_KEY_OPTION* option = FindKeyOption(Key)) {
    BootFlowValue = kBootFlowKeyOption;
    gHotKeyBootOptionNumber = option->BootOption;
    return;
  }
  if (CheckPlatformHotKey(Key)) {
    BootFlowValue = kBootFlowPlatformHotKey;
    return;
  }
  if (Key->UnicodeChar == kHotKeyCharTab && Key->ScanCode == 0 && gLogoScreenShown) LeaveLogoScreen();
}

UINTN PollPostHotKeys(UINTN Arg1, UINTN Arg2) {
  // The hook also runs before the consoles (or a platform) exist.
  if (gST == nullptr || gBS == nullptr || gST->ConIn == nullptr || gST->ConsoleInHandle == nullptr)
    return EFI_NOT_READY;
  if (EnterSetupFlag || BootFlowValue) return EFI_SUCCESS;
  KEY_CODE_PROTOCOL* reader = nullptr;
  EFI_STATUS status =
      gBS->HandleProtocol(gST->ConsoleInHandle, GuidPtr(gKeyCodeProtocolGuid), (VOID**)&reader);
  if (EFI_ERROR(status) || reader == nullptr || reader->ReadKeyCode == nullptr) return EFI_NOT_READY;
  for (;;) {
    HOOK_KEY_RECORD key;
    status = ReadKeyRecord(reader, &key);
    // The loop's only exit, so a poll that acted on a key still returns an error status such as
    // EFI_NOT_READY.
    if (EFI_ERROR(status)) return status;
    // The drain also ends at a shift-only record. With "a", DEL, shift-only and F8 queued, "a" is
    // acted on, DEL is dropped, and F8 is read in the next round of this same poll.
    DrainKeyRecords(reader);
    ActOnPostHotKey(&key);
  }
}
