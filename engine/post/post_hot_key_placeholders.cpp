// The platform hot-key check's placeholder: see post_hot_key_placeholders.h.
#include "engine/post/post_hot_key_placeholders.h"

UINTN gCheckPlatformHotKeyRuns = 0;

BOOLEAN CheckPlatformHotKey(const HOOK_KEY_RECORD* Key) {
  ++gCheckPlatformHotKeyRuns;
  return FALSE;
}
