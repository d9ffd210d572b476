// Tests of the built-in key map, pointer map and colour scheme.
#include "engine/post/key_action_map.h"

#include <gtest/gtest.h>

namespace {

// Runs the three default handlers on tables of inputs and expected results. Key builds a record
// with all other fields zero, so each case states only the scan code, the character and, where it
// matters, the shift state. The null inputs are checked next to the tables.
HOOK_KEY_RECORD Key(UINT16 Scan, CHAR16 Char, UINT32 Shift = 0) {
  HOOK_KEY_RECORD k = {};
  k.ScanCode = Scan;
  k.UnicodeChar = Char;
  k.KeyShiftState = Shift;
  return k;
}

// The tab cases pin down the shift matching: the valid bit alone counts as unshifted, either shift
// key selects 8, and ctrl selects no row. The k and m cases guard the order of lookup, since the
// letter range would turn both into 14.
TEST(KeyActionMapTest, KeysBecomeActionCodes) {
  struct Case {
    const char* Name;
    HOOK_KEY_RECORD Key;
    UINT32 Action;
  } cases[] = {
      {"enter", Key(0, 0x0D), 9},
      {"tab", Key(0, 0x09), 7},
      {"tab with the shift state valid bit only", Key(0, 0x09, 0x80000000), 7},
      {"left shift tab", Key(0, 0x09, 0x80000002), 8},
      {"right shift tab", Key(0, 0x09, 0x80000001), 8},
      {"ctrl tab matches no row", Key(0, 0x09, 0x80000004), 0},
      {"backspace", Key(0, 0x08), 12},
      {"minus", Key(0, u'-'), 11},
      {"space", Key(0, u' '), 24},
      {"plus", Key(0, u'+'), 10},
      {"left", Key(0x04, 0), 1},
      {"right", Key(0x03, 0), 2},
      {"up", Key(0x01, 0), 3},
      {"down", Key(0x02, 0), 4},
      {"escape", Key(0x17, 0), 13},
      {"page up", Key(0x09, 0), 5},
      {"page down", Key(0x0A, 0), 6},
      {"k", Key(0, u'k'), 16},
      {"m", Key(0, u'm'), 17},
      {"home", Key(0x05, 0), 18},
      {"end", Key(0x06, 0), 19},
      {"another letter", Key(0, u'q'), 14},
      {"an upper-case letter", Key(0, u'K', 0x80000001), 14},
      {"a digit", Key(0, u'7'), 15},
      {"ctrl up matches no row", Key(0x01, 0, 0x80000008), 0},
      {"F1", Key(0x0B, 0), 0},
      {"punctuation", Key(0, u'!'), 0},
  };
  for (Case& c : cases) EXPECT_EQ(MapKeyToActionDefault(&c.Key), c.Action) << c.Name;
  EXPECT_EQ(MapKeyToActionDefault(nullptr), 0u);
}

TEST(KeyActionMapTest, PointerKindsBecomeActionCodes) {
  // 0, 3 and 99 stand for kinds without a case, which must give 0.
  const std::pair<UINT32, UINT32> cases[] = {{1, 13}, {2, 20}, {4, 9}, {6, 21}, {9, 22}, {0, 0}, {3, 0}, {99, 0}};
  for (auto [kind, action] : cases) {
    UINT32 record = kind;
    EXPECT_EQ(MapClickToActionDefault(&record), action) << kind;
  }
  EXPECT_EQ(MapClickToActionDefault(nullptr), 0u);
}

TEST(KeyActionMapTest, ColourSchemeWritesOnlyTheGivenOutputs) {
  UINT8 values[kColorSchemeEntries] = {};
  UINT8* outputs[kColorSchemeEntries] = {};
  // Only the even entries get a pointer; the odd ones stay null, so their values must still be 0
  // afterwards.
  for (UINTN i = 0; i < kColorSchemeEntries; i += 2) outputs[i] = &values[i];
  EXPECT_EQ(GetDefaultColorScheme(outputs), EFI_SUCCESS);
  const UINT8 expected[kColorSchemeEntries] = {0x70, 0x08, 0x70, 0x01, 0x70, 0x0F, 0x70, 0x01,
                                               0x70, 0x0F, 0x01, 0x10, 0x0F, 0x0F, 0x10};
  for (UINTN i = 0; i < kColorSchemeEntries; ++i) EXPECT_EQ(values[i], i % 2 == 0 ? expected[i] : 0) << i;
}

}  // namespace
