// Tests of the key queue and of the key-notify and Ctrl rules.
#include "emu/console/key_queue.h"

#include <gtest/gtest.h>

namespace emu {
namespace {

// Checks the queue's order and limit, the notify match and the Ctrl+letter conversion on
// keystrokes built by K. K marks the shift and toggle states valid by default, as for a key that
// arrived; a registration that accepts any state passes 0 for them instead.
EFI_KEY_DATA K(UINT16 scan, CHAR16 ch, UINT32 shift = EFI_SHIFT_STATE_VALID,
               EFI_KEY_TOGGLE_STATE toggle = EFI_TOGGLE_STATE_VALID) {
  EFI_KEY_DATA k{};
  k.Key.ScanCode = scan;
  k.Key.UnicodeChar = ch;
  k.KeyState.KeyShiftState = shift;
  k.KeyState.KeyToggleState = toggle;
  return k;
}

TEST(KeyQueueTest, FirstInFirstOutAndBounded) {
  KeyQueue q;
  EFI_KEY_DATA k;
  EXPECT_FALSE(q.Pop(&k));
  // The characters cycle through a to z, so the first two pops must give 'a' and 'b'.
  for (size_t i = 0; i < KeyQueue::kCapacity; ++i) ASSERT_TRUE(q.Push(K(0, (CHAR16)(u'a' + i % 26))));
  // The refused F2 must leave the size and the oldest keys as they were.
  EXPECT_FALSE(q.Push(K(SCAN_F2, 0)));
  EXPECT_EQ(q.Size(), KeyQueue::kCapacity);
  ASSERT_TRUE(q.Pop(&k));
  EXPECT_EQ(k.Key.UnicodeChar, u'a');
  ASSERT_TRUE(q.Pop(&k));
  EXPECT_EQ(k.Key.UnicodeChar, u'b');
  q.Clear();
  EXPECT_TRUE(q.Empty());
}

// In each row the registration comes first and the arriving key second. The two roles are not
// interchangeable, because only the registration's VALID bits decide whether a state is compared.
TEST(KeyQueueTest, NotifyMatchTable) {
  const UINT32 ctrl = EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED;
  struct Case {
    EFI_KEY_DATA Registered, Key;
    bool Match;
  } cases[] = {
      {K(SCAN_F2, 0, 0, 0), K(SCAN_F2, 0), true},
      {K(SCAN_F2, 0, 0, 0), K(SCAN_F3, 0), false},
      {K(0, u'x', 0, 0), K(0, u'x', ctrl), true},       // no shift state given: any
      {K(0, u'x', ctrl, 0), K(0, u'x', ctrl), true},
      {K(0, u'x', ctrl, 0), K(0, u'x'), false},          // shift state given: must be equal
      {K(0, u'x', 0, EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE), K(0, u'x'), false},
      {K(0, u'x', 0, EFI_TOGGLE_STATE_VALID), K(0, u'x'), true},
      {K(0, u'x', 0, 0), K(0, u'X'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyMatchesNotify(c.Registered, c.Key), c.Match)
        << c.Registered.Key.ScanCode << "/" << (int)c.Registered.Key.UnicodeChar;
}

// Either case of a letter folds to the same range: 'x' to 0x18 and 'A' to 0x01. Without Ctrl, with
// a digit or with a scan code set, the key passes through unchanged.
TEST(KeyQueueTest, CtrlLettersBecomeControlCharactersForSimpleInput) {
  const UINT32 ctrl = EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED;
  EXPECT_EQ(ToSimpleInputKey(K(0, u'x', ctrl)).UnicodeChar, 0x18);
  EXPECT_EQ(ToSimpleInputKey(K(0, u'A', ctrl)).UnicodeChar, 0x01);
  EXPECT_EQ(ToSimpleInputKey(K(0, u'x')).UnicodeChar, u'x');
  EXPECT_EQ(ToSimpleInputKey(K(0, u'1', ctrl)).UnicodeChar, u'1');
  EXPECT_EQ(ToSimpleInputKey(K(SCAN_DELETE, 0, ctrl)).ScanCode, SCAN_DELETE);
  // Shift state does not count as content, so a lone Ctrl is partial, while a scan code without a
  // character is a full key.
  EXPECT_TRUE(IsPartialKey(K(0, 0, ctrl)));
  EXPECT_FALSE(IsPartialKey(K(SCAN_ESC, 0)));
}

}  // namespace
}  // namespace emu
