// Tests of the image decoders: the probe order of ChooseImageDecoder, PNG
// files of several formats with their alpha premultiplied, BMP and JPEG
// files against their source pixels, and the size checks and corrupt files
// that every decoder refuses.
#include "gui/runtime/image/image_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/bmp_image_decoder.h"
#include "gui/runtime/image/file_stream.h"
#include "gui/runtime/image/image_decoder_choice.h"
#include "gui/runtime/image/jpeg_image_decoder.h"
#include "gui/runtime/image/png_image_decoder.h"
#include "gui/runtime/image/testing/image_test_support.h"

namespace {

using imagetest::Bytes;
using imagetest::Rgba;

// Each channel follows one axis or mixes them, so swapped rows or columns show up as wrong
// colours. Alpha is 255 in row 0, then 195, 135 and 75, which puts opaque and translucent pixels
// in one picture. The tests keep to 5 x 4 at most; from the sixth row on the alpha would wrap.
std::vector<Rgba> Gradient(uint32_t Width, uint32_t Height) {
  std::vector<Rgba> Pixels;
  for (uint32_t Y = 0; Y < Height; Y++)
    for (uint32_t X = 0; X < Width; X++)
      Pixels.push_back(Rgba{(uint8_t)(X * 40), (uint8_t)(Y * 50), (uint8_t)(200 - X * 10), (uint8_t)(255 - Y * 60)});
  return Pixels;
}

// The expected ARGB value, with the same rounding as PremultiplyRows: adding 127 before dividing
// by 255 rounds to nearest. Red 40 at alpha 195 gives (7800 + 127) / 255 = 31. At alpha 255 a
// channel comes back unchanged.
uint32_t Premultiplied(const Rgba& P) {
  auto Scale = [&](uint8_t C) { return (uint32_t)((C * P.A + 127) / 255); };
  return ((uint32_t)P.A << 24) | (Scale(P.R) << 16) | (Scale(P.G) << 8) | Scale(P.B);
}

class ImageDecoderTest : public ::testing::Test {
 protected:
  // The decoder ChooseImageDecoder gives for Data and its format, with the
  // stream's position after the choice.
  UINT32 ChosenFormat(const Bytes& Data, UINT64* PositionAfter = nullptr) {
    FILE_STREAM* Stream = FileOpenMemory(Data.data(), Data.size());
    EXPECT_NE(Stream, nullptr);
    CImageDecoder* Decoder = ChooseImageDecoder(Stream);
    EXPECT_NE(Decoder, nullptr);
    // A null decoder becomes kImageFormatUnknown, so a failed choice shows up as a wrong format
    // instead of a crash.
    UINT32 Format = Decoder != nullptr ? Decoder->GetFormat() : kImageFormatUnknown;
    // Read before FileClose, while the stream still exists.
    if (PositionAfter != nullptr) *PositionAfter = Stream->Position;
    delete Decoder;
    FileClose(Stream);
    return Format;
  }
  // Decodes Data with Decoder; null on failure.
  GfxBitmap* DecodeWith(CImageDecoder&& Decoder, const Bytes& Data, EFI_STATUS* Status = nullptr) {
    // Decoder is an rvalue reference so that a test can pass a temporary; nothing is moved out of
    // it, and Decode runs on the caller's own object.
    FILE_STREAM* Stream = FileOpenMemory(Data.data(), Data.size());
    GfxBitmap* Bitmap = nullptr;
    EFI_STATUS Result = Decoder.Decode(Stream, &Bitmap);
    FileClose(Stream);
    if (Status != nullptr) *Status = Result;
    // The caller owns the returned bitmap and has to delete it.
    return EFI_ERROR(Result) ? nullptr : Bitmap;
  }

  // A fixture member, so googletest sets the platform up before each test body and keeps it until
  // the body has ended.
  emu::DriverTestPlatform Platform;
};

// The factory table holds PNG and then BMP, with null marking its end. JPEG has no entry and is
// recognised by its signature, while data that matches nothing ends up with the BMP decoder, whose
// own checks then refuse it.
TEST_F(ImageDecoderTest, ChooseImageDecoderProbesInItsOrderAndRewinds) {
  EXPECT_EQ(GetImageDecoderFactory(0), &CreatePngImageDecoder);
  EXPECT_EQ(GetImageDecoderFactory(1), &CreateBmpImageDecoder);
  EXPECT_EQ(GetImageDecoderFactory(2), nullptr);
  Bytes Jpeg = imagetest::MakeJpeg(16, 16, "");
  if (Jpeg.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  struct Case {
    const char* What;
    Bytes Data;
    UINT32 Format;
  } Cases[] = {
      {"png", imagetest::SolidPng(2, 2, Rgba{1, 2, 3, 255}), kImageFormatPng},
      {"bmp", imagetest::MakeBmp24(2, 2, Gradient(2, 2)), kImageFormatBmp},
      {"jpeg", Jpeg, kImageFormatJpeg},
      {"jpeg signature only", Bytes{0xFF, 0xD8, 0xFF, 0x00}, kImageFormatJpeg},
      {"two bytes of a jpeg", Bytes{0xFF, 0xD8}, kImageFormatBmp},
      {"anything else", Bytes{'G', 'I', 'F', '8', '9', 'a'}, kImageFormatBmp},
      {"one byte", Bytes{'B'}, kImageFormatBmp},
  };
  for (const Case& C : Cases) {
    // Starts at a value that is not 0, so a position that was not written cannot pass for a
    // rewound stream.
    UINT64 Position = 99;
    EXPECT_EQ(ChosenFormat(C.Data, &Position), C.Format) << C.What;
    EXPECT_EQ(Position, 0u) << C.What;
  }
  EXPECT_EQ(ChooseImageDecoder(nullptr), nullptr);
}

TEST_F(ImageDecoderTest, PngOfEveryFormatDecodesToPremultipliedArgb) {
  // Rows 1 to 3 are translucent, which is why the bitmap must report that it is not opaque.
  std::vector<Rgba> Pixels = Gradient(5, 4);
  GfxBitmap* Bitmap = DecodeWith(CPngImageDecoder(), imagetest::MakePng(5, 4, Pixels));
  ASSERT_NE(Bitmap, nullptr);
  EXPECT_EQ(Bitmap->Format(), GfxPixelFormat::Argb8888);
  ASSERT_EQ(Bitmap->Width(), 5);
  ASSERT_EQ(Bitmap->Height(), 4);
  EXPECT_FALSE(Bitmap->IsOpaque());
  for (int Y = 0; Y < 4; Y++)
    for (int X = 0; X < 5; X++) EXPECT_EQ(Bitmap->GetPixel(X, Y), Premultiplied(Pixels[Y * 5 + X])) << X << "," << Y;
  delete Bitmap;

  // Without alpha, in grey, and with 16-bit samples the pixels are opaque.
  // libpng writes the 16-bit file with linear samples: sRGB 90 is 26 there.
  struct Case {
    png_uint_32 Format;
    const char* What;
    // The expected 8-bit level of each colour channel after decoding.
    int Grey;
  } Cases[] = {{PNG_FORMAT_RGB, "rgb", 90}, {PNG_FORMAT_GRAY, "grey", 90}, {PNG_FORMAT_LINEAR_RGB, "16-bit rgb", 26},
               {PNG_FORMAT_GA, "grey and alpha", 90}};
  // Equal channels keep their level when converted to grey, and alpha 255 keeps the grey and alpha
  // file opaque too.
  std::vector<Rgba> Solid(12, Rgba{90, 90, 90, 255});
  for (const Case& C : Cases) {
    Bytes Png = imagetest::MakePng(4, 3, Solid, C.Format);
    ASSERT_FALSE(Png.empty()) << C.What;
    Bitmap = DecodeWith(CPngImageDecoder(), Png);
    ASSERT_NE(Bitmap, nullptr) << C.What;
    EXPECT_EQ(Bitmap->Width(), 4) << C.What;
    EXPECT_TRUE(Bitmap->IsOpaque()) << C.What;
    // The far corner of the 4 x 3 picture, so a wrong row length or channel count would be likely
    // to show here.
    UINT32 Pixel = Bitmap->GetPixel(3, 2);
    EXPECT_EQ(Pixel >> 24, 0xFFu) << C.What;
    // Green carries the level, with 2 steps of slack for rounding in the conversions; red is then
    // compared with green.
    EXPECT_NEAR((int)((Pixel >> 8) & 0xFF), C.Grey, 2) << C.What;
    EXPECT_EQ((Pixel >> 16) & 0xFF, (Pixel >> 8) & 0xFF) << C.What;
    delete Bitmap;
  }
}

TEST_F(ImageDecoderTest, InterlacedAndPalettePngsWithTransparencyDecode) {
  std::string Convert = decoder_testdata::FindImageMagick();
  decoder_testdata::TempDir Dir;
  if (Convert.empty() || !Dir.Ok()) GTEST_SKIP() << "ImageMagick is not installed";
  // A 2 x 2 picture: red, green, blue and transparent, written interlaced
  // as a palette PNG with a transparency chunk.
  std::string Out = Dir.File("p.png");
  // +append joins pixels side by side and -append stacks the rows. Lime is used because
  // ImageMagick's green is only half bright, not 00FF00.
  ASSERT_TRUE(decoder_testdata::Run(Convert + " -size 1x1 xc:red xc:lime +append \\( xc:blue xc:none +append \\) -append"
                                              " -interlace PNG PNG8:'" + Out + "'"));
  Bytes Png = decoder_testdata::ReadFile(Out);
  // Guards the reads below. The 8-byte signature, chunk length, chunk type, width and height fill
  // bytes 0 to 23, so bit depth is byte 24, colour type 25 and interlace 28.
  ASSERT_GT(Png.size(), 28u);
  EXPECT_EQ(Png[25], 3);   // colour type: palette
  EXPECT_EQ(Png[28], 1);   // Adam7 interlace
  GfxBitmap* Bitmap = DecodeWith(CPngImageDecoder(), Png);
  ASSERT_NE(Bitmap, nullptr);
  EXPECT_EQ(Bitmap->GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(Bitmap->GetPixel(1, 0), 0xFF00FF00u);
  EXPECT_EQ(Bitmap->GetPixel(0, 1), 0xFF0000FFu);
  // Alpha 0 clears the colour channels as well: (C * 0 + 127) / 255 is 0 for any C.
  EXPECT_EQ(Bitmap->GetPixel(1, 1), 0u);
  EXPECT_FALSE(Bitmap->IsOpaque());
  delete Bitmap;
}

TEST_F(ImageDecoderTest, CorruptOrOversizedPngsAreRefused) {
  Bytes Good = imagetest::SolidPng(8, 8, Rgba{10, 20, 30, 255});
  // Leaves libpng asking for more than PngReadBytes has, so the decode leaves through png_error
  // and the jump buffer.
  Bytes Truncated(Good.begin(), Good.begin() + Good.size() / 2);
  Bytes BadCrc = Good;
  BadCrc[40] ^= 0x55;  // inside the image data
  Bytes Garbage = Good;
  // The signature (8 bytes) and the IHDR chunk (25 bytes) end at byte 33. They stay intact, so the
  // failure comes after the size has been accepted.
  for (size_t Index = 33; Index < Garbage.size(); Index++) Garbage[Index] = (uint8_t)(Index * 13);
  struct Case {
    const char* What;
    Bytes Data;
  } Cases[] = {
      {"truncated", Truncated},
      {"bad crc", BadCrc},
      {"garbage after the header", Garbage},
      {"signature only", Bytes(Good.begin(), Good.begin() + 8)},
      {"zero width", imagetest::WithPngSize(Good, 0, 8)},
      {"side over the cap", imagetest::WithPngSize(Good, (uint32_t)kImageMaxSide + 1, 1)},
      {"pixels over the cap", imagetest::WithPngSize(Good, (uint32_t)kImageMaxSide, (uint32_t)kImageMaxSide)},
      {"side over 32 bits signed", imagetest::WithPngSize(Good, 0x80000000u, 1)},
      {"a bmp", imagetest::MakeBmp24(2, 2, Gradient(2, 2))},
  };
  // Taken once the inputs exist, so the count covers just the decodes. Each refusal must give back
  // the libpng structures and any rows or bitmap it had allocated.
  size_t PoolBefore = Platform.core().LivePoolAllocations();
  for (const Case& C : Cases) {
    EFI_STATUS Status = EFI_SUCCESS;
    EXPECT_EQ(DecodeWith(CPngImageDecoder(), C.Data, &Status), nullptr) << C.What;
    // A damaged file must report EFI_UNSUPPORTED, which keeps it apart from EFI_OUT_OF_RESOURCES.
    EXPECT_EQ(Status, EFI_UNSUPPORTED) << C.What;
  }
  EXPECT_EQ(Platform.core().LivePoolAllocations(), PoolBefore);  // libpng's memory all returned
}

TEST_F(ImageDecoderTest, BmpDecodesOpaqueAndRefusesBadSizes) {
  // A width of 3 makes 9 bytes per row, padded to 12, so the decoder has to step over padding and
  // turn the bottom-up rows round.
  std::vector<Rgba> Pixels = Gradient(3, 2);
  Bytes Bmp = imagetest::MakeBmp24(3, 2, Pixels);
  GfxBitmap* Bitmap = DecodeWith(CBmpImageDecoder(), Bmp);
  ASSERT_NE(Bitmap, nullptr);
  ASSERT_EQ(Bitmap->Width(), 3);
  ASSERT_EQ(Bitmap->Height(), 2);
  EXPECT_TRUE(Bitmap->IsOpaque());
  for (int Y = 0; Y < 2; Y++)
    for (int X = 0; X < 3; X++) {
      Rgba P = Pixels[Y * 3 + X];
      // A 24-bit BMP stores no alpha. With 255 here Premultiplied returns the plain colour,
      // although row 1 of the gradient has alpha 195.
      P.A = 255;
      EXPECT_EQ(Bitmap->GetPixel(X, Y), Premultiplied(P)) << X << "," << Y;
    }
  delete Bitmap;
  struct Case {
    const char* What;
    uint32_t Width, Height;
  } Cases[] = {{"zero width", 0, 2},
               {"zero height", 3, 0},
               {"side over the cap", (uint32_t)kImageMaxSide + 1, 1},
               {"pixels over the cap", (uint32_t)kImageMaxSide, (uint32_t)kImageMaxSide},
               {"top-down", 3, (uint32_t)-2}};
  for (const Case& C : Cases) {
    Bytes Bad = Bmp;
    // Bytes 18 and 22 of the BMP header hold width and height. The height is signed: (uint32_t)-2
    // is stored as FFFFFFFE and reads as -2, the mark of a top-down file.
    imagetest::PutLe(Bad, 18, C.Width, 4);
    imagetest::PutLe(Bad, 22, C.Height, 4);
    EXPECT_EQ(DecodeWith(CBmpImageDecoder(), Bad), nullptr) << C.What;
  }
  // The last row in the file is the top row of the picture, ending in 3 bytes of padding. Cutting
  // 4 bytes therefore also takes one byte of real pixel data.
  Bytes Short(Bmp.begin(), Bmp.end() - 4);
  EXPECT_EQ(DecodeWith(CBmpImageDecoder(), Short), nullptr);
  EXPECT_EQ(DecodeWith(CBmpImageDecoder(), Bytes{'G', 'I', 'F'}), nullptr);
}

// Mean channel difference between a bitmap and the picture it came from.
double MeanDifference(GfxBitmap* Bitmap, const decoder_testdata::RgbImage& Source) {
  // The result is in channel steps: a single pixel off by 6, 3 and 0 gives 3. Bitmap must be at
  // least as large as Source, and Source must not be empty.
  double Sum = 0;
  for (int Y = 0; Y < Source.Height; Y++)
    for (int X = 0; X < Source.Width; X++) {
      UINT32 P = Bitmap->GetPixel(X, Y);
      const uint8_t* S = &Source.Pixels[((size_t)Y * Source.Width + X) * 3];
      Sum += std::abs((int)((P >> 16) & 0xFF) - S[0]) + std::abs((int)((P >> 8) & 0xFF) - S[1]) +
             std::abs((int)(P & 0xFF) - S[2]);
    }
  // The factor 3.0 counts the channels and keeps the division in floating point.
  return Sum / (Source.Width * Source.Height * 3.0);
}

TEST_F(ImageDecoderTest, JpegDecodesThroughThePaddedBufferAtTheImageSize) {
  decoder_testdata::RgbImage Source;
  // Chroma is repeated, not interpolated: 4:2:0 strays further.
  struct Case {
    const char* Sampling;
    double MaxMean;
  } Cases[] = {{"-sample 1x1", 6.0}, {"-sample 2x2", 9.0}};
  for (const Case& C : Cases) {
    const char* Sampling = C.Sampling;
    // Neither side is a multiple of 16: the decode buffer is padded to 112 x 80, and the bitmap
    // must come out without the padding. Reading rows with the wrong stride would shear the
    // picture and raise the mean difference.
    Bytes Jpeg = imagetest::MakeJpeg(100, 75, Sampling, &Source);
    if (Jpeg.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
    GfxBitmap* Bitmap = DecodeWith(CJpegImageDecoder(), Jpeg);
    ASSERT_NE(Bitmap, nullptr) << Sampling;
    EXPECT_EQ(Bitmap->Width(), 100);
    EXPECT_EQ(Bitmap->Height(), 75);
    EXPECT_TRUE(Bitmap->IsOpaque());
    EXPECT_EQ(Bitmap->GetPixel(99, 74) >> 24, 0xFFu);
    // Compared with the picture given to cjpeg, so the limit has to allow for the loss of JPEG
    // compression itself.
    EXPECT_LT(MeanDifference(Bitmap, Source), C.MaxMean) << Sampling;
    delete Bitmap;
  }
}

TEST_F(ImageDecoderTest, JpegSampleSizeTakesEveryNthPixel) {
  decoder_testdata::RgbImage Source;
  Bytes Jpeg = imagetest::MakeJpeg(100, 75, "-sample 1x1", &Source);
  if (Jpeg.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  CJpegImageDecoder Full;
  GfxBitmap* Whole = DecodeWith(std::move(Full), Jpeg);
  ASSERT_NE(Whole, nullptr);
  CJpegImageDecoder Half;
  // Set before the decode, because DecodeBytes reads the sample size while it runs.
  Half.SetSampleSize(2);
  GfxBitmap* Sampled = DecodeWith(std::move(Half), Jpeg);
  ASSERT_NE(Sampled, nullptr);
  EXPECT_EQ(Sampled->Width(), 50);
  // 75 / 2 rounds down to 37, so the odd last row is dropped.
  EXPECT_EQ(Sampled->Height(), 37);
  // Sampling starts at Step / 2 = 1, so output (X, Y) is pixel (1 + 2X, 1 + 2Y) of the full
  // decode. The loop steps land on the last row and column: (49, 36) comes from (99, 73).
  for (int Y = 0; Y < 37; Y += 9)
    for (int X = 0; X < 50; X += 7) EXPECT_EQ(Sampled->GetPixel(X, Y), Whole->GetPixel(1 + 2 * X, 1 + 2 * Y));
  delete Whole;
  delete Sampled;
}

TEST_F(ImageDecoderTest, JpegWithRestartIntervalsOrCorruptIsRefused) {
  // The option makes cjpeg write a restart interval of one block, and DecodeJpegBytes refuses any
  // interval other than 0.
  Bytes Restart = imagetest::MakeJpeg(32, 32, "-restart 1B");
  Bytes Good = imagetest::MakeJpeg(32, 32, "");
  if (Restart.empty() || Good.empty()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";
  EFI_STATUS Status = EFI_SUCCESS;
  EXPECT_EQ(DecodeWith(CJpegImageDecoder(), Restart, &Status), nullptr);
  EXPECT_EQ(Status, EFI_UNSUPPORTED);
  Bytes Cut(Good.begin(), Good.begin() + 200);
  EXPECT_EQ(DecodeWith(CJpegImageDecoder(), Cut), nullptr);
  // The decoder is called directly here, without the signature probe, so it has to refuse foreign
  // data by itself.
  EXPECT_EQ(DecodeWith(CJpegImageDecoder(), imagetest::SolidPng(2, 2, Rgba{})), nullptr);
  // The same picture without restarts or a cut decodes, so the refusals above come from those
  // changes and not from the picture.
  GfxBitmap* Bitmap = DecodeWith(CJpegImageDecoder(), Good);
  ASSERT_NE(Bitmap, nullptr);
  delete Bitmap;
}

TEST_F(ImageDecoderTest, DecodeImageStreamReadsFromTheStreamStart) {
  Bytes Png = imagetest::SolidPng(3, 3, Rgba{0, 0, 255, 255});
  FILE_STREAM* Stream = FileOpenMemory(Png.data(), Png.size());
  ASSERT_NE(Stream, nullptr);
  // Offset 5 lies inside the PNG signature, so probing or decoding from the current position would
  // not recognise the file.
  ASSERT_EQ(FileSeek(Stream, 5, kFileSeekStart), EFI_SUCCESS);  // decoders start from the start
  GfxBitmap* Bitmap = DecodeImageStream(Stream);
  FileClose(Stream);
  ASSERT_NE(Bitmap, nullptr);
  // Read after FileClose: the bitmap holds its own pixels and does not depend on the stream.
  EXPECT_EQ(Bitmap->GetPixel(2, 2), 0xFF0000FFu);
  delete Bitmap;
  Bytes Empty;
  // An empty vector may give a null data pointer, so this covers a stream of size 0 that may have
  // no buffer at all.
  Stream = FileOpenMemory(Empty.data(), 0);
  EXPECT_EQ(DecodeImageStream(Stream), nullptr);
  FileClose(Stream);
}

// Needs no pool or platform, hence a plain TEST.
TEST(ImageSizeTest, CheckImageSizeBoundsSidesAndProducts) {
  EXPECT_EQ(CheckImageSize(1, 1), EFI_SUCCESS);
  // The widest image with as many rows as the pixel limit leaves it is still accepted; line for
  // line, one more row or one more column is refused below.
  EXPECT_EQ(CheckImageSize(kImageMaxSide, kImageMaxPixels / kImageMaxSide), EFI_SUCCESS);
  EXPECT_EQ(CheckImageSize(0, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(CheckImageSize(1, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(CheckImageSize(kImageMaxSide + 1, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(CheckImageSize(kImageMaxSide, kImageMaxPixels / kImageMaxSide + 1), EFI_UNSUPPORTED);
  // The product is 2^64, which wraps to 0 in 64 bits. A check of the product alone would see a
  // tiny image, so the sides have to be bounded as well.
  EXPECT_EQ(CheckImageSize(1ULL << 32, 1ULL << 32), EFI_UNSUPPORTED);
}

}  // namespace
