// Tests of the JPEG scan layer: which frames decode in which MCU layout,
// the pixel writers of both output forms with their clipping, and the
// decode entry writing 24-bit rows like the BLT rows.
#include "engine/post/jpeg_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/post/jpeg_markers.h"
#include "engine/post/testing/jpeg_builder.h"

namespace {

using decoder_testdata::Bytes;

// Checks the scan layer mostly on hand-made decoder states, with just the fields a function reads
// filled in. FrameWith supplies the sampling factors for the layout and length tests, while the
// clipping test sets the output fields itself. One test goes the whole way, parsing a small built
// file and decoding the same State twice, so that the two pixel formats can be compared.
std::unique_ptr<JpegDecoderState> FrameWith(UINT8 Count, UINT8 Y, UINT8 Cb, UINT8 Cr) {
  auto State = std::make_unique<JpegDecoderState>();
  State->ComponentCount = Count;
  State->Components[0].Sampling = Y;
  State->Components[1].Sampling = Cb;
  State->Components[2].Sampling = Cr;
  return State;
}

// The cases cover each way out of JpegFrameSampling: a single component is grey even with 0x22, an
// odd chroma factor fails the first check, and Y factors such as 0x21 or 0x44 fall to the default
// of the switch.
TEST(JpegScanTest, FrameLayoutFollowsTheSamplingFactors) {
  struct Case {
    UINT8 Count, Y, Cb, Cr;
    JpegSampling Expected;
  } Cases[] = {
      {1, 0x11, 0, 0, JpegSampling::Gray},       {1, 0x22, 0, 0, JpegSampling::Gray},
      {3, 0x11, 0x11, 0x11, JpegSampling::Yuv444}, {3, 0x22, 0x11, 0x11, JpegSampling::Yuv420},
      {3, 0x21, 0x11, 0x11, JpegSampling::None},   {3, 0x12, 0x11, 0x11, JpegSampling::None},
      {3, 0x22, 0x21, 0x11, JpegSampling::None},   {3, 0x22, 0x11, 0x12, JpegSampling::None},
      {3, 0x44, 0x11, 0x11, JpegSampling::None},
  };
  for (const Case& C : Cases) {
    // The casts to int make the message show numbers; a UINT8 would be streamed as a character.
    EXPECT_EQ(JpegFrameSampling(FrameWith(C.Count, C.Y, C.Cb, C.Cr).get()), C.Expected)
        << (int)C.Count << " " << std::hex << (int)C.Y << " " << (int)C.Cb << " " << (int)C.Cr;
  }
}

TEST(JpegScanTest, WriteBlockClipsToTheRowsInBothForms) {
  UINT32 Rgb[64];
  for (UINT32 Index = 0; Index < 64; Index++) {
    // The blue byte runs from 0x30 to 0x6F without carrying into green, so it identifies the
    // pixel, while the fixed 0x10 and 0x20 reveal swapped channels. None of these equals the 0xEE
    // fill.
    Rgb[Index] = 0x00102030 + Index;
  }
  auto State = std::make_unique<JpegDecoderState>();
  // A 10 x 5 output: the block at (4, 2) keeps 6 columns and 3 rows.
  std::vector<UINT8> Blt(10 * 5 * 4, 0xEE);
  State->Output = Blt.data();
  State->RowWidth = 10;
  State->RowCount = 5;
  State->Format = JpegPixelFormat::Blt32;
  JpegWriteBlock(State.get(), 4, 2, Rgb);
  std::vector<UINT8> Rgb24(10 * 5 * 3, 0xEE);
  State->Output = Rgb24.data();
  // RowWidth and RowCount are in pixels, so they hold for the 3-byte form as they are.
  State->Format = JpegPixelFormat::Rgb24;
  JpegWriteBlock(State.get(), 4, 2, Rgb);
  for (UINTN Y = 0; Y < 5; Y++) {
    for (UINTN X = 0; X < 10; X++) {
      const UINT8* B = &Blt[(Y * 10 + X) * 4];
      const UINT8* R = &Rgb24[(Y * 10 + X) * 3];
      EXPECT_EQ(B[3], 0xEE);  // the reserved byte is never written
      if (X >= 4 && Y >= 2) {
        UINT32 Pixel = Rgb[(Y - 2) * 8 + (X - 4)];
        EXPECT_EQ(B[0], (UINT8)Pixel);
        EXPECT_EQ(B[1], (UINT8)(Pixel >> 8));
        EXPECT_EQ(B[2], (UINT8)(Pixel >> 16));
        EXPECT_EQ(R[0], (UINT8)(Pixel >> 16));
        EXPECT_EQ(R[1], (UINT8)(Pixel >> 8));
        EXPECT_EQ(R[2], (UINT8)Pixel);
      } else {
        EXPECT_EQ(B[0], 0xEE);
        EXPECT_EQ(R[0], 0xEE);
      }
    }
  }
}

// The scan byte 0x49 is 0100 1001, and each block takes the bits 010: DC code 0, value bit 1 for
// +1, then end of block 0. DC values add up across blocks, giving 1 x 80 and 2 x 80.
TEST(JpegScanTest, DecodeImageWritesTheSamePixelsInBothForms) {
  // Two grey blocks, DC +1 then +1 again, quantization 80.
  Bytes File = decoder_testdata::GrayJpeg(16, 8, decoder_testdata::HuffmanTable(0x00, {1}, {0x01}),
                                          decoder_testdata::HuffmanTable(0x10, {1}, {0x00}), {0x49, 0xFF}, 80);
  auto State = std::make_unique<JpegDecoderState>();
  ASSERT_TRUE(ParseJpegMarkers(State.get(), File.data(), File.size()));
  EXPECT_EQ(JpegDecodeImage(State.get(), nullptr, 16, 8, JpegPixelFormat::Blt32), EFI_INVALID_PARAMETER);
  // Only 8 pixels wide for a 16-pixel image, so the size check must refuse it before anything is
  // written.
  std::vector<UINT8> Small(8 * 8 * 4);
  EXPECT_EQ(JpegDecodeImage(State.get(), Small.data(), 8, 8, JpegPixelFormat::Blt32), EFI_INVALID_PARAMETER);
  std::vector<UINT8> Blt(16 * 8 * 4, 0);
  std::vector<UINT8> Rgb(16 * 8 * 3, 0);
  ASSERT_EQ(JpegDecodeImage(State.get(), Blt.data(), 16, 8, JpegPixelFormat::Blt32), EFI_SUCCESS);
  // Matches the first result only if the decode begins again at the first bit of the scan.
  ASSERT_EQ(JpegDecodeImage(State.get(), Rgb.data(), 16, 8, JpegPixelFormat::Rgb24), EFI_SUCCESS);
  for (UINTN Index = 0; Index < 16 * 8; Index++) {
    EXPECT_EQ(Rgb[Index * 3], Blt[Index * 4 + 2]);
    EXPECT_EQ(Rgb[Index * 3 + 1], Blt[Index * 4 + 1]);
    EXPECT_EQ(Rgb[Index * 3 + 2], Blt[Index * 4]);
  }
  EXPECT_EQ(Blt[0], 137);       // DC 80
  // Pixel 8 of the top row is the first one of the second block.
  EXPECT_GT(Blt[8 * 4], Blt[0]);  // DC 160
}

TEST(JpegScanTest, TheLengthCheckCountsTwoBitsPerBlock) {
  auto State = FrameWith(3, 0x22, 0x11, 0x11);
  State->Width = 32;
  State->Height = 16;  // two MCUs of six blocks: 12 blocks, 24 bits, 3 bytes
  State->ScanStart = 100;
  State->ImageSize = 103;
  EXPECT_TRUE(JpegScanCanHoldBlocks(State.get()));
  // Two bytes hold at most 2 x 4 = 8 blocks, fewer than the 12 needed.
  State->ImageSize = 102;
  EXPECT_FALSE(JpegScanCanHoldBlocks(State.get()));
  State->ImageSize = 50;  // scan start past the end
  EXPECT_FALSE(JpegScanCanHoldBlocks(State.get()));
}

}  // namespace
