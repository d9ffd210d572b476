// The console key queue and its matching rules: see key_queue.h.
#include "emu/console/key_queue.h"

namespace emu {

// Holds keystrokes in arrival order up to kCapacity, turning away the newest when full, and
// compares or converts single keystrokes without touching the queue.
bool KeyQueue::Push(const EFI_KEY_DATA& key) {
  if (Keys_.size() >= kCapacity) return false;
  Keys_.push_back(key);
  return true;
}

bool KeyQueue::Pop(EFI_KEY_DATA* key) {
  // A null key fails before anything is removed, so no keystroke is lost.
  if (Keys_.empty() || !key) return false;
  *key = Keys_.front();
  Keys_.pop_front();
  return true;
}

bool KeyMatchesNotify(const EFI_KEY_DATA& registered, const EFI_KEY_DATA& key) {
  if (registered.Key.ScanCode != key.Key.ScanCode || registered.Key.UnicodeChar != key.Key.UnicodeChar) return false;
  const EFI_KEY_STATE& r = registered.KeyState;
  // The whole state word must be equal: a registration for left Ctrl does not match right Ctrl.
  if ((r.KeyShiftState & EFI_SHIFT_STATE_VALID) && r.KeyShiftState != key.KeyState.KeyShiftState) return false;
  if ((r.KeyToggleState & EFI_TOGGLE_STATE_VALID) && r.KeyToggleState != key.KeyState.KeyToggleState) return false;
  return true;
}

EFI_INPUT_KEY ToSimpleInputKey(const EFI_KEY_DATA& key) {
  EFI_INPUT_KEY k = key.Key;
  UINT32 shift = key.KeyState.KeyShiftState;
  bool ctrl = (shift & EFI_SHIFT_STATE_VALID) && (shift & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED));
  if (ctrl && k.ScanCode == SCAN_NULL) {
    // 'x' is 0x78, so 0x78 - 0x61 + 1 gives 0x18.
    if (k.UnicodeChar >= u'a' && k.UnicodeChar <= u'z') k.UnicodeChar = (CHAR16)(k.UnicodeChar - u'a' + 1);
    else if (k.UnicodeChar >= u'A' && k.UnicodeChar <= u'Z') k.UnicodeChar = (CHAR16)(k.UnicodeChar - u'A' + 1);
  }
  return k;
}

}  // namespace emu
