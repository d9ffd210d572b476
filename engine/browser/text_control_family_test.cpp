// The shared parts of the question controls that need no page around them.
#include "engine/browser/text_control_family.h"

#include <gtest/gtest.h>

namespace {

// Every entry of the scheme differs from the others, so a colour taken
// from the wrong entry shows.
TEST(TextControlFamily, RowColoursAreSixOnFiveFocusedAndTheControlStartsInEightOnSeven) {
  UINT8 scheme[kColorSchemeEntries];
  for (UINTN i = 0; i < kColorSchemeEntries; ++i) scheme[i] = (UINT8)(0x11 * (i + 1));
  CONTROL_OBJECT control = {};
  control.Foreground = 0xEE;
  control.Background = 0xEE;
  QUESTION_COLOURS colours = {};
  TextControlTakeRowColours(&control, scheme, &colours);
  EXPECT_EQ(colours.FocusedForeground, 0x66);
  EXPECT_EQ(colours.FocusedBackground, 0x55);
  EXPECT_EQ(colours.UnfocusedForeground, 0x88);
  EXPECT_EQ(colours.UnfocusedBackground, 0x77);
  EXPECT_EQ(control.Foreground, 0x88);
  EXPECT_EQ(control.Background, 0x77);
}

}  // namespace
