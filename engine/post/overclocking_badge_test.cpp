// The overclocking badge's arithmetic: the percentage from the frequencies
// and the places of its parts under the logo, in and out of fit mode.
#include "engine/post/overclocking_badge.h"

#include <gtest/gtest.h>

namespace {

TEST(OverclockingBadge, PercentFromTheFrequencies) {
  struct Case {
    UINT64 Core, Stock;
    UINT32 Ref;
    UINT32 Want;
  } cases[] = {
      {4280, 4000, 0, 7},             // 7 %: the tens digit "0", the ones digit "7"
      {4000, 4000, 0, 0},             // at stock: no badge
      {3800, 4000, 0, 0},             // below stock
      {4000, 4000, 1050000, 5},       // a 105 MHz reference clock
      {4000, 0, 0, 0},                // no stock ratio
      {8000, 4000, 0, 100},           // 100 %: no tens digit image
      {6000, 4000, 0xFFFFFFFF, 644145},  // past 32 bits in the product
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OcPercentFrom(c.Core, c.Stock, c.Ref), c.Want) << c.Core << " " << c.Stock << " " << c.Ref;
  }
}

TEST(OverclockingBadge, TheBadgeSitsUnderTheLogo) {
  struct Case {
    UINT64 W, H, LogoW, LogoH;
    BOOLEAN Fit;
    INT64 Y;
  } cases[] = {
      // 100 pixels above the bottom of the centred logo.
      {1920, 1080, 600, 300, FALSE, 300 + 390 - 100},
      {1024, 768, 600, 300, FALSE, 300 + 234 - 100},
      // Fit mode: the logo scaled to 40 % (here by its width) and centred at
      // 38.2 % of the height; the badge 40 pixels above its bottom edge.
      {1920, 1080, 600, 300, TRUE, 412 + 384 / 2 - 40},
      {3840, 2160, 600, 300, TRUE, 825 + 768 / 2 - 40},
      // A tall logo is scaled by the height.
      {1920, 1080, 300, 600, TRUE, 412 + 432 / 2 - 40},
  };
  for (const Case& c : cases) {
    INT64 y = -1;
    ASSERT_TRUE(OcBadgeTop(c.W, c.H, c.LogoW, c.LogoH, c.Fit, &y));
    EXPECT_EQ(y, c.Y) << c.W << "x" << c.H << " fit " << (int)c.Fit;
  }
  INT64 y = 0;
  EXPECT_FALSE(OcBadgeTop(1920, 1080, 0, 300, TRUE, &y)) << "no logo drawn: no size to place under";
  EXPECT_FALSE(OcBadgeTop(1920, 1080, 600, 300, TRUE, nullptr));
}

TEST(OverclockingBadge, PartsAndDigits) {
  // The 285-pixel badge centred; the digits at + 206 and + 231, the sign at + 256.
  const INT64 base = (1920 - 285) / 2;
  EXPECT_EQ(OcBadgePartLeft(1920, OcBadgePlate), base);
  EXPECT_EQ(OcBadgePartLeft(1920, OcBadgeTens), base + 206);
  EXPECT_EQ(OcBadgePartLeft(1920, OcBadgeOnes), base + 231);
  EXPECT_EQ(OcBadgePartLeft(1920, OcBadgePercent), base + 256);
  EXPECT_EQ(OcBadgePartLeft(200, OcBadgePlate), (200 - 285) / 2) << "a screen narrower than the badge";
  // The digit table holds 1 to 9, then 0.
  ASSERT_NE(OcDigitImageGuid(0), nullptr);
  EXPECT_EQ(OcDigitImageGuid(0)->Data1, 0x5B201283u);
  EXPECT_EQ(OcDigitImageGuid(1)->Data1, 0xC515A6B9u);
  EXPECT_EQ(OcDigitImageGuid(7)->Data1, 0x8ED397B7u);
  EXPECT_EQ(OcDigitImageGuid(9)->Data1, 0x7D18864Eu);
  EXPECT_EQ(OcDigitImageGuid(10), nullptr);
}

}  // namespace
