// The screen buffer: rectangles copied from the back buffer are cut to both
// buffers, widened to whole pixels, and empty ones are skipped; the row
// length is the bitmap's own; the saved screen is restored as often as
// asked.
#include <gtest/gtest.h>

#include <memory>

#include "emu/testing/driver_test_platform.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/draw/screen_buffer.h"

namespace {

class ScreenBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform = std::make_unique<emu::DriverTestPlatform>();
    ASSERT_EQ(GetScreenBuffer()->Open(Platform->consoles().Gop()), EFI_SUCCESS);
  }
  void TearDown() override {
    GetScreenBuffer()->Close();
    Platform.reset();
  }
  uint32_t Fb(uint32_t X, uint32_t Y) const {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL P = Platform->consoles().Fb().At(X, Y);
    return (uint32_t{P.Red} << 16) | (uint32_t{P.Green} << 8) | P.Blue;
  }
  std::unique_ptr<emu::DriverTestPlatform> Platform;
};

TEST_F(ScreenBufferTest, OpenTakesTheModesResolution) {
  EXPECT_EQ(GetScreenBuffer()->GetScreenWidth(), Platform->consoles().Fb().Width());
  EXPECT_EQ(GetScreenBuffer()->GetScreenHeight(), Platform->consoles().Fb().Height());
  EXPECT_EQ(GetScreenBuffer()->Open(nullptr), EFI_INVALID_PARAMETER);
  GetScreenBuffer()->Close();
  EXPECT_EQ(GetScreenBuffer()->LocateAndOpen(), EFI_SUCCESS);
  EXPECT_EQ(GetScreenBuffer()->GetGraphicsOutput(), Platform->consoles().Gop());
}

TEST_F(ScreenBufferTest, BlitRectsCutsToBothBuffersAndSkipsEmptyOnes) {
  // A back buffer smaller than the screen, with rows padded beyond its width
  // (so a wrong row length shows as a skewed copy).
  const INT32 W = 100, H = 50;
  const UINT32 RowBytes = 128 * 4;
  std::vector<UINT32> Pixels(128 * H);
  for (INT32 Y = 0; Y < H; Y++)
    for (INT32 X = 0; X < W; X++) Pixels[Y * 128 + X] = 0xFF000000u | (X << 16) | (Y << 8) | 0x11;
  GfxBitmap* B = GfxBitmap::Wrap(GfxPixelFormat::Argb8888, W, H, RowBytes, Pixels.data());
  ASSERT_NE(B, nullptr);
  const GUI_RECT Rects[] = {
      {-20, -20, 10.5f, 10.5f},  // cut at the top left; 10.5 widens to 11
      {90, 40, 300, 300},        // beyond the bitmap's edges
      {50, 5, 50, 30},           // empty
      {200, 200, 100, 100},      // inverted
      {0.0f / 0.0f, 0, 5, 5},    // not a number
  };
  GetScreenBuffer()->BlitRects(5, Rects, B);
  EXPECT_EQ(Fb(0, 0), 0x000011u);
  EXPECT_EQ(Fb(10, 10), 0x0A0A11u);
  EXPECT_EQ(Fb(11, 10), 0u);
  EXPECT_EQ(Fb(95, 45), 0x5F2D11u) << "each row from its own place";
  EXPECT_EQ(Fb(99, 49), 0x633111u);
  EXPECT_EQ(Fb(100, 45), 0u) << "nothing beyond the bitmap";
  EXPECT_EQ(Fb(95, 50), 0u);
  EXPECT_EQ(Fb(50, 20), 0u) << "the empty rectangle copies nothing";
  delete B;
}

TEST_F(ScreenBufferTest, TheSavedScreenCanBeRestoredTwice) {
  EXPECT_EQ(GetScreenBuffer()->RestoreScreen(), EFI_NOT_READY);
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = Platform->consoles().Gop();
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Red = {0, 0, 0xFF, 0}, Blue = {0xFF, 0, 0, 0};
  Gop->Blt(Gop, &Red, EfiBltVideoFill, 0, 0, 0, 0, 40, 40, 0);
  ASSERT_EQ(GetScreenBuffer()->SaveScreen(), EFI_SUCCESS);
  for (int Round = 0; Round < 2; Round++) {
    Gop->Blt(Gop, &Blue, EfiBltVideoFill, 0, 0, 0, 0, 400, 400, 0);
    ASSERT_EQ(Fb(10, 10), 0x0000FFu);
    EXPECT_EQ(GetScreenBuffer()->RestoreScreen(), EFI_SUCCESS);
    EXPECT_EQ(Fb(10, 10), 0xFF0000u) << Round;
    EXPECT_EQ(Fb(100, 100), 0u) << Round;
  }
}

}  // namespace
