// Tests of the BLT operations: every operation, Delta, overlap and the
// rectangle checks.
#include "emu/console/framebuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace emu {
namespace {

using Pixel = EFI_GRAPHICS_OUTPUT_BLT_PIXEL;

// Runs the BLT operations on a small 16x8 screen filled with a known pattern and compares the
// result pixel by pixel. P turns a byte into a pixel with three different colour values, so a
// swapped channel or a misplaced pixel shows up, and Same compares such pixels. Tests that loop
// over cases call SetUp again before each one, because the cases must not see each other's
// changes.
Pixel P(uint8_t v) { return Pixel{v, (uint8_t)(v + 1), (uint8_t)(v + 2), 0}; }
// The fourth byte of the pixel is left out of the comparison, so it cannot make a test fail.
bool Same(Pixel a, Pixel b) { return a.Blue == b.Blue && a.Green == b.Green && a.Red == b.Red; }

class FramebufferTest : public ::testing::Test {
 protected:
  // The 128 values run from 0 to 127, so P never wraps here. Calling it again restores the
  // pattern.
  void SetUp() override {
    Fb.Resize(16, 8);
    // Every pixel distinct: value x + 16 y.
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 16; ++x) Fb.Pixels()[y * 16 + x] = P((uint8_t)(x + 16 * y));
  }
  Framebuffer Fb;
};

TEST_F(FramebufferTest, VideoFillPaintsOnlyTheRectangle) {
  Pixel red{0, 0, 0xFF, 0};
  // The source position 99,99 lies outside the screen on purpose: a fill must ignore it.
  ASSERT_EQ(Fb.Blt(&red, EfiBltVideoFill, 99, 99, 2, 3, 4, 2, 0), EFI_SUCCESS);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // Four by two pixels from (2,3) cover columns 2 to 5 and rows 3 to 4.
      bool in = x >= 2 && x < 6 && y >= 3 && y < 5;
      EXPECT_TRUE(Same(Fb.At(x, y), in ? red : P((uint8_t)(x + 16 * y)))) << x << "," << y;
    }
}

TEST_F(FramebufferTest, VideoToBufferHonoursDestinationAndDelta) {
  // A 10-pixel-wide buffer, the 3x2 block from (5,1) copied to (4,1) in it.
  std::vector<Pixel> buf(10 * 4, Pixel{0xEE, 0xEE, 0xEE, 0});
  // For this operation the destination is a position in the buffer, and Delta is the buffer's row
  // of 40 bytes.
  ASSERT_EQ(Fb.Blt(buf.data(), EfiBltVideoToBltBuffer, 5, 1, 4, 1, 3, 2, 10 * sizeof(Pixel)), EFI_SUCCESS);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 10; ++x) {
      bool in = x >= 4 && x < 7 && y >= 1 && y < 3;
      // Buffer pixel (4,1) must hold screen pixel (5,1), whose value is 5 + 16 = 21; the rest
      // keeps its 0xEE filling.
      Pixel want = in ? P((uint8_t)((5 + x - 4) + 16 * (1 + y - 1))) : Pixel{0xEE, 0xEE, 0xEE, 0};
      EXPECT_TRUE(Same(buf[y * 10 + x], want)) << x << "," << y;
    }
}

TEST_F(FramebufferTest, BufferToVideoWithZeroDeltaMeansWidth) {
  std::vector<Pixel> buf = {P(200), P(201), P(202), P(203), P(204), P(205)};  // 3x2
  // The rectangle ends exactly at the bottom right corner (13 + 3 = 16, 6 + 2 = 8), the last
  // position that is accepted. With Delta 0 the second row starts at the fourth pixel, P(203).
  ASSERT_EQ(Fb.Blt(buf.data(), EfiBltBufferToVideo, 0, 0, 13, 6, 3, 2, 0), EFI_SUCCESS);
  EXPECT_TRUE(Same(Fb.At(13, 6), P(200)));
  EXPECT_TRUE(Same(Fb.At(15, 6), P(202)));
  EXPECT_TRUE(Same(Fb.At(13, 7), P(203)));
  EXPECT_TRUE(Same(Fb.At(15, 7), P(205)));
  EXPECT_TRUE(Same(Fb.At(12, 6), P(12 + 16 * 6)));
}

TEST_F(FramebufferTest, BufferToVideoReadsFromSourceOffsetInBuffer) {
  // A 4x3 buffer; take its 2x2 block at (1,1).
  std::vector<Pixel> buf(12);
  for (int i = 0; i < 12; ++i) buf[i] = P((uint8_t)(100 + i));
  ASSERT_EQ(Fb.Blt(buf.data(), EfiBltBufferToVideo, 1, 1, 0, 0, 2, 2, 4 * sizeof(Pixel)), EFI_SUCCESS);
  // Position (1,1) in rows of four is index 5, hence 105; the next row starts four further on, at
  // 109.
  EXPECT_TRUE(Same(Fb.At(0, 0), P(105)));
  EXPECT_TRUE(Same(Fb.At(1, 0), P(106)));
  EXPECT_TRUE(Same(Fb.At(0, 1), P(109)));
  EXPECT_TRUE(Same(Fb.At(1, 1), P(110)));
}

TEST_F(FramebufferTest, VideoToVideoHandlesOverlapInBothDirections) {
  // In order: down and right, up and left, straight down, straight up, then right and left within
  // the same rows.
  struct Case {
    UINTN Sx, Sy, Dx, Dy;
  } cases[] = {{0, 0, 2, 1}, {2, 1, 0, 0}, {1, 0, 1, 2}, {1, 2, 1, 0}, {0, 0, 3, 0}, {3, 0, 0, 0}};
  for (const Case& c : cases) {
    SetUp();
    // The expected pixels come from a copy, since the overlapping copy overwrites part of its own
    // source.
    std::vector<Pixel> before(Fb.Pixels(), Fb.Pixels() + 16 * 8);
    ASSERT_EQ(Fb.Blt(nullptr, EfiBltVideoToVideo, c.Sx, c.Sy, c.Dx, c.Dy, 10, 5, 0), EFI_SUCCESS);
    for (UINTN y = 0; y < 5; ++y)
      for (UINTN x = 0; x < 10; ++x)
        EXPECT_TRUE(Same(Fb.At(c.Dx + x, c.Dy + y), before[(c.Sy + y) * 16 + c.Sx + x]))
            << c.Sx << "," << c.Sy << "->" << c.Dx << "," << c.Dy << " at " << x << "," << y;
  }
}

TEST_F(FramebufferTest, RejectsBadRequestsAndChangesNothing) {
  Pixel px{1, 2, 3, 0};
  std::vector<Pixel> buf(64 * 16);
  const UINTN row = 4 * sizeof(Pixel);
  // Each case breaks one rule. A width of 17 fails the plain size check, while 4 pixels at column
  // 13 fit by size and fail on position. The huge x would wrap to 1 when the width of 2 is added.
  struct Case {
    const char* Name;
    Pixel* Buffer;
    UINT32 Op;
    UINTN Sx, Sy, Dx, Dy, W, H, Delta;
  } cases[] = {
      {"bad operation", &px, EfiGraphicsOutputBltOperationMax, 0, 0, 0, 0, 1, 1, 0},
      {"fill without buffer", nullptr, EfiBltVideoFill, 0, 0, 0, 0, 1, 1, 0},
      {"zero width", &px, EfiBltVideoFill, 0, 0, 0, 0, 0, 1, 0},
      {"zero height", &px, EfiBltVideoFill, 0, 0, 0, 0, 1, 0, 0},
      {"fill past right", &px, EfiBltVideoFill, 0, 0, 13, 0, 4, 1, 0},
      {"fill past bottom", &px, EfiBltVideoFill, 0, 0, 0, 7, 1, 2, 0},
      {"fill wider than screen", &px, EfiBltVideoFill, 0, 0, 0, 0, 17, 1, 0},
      {"fill at huge x", &px, EfiBltVideoFill, 0, 0, ~(UINTN)0, 0, 2, 1, 0},
      {"read past right", buf.data(), EfiBltVideoToBltBuffer, 13, 0, 0, 0, 4, 1, 0},
      {"read short delta", buf.data(), EfiBltVideoToBltBuffer, 0, 0, 0, 0, 4, 1, row - 1},
      {"write past bottom", buf.data(), EfiBltBufferToVideo, 0, 0, 0, 6, 4, 3, 0},
      {"write short delta", buf.data(), EfiBltBufferToVideo, 0, 0, 0, 0, 4, 2, row - 4},
      {"copy source outside", nullptr, EfiBltVideoToVideo, 14, 0, 0, 0, 4, 1, 0},
      {"copy destination outside", nullptr, EfiBltVideoToVideo, 0, 0, 0, 5, 4, 4, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<Pixel> before(Fb.Pixels(), Fb.Pixels() + 16 * 8);
    EXPECT_EQ(Fb.Blt(c.Buffer, (EFI_GRAPHICS_OUTPUT_BLT_OPERATION)c.Op, c.Sx, c.Sy, c.Dx, c.Dy, c.W, c.H, c.Delta),
              EFI_INVALID_PARAMETER)
        << c.Name;
    // An ASSERT leaves the test at the first changed pixel, so one failure is not repeated for the
    // rest of the screen.
    for (size_t i = 0; i < before.size(); ++i) ASSERT_TRUE(Same(Fb.Pixels()[i], before[i])) << c.Name;
  }
}

TEST_F(FramebufferTest, ResizeClearsAndKeepsReservedStorage) {
  // The address is taken after reserving, because growing the storage may move it; 32x20 then
  // needs 640 of the 4096 reserved pixels.
  Fb.Reserve(64, 64);
  const Pixel* base = Fb.Pixels();
  Fb.Resize(32, 20);
  EXPECT_EQ(Fb.Pixels(), base);
  EXPECT_EQ(Fb.Width(), 32u);
  EXPECT_EQ(Fb.SizeBytes(), 32u * 20 * 4);
  // Pixel (5,0) held pattern value 5 before, so black here shows that Resize cleared it.
  EXPECT_TRUE(Same(Fb.At(5, 0), Pixel{0, 0, 0, 0}));
  EXPECT_TRUE(Same(Fb.At(31, 19), Pixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace emu
