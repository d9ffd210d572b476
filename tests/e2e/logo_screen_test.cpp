// The graphical power-on screen of the reference board on velk-emu, with
// quiet boot on: the board's logo where the centred placement puts it, the
// board maker's badge at the bottom right, the overclocking badge (7 %:
// "0", "7", "%") under the logo and the hint text above the bottom edge,
// at 1024 x 768 and at 1920 x 1080. The screenshots are compared with the
// pictures the build converted for the firmware image.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/emu_run.h"
#include "tests/e2e/setup_screen.h"

namespace {

std::string PicturePath(const std::string& name) {
  std::string board = VELK_REFERENCE_BOARD;
  return board.substr(0, board.rfind('/')) + "/images/logo_screen/" + name + ".bmp";
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) out += std::string{digits[b >> 4], digits[b & 15]};
  return out;
}

// The reference board starting at Width x Height, quiet boot on (byte 80
// of "VIRERIDivev") and the hint asked for ("Setup" byte 666 = 1).
e2e::EmuRun LogoRun(const std::string& name, int width, int height, const std::string& script,
                    uint8_t quietBoot = 1) {
  std::string dir = e2e::MakeScratchDir(name);
  std::ifstream in(VELK_REFERENCE_BOARD);
  std::string text, line;
  while (std::getline(in, line)) text += line + "\n";
  text += "display_start = " + std::to_string(width) + "x" + std::to_string(height) + "\n";
  std::ofstream(dir + "/board.conf") << text;
  std::vector<uint8_t> state(81, 0), setup(673, 0);
  state[80] = quietBoot;
  setup[666] = 1;
  std::ofstream(dir + "/seed.txt") << "VIRERIDivev C811FA38-42C8-4579-A9BB-60E94EDDFB34 NV|BS hex:" << Hex(state)
                                   << "\nSetup EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 NV|BS|RT hex:" << Hex(setup)
                                   << "\n";
  return e2e::RunEmu(dir, script, {"--board", dir + "/board.conf", "--seed", dir + "/seed.txt"});
}

// Pixels of `want` (columns [from, to), its first `rows` rows) that differ
// from the shot at (x, y).
size_t Differing(const e2e::Image& shot, const e2e::Image& want, int x, int y, int from = 0, int to = -1,
                 int rows = -1) {
  if (to < 0) to = want.Width;
  if (rows < 0) rows = want.Height;
  size_t differing = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = from; col < to; ++col) differing += want.At(col, row) != shot.At(x + col, y + row);
  return differing;
}

class LogoScreen : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LogoScreen, ShowsTheLogoTheBadgesAndTheHint) {
  const int W = GetParam().first, H = GetParam().second;
  std::string name = "logo-screen-" + std::to_string(W);
  e2e::EmuRun run = LogoRun(name, W, H, "wait 1500\nscreenshot logo.png\nstop\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  e2e::Image shot, logo, badge, plate, zero, seven, percent;
  ASSERT_TRUE(e2e::ReadPng(run.Dir + "/logo.png", &shot));
  ASSERT_EQ(shot.Width, W);
  ASSERT_EQ(shot.Height, H);
  for (auto [image, file] : {std::pair{&logo, "logo"}, {&badge, "oem_badge"}, {&plate, "oc_badge"},
                             {&zero, "oc_digit_0"}, {&seven, "oc_digit_7"}, {&percent, "oc_percent"}})
    ASSERT_TRUE(e2e::ReadBmp24(PicturePath(file), image)) << PicturePath(file);

  // The logo: centred, at 38.2 % of the height when it fits in 40 % of the
  // screen (both sizes here), else in the middle.
  const bool small = logo.Width <= W * 40 / 100 && logo.Height <= H * 40 / 100;
  const int logoX = (W - logo.Width) / 2;
  const int logoY = small ? H * 382 / 1000 - logo.Height / 2 : (H - logo.Height) / 2;
  // The overclocking badge (below) may cover the logo's last rows.
  const int y = logo.Height + (H - logo.Height) / 2 - 100, base = (W - 285) / 2;
  const int logoRows = std::min(logo.Height, y - logoY);
  EXPECT_GT(logoRows, logo.Height * 2 / 3);
  EXPECT_EQ(Differing(shot, logo, logoX, logoY, 0, logo.Width, logoRows), 0u)
      << "the logo at " << logoX << ", " << logoY;
  size_t lit = 0;
  for (uint32_t p : logo.Pixels) lit += p != 0;
  EXPECT_GT(lit, logo.Pixels.size() / 10) << "the logo is more than a black box";

  // The board maker's badge: bottom right, 24 pixels in from both edges.
  EXPECT_EQ(Differing(shot, badge, W - 24 - badge.Width, H - 24 - badge.Height), 0u);
  std::vector<std::string> handed = run.Events("oem_badge_image");
  ASSERT_EQ(handed.size(), 1u) << run.Output;

  // The overclocking badge: 100 pixels above the bottom of the centred
  // logo, the plate centred, "0" and "7" at 206 and 231 pixels into it and
  // the percent sign at 256.
  EXPECT_EQ(Differing(shot, plate, base, y, 0, 206), 0u) << "the plate at " << base << ", " << y;
  EXPECT_EQ(Differing(shot, zero, base + 206, y), 0u) << "the tens digit";
  EXPECT_EQ(Differing(shot, seven, base + 231, y), 0u) << "the ones digit";
  EXPECT_EQ(Differing(shot, percent, base + 256, y), 0u) << "the percent sign";

  // The hint: grey text in the 19 rows that end 60 pixels above the bottom,
  // centred, and nothing grey beside its band.
  int grey = 0, greyLeft = 0, greyAbove = 0;
  for (int row = H - 79; row < H - 60; ++row)
    for (int col = 0; col < W; ++col) {
      bool isGrey = shot.At(col, row) == 0x989898;
      grey += isGrey;
      greyLeft += isGrey && col < W / 4;
    }
  for (int row = H - 120; row < H - 79; ++row)
    for (int col = 0; col < W - 24 - badge.Width; ++col) greyAbove += shot.At(col, row) == 0x989898;
  EXPECT_GT(grey, 200) << "the hint text";
  EXPECT_EQ(greyLeft, 0) << "the hint is centred";
  EXPECT_EQ(greyAbove, 0);
  // Nothing else: left of the logo, above the hint, the screen is black
  // (no cursor or text of the console from before the logo screen).
  int stray = 0;
  for (int row = 0; row < H - 80; ++row)
    for (int col = 0; col < logoX; ++col) stray += shot.At(col, row) != 0;
  EXPECT_EQ(stray, 0);
  // The text screen is not drawn over it.
  EXPECT_TRUE(run.Events("screen_text").empty());
}

// Fit mode (quiet-boot byte 2): the display's native mode from its EDID
// (1920 x 1080, from a start at 1024 x 768), the logo scaled into 40 % of
// the screen at 38.2 % of its height, the overclocking badge 40 pixels
// above the scaled logo's bottom, the board maker's badge at its own size.
TEST(LogoScreenFitMode, TakesTheNativeModeAndScalesOnlyTheLogo) {
  e2e::EmuRun run = LogoRun("logo-screen-fit", 1024, 768, "wait 1500\nscreenshot logo.png\nstop\n", 2);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  e2e::Image shot, logo, badge, plate, seven;
  ASSERT_TRUE(e2e::ReadPng(run.Dir + "/logo.png", &shot));
  for (auto [image, file] : {std::pair{&logo, "logo"}, {&badge, "oem_badge"}, {&plate, "oc_badge"},
                             {&seven, "oc_digit_7"}})
    ASSERT_TRUE(e2e::ReadBmp24(PicturePath(file), image)) << PicturePath(file);
  ASSERT_EQ(shot.Width, 1920);
  ASSERT_EQ(shot.Height, 1080);
  const int W = 1920, H = 1080;
  // The logo (400 x 300) is scaled by the height: 576 x 432.
  const int h = H * 4 / 10, w = H * logo.Width * 4 / 10 / logo.Height;
  const int logoX = (W - w) / 2, logoY = H * 382 / 1000 - h / 2;
  int lit = 0, litOutside = 0;
  for (int row = 0; row < H - 100; ++row)
    for (int col = 0; col < W - 24 - badge.Width; ++col) {
      bool on = shot.At(col, row) != 0;
      bool inside = col >= logoX && col < logoX + w && row >= logoY && row < logoY + h;
      (inside ? lit : litOutside) += on;
    }
  EXPECT_GT(lit, w * h / 10) << "the scaled logo";
  EXPECT_EQ(litOutside, 0) << "nothing outside the scaled logo but the badges and the hint";
  const int y = h + H * 382 / 1000 - h / 2 - 40, base = (W - 285) / 2;
  EXPECT_EQ(y, logoY + h - 40);
  EXPECT_EQ(Differing(shot, plate, base, y, 0, 206), 0u) << "the plate at " << base << ", " << y;
  EXPECT_EQ(Differing(shot, seven, base + 231, y), 0u) << "the ones digit";
  EXPECT_EQ(Differing(shot, badge, W - 24 - badge.Width, H - 24 - badge.Height), 0u) << "the badge, unscaled";
}

INSTANTIATE_TEST_SUITE_P(Sizes, LogoScreen, ::testing::Values(std::pair{1024, 768}, std::pair{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
