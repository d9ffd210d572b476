// KeyQueue: the keystrokes waiting for the console's readers, bounded, plus
// the rules the input protocols apply to them: the key-notify match and the
// Simple Text Input view of a Ctrl+letter keystroke.
#pragma once

#include <cstddef>
#include <deque>

#include "uefi/protocol/simple_text_input_ex.h"

namespace emu {

class KeyQueue {
 public:
  static constexpr size_t kCapacity = 512;

  // False (key dropped) when the queue is full.
  bool Push(const EFI_KEY_DATA& key);
  // False when empty.
  bool Pop(EFI_KEY_DATA* key);
  bool Empty() const { return Keys_.empty(); }
  size_t Size() const { return Keys_.size(); }
  void Clear() { Keys_.clear(); }

 private:
  std::deque<EFI_KEY_DATA> Keys_;
};

// Whether a keystroke triggers a notification registered for `registered`:
// the same scan code and character, and the same shift/toggle state when
// the registration gives one (its VALID bit set).
bool KeyMatchesNotify(const EFI_KEY_DATA& registered, const EFI_KEY_DATA& key);

// The keystroke as Simple Text Input reports it: Ctrl+letter becomes the
// control character (Ctrl+A = 0x01 ... Ctrl+Z = 0x1A).
EFI_INPUT_KEY ToSimpleInputKey(const EFI_KEY_DATA& key);

// A keystroke that carries neither a scan code nor a character (a lone
// modifier), which only the extended protocol reports.
inline bool IsPartialKey(const EFI_KEY_DATA& key) {
  return key.Key.ScanCode == SCAN_NULL && key.Key.UnicodeChar == CHAR_NULL;
}

}  // namespace emu
