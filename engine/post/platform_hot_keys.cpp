// The board's own POST hot keys: see platform_hot_keys.h.
#include "engine/post/platform_hot_keys.h"

namespace {

// Offers a key to each callback in turn and stores the first handler given, which
// RunPlatformHotKeyHandler calls later, in a separate step.
const PLATFORM_HOT_KEY_CALLBACK kBuiltInCallbacks[] = {nullptr};

}  // namespace

const PLATFORM_HOT_KEY_CALLBACK* gPlatformHotKeyCallbacks = kBuiltInCallbacks;
BOOT_FLOW_HANDLER gPlatformHotKeyHandler = nullptr;

BOOLEAN CheckPlatformHotKey(const HOOK_KEY_RECORD* Key) {
  if (Key == nullptr || gPlatformHotKeyCallbacks == nullptr) return FALSE;
  for (const PLATFORM_HOT_KEY_CALLBACK* callback = gPlatformHotKeyCallbacks; *callback != nullptr; ++callback) {
    // Reset for each callback; one that returns TRUE without a handler does not end the walk.
    BOOT_FLOW_HANDLER handler = nullptr;
    if ((*callback)(Key->UnicodeChar, Key->ScanCode, Key->KeyShiftState, &handler) && handler != nullptr) {
      gPlatformHotKeyHandler = handler;
      return TRUE;
    }
  }
  // An unclaimed key leaves the previously stored handler in place.
  return FALSE;
}

EFI_STATUS RunPlatformHotKeyHandler(const BOOT_FLOW_ENTRY* Row) {
  return gPlatformHotKeyHandler != nullptr ? gPlatformHotKeyHandler(Row) : EFI_SUCCESS;
}
