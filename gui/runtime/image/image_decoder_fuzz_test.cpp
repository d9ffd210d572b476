// Truncated and byte-mutated PNG, BMP and JPEG files through the image
// decoders and the stream decode: every input is refused or decoded
// within its bounds, and no pool block is left behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/file_stream.h"
#include "gui/runtime/image/image_decoder_choice.h"
#include "gui/runtime/image/testing/image_test_support.h"

namespace {

using imagetest::Bytes;
using imagetest::Rgba;

std::vector<Rgba> Pattern(uint32_t Width, uint32_t Height) {
  std::vector<Rgba> Pixels;
  for (uint32_t I = 0; I < Width * Height; I++) Pixels.push_back(Rgba{(uint8_t)(I * 7), (uint8_t)(I * 3), 9, 200});
  return Pixels;
}

// Decodes Data through the chosen decoder; returns whether a bitmap came
// back, checking its size against the decoder's limits.
bool DecodeAny(const Bytes& Data) {
  FILE_STREAM* Stream = FileOpenMemory(Data.data(), Data.size());
  EXPECT_NE(Stream, nullptr);
  GfxBitmap* Bitmap = DecodeImageStream(Stream);
  FileClose(Stream);
  if (Bitmap == nullptr) return false;
  EXPECT_GT(Bitmap->Width(), 0);
  EXPECT_GT(Bitmap->Height(), 0);
  EXPECT_EQ(CheckImageSize((UINT64)Bitmap->Width(), (UINT64)Bitmap->Height()), EFI_SUCCESS);
  delete Bitmap;
  return true;
}

class ImageDecoderFuzzTest : public ::testing::Test {
 protected:
  std::vector<Bytes> Seeds() {
    std::vector<Bytes> Out = {imagetest::MakePng(5, 3, Pattern(5, 3)), imagetest::MakeBmp24(5, 3, Pattern(5, 3))};
    Bytes Jpeg = imagetest::MakeJpeg(24, 17, "");
    EXPECT_FALSE(Jpeg.empty()) << "cjpeg (libjpeg-turbo-progs) is not installed";
    if (!Jpeg.empty()) Out.push_back(Jpeg);
    return Out;
  }
  emu::DriverTestPlatform Platform;
};

TEST_F(ImageDecoderFuzzTest, EveryTruncationIsRefusedWithoutLeaks) {
  for (const Bytes& Seed : Seeds()) {
    ASSERT_TRUE(DecodeAny(Seed));
    size_t Before = Platform.core().LivePoolAllocations();
    for (size_t Length = 1; Length < Seed.size(); Length++) {
      Bytes Cut(Seed.begin(), Seed.begin() + Length);
      DecodeAny(Cut);
      ASSERT_EQ(Platform.core().LivePoolAllocations(), Before) << "seed size " << Seed.size() << " cut " << Length;
    }
  }
}

TEST_F(ImageDecoderFuzzTest, MutatedBytesStayInBoundsWithoutLeaks) {
  uint32_t State = 12345;
  auto Next = [&] { return State = State * 1103515245u + 12345u; };
  for (const Bytes& Seed : Seeds()) {
    size_t Before = Platform.core().LivePoolAllocations();
    for (int Round = 0; Round < 400; Round++) {
      Bytes Mutated = Seed;
      int Changes = 1 + (int)(Next() >> 28) % 4;
      for (int C = 0; C < Changes; C++) {
        size_t At = (Next() >> 8) % Mutated.size();
        // Favour the headers, where the sizes and offsets live.
        if (Round % 2 == 0) At %= Mutated.size() < 64 ? Mutated.size() : 64;
        Mutated[At] = (uint8_t)(Next() >> 16);
      }
      DecodeAny(Mutated);
      ASSERT_EQ(Platform.core().LivePoolAllocations(), Before) << "seed size " << Seed.size() << " round " << Round;
    }
  }
}

// Headers that claim sizes their data does not have: small, at the limits,
// and with products that overflow 32 bits.
TEST_F(ImageDecoderFuzzTest, LyingHeaderSizesAreRefusedWithoutLeaks) {
  const uint32_t Sizes[][2] = {{6, 3}, {5, 300}, {16384, 1024}, {16385, 1}, {0x10000, 0x10000},
                               {0x7FFFFFFF, 2}, {0xFFFFFFFF, 0xFFFFFFFF}, {0, 3}};
  Bytes Png = imagetest::MakePng(5, 3, Pattern(5, 3));
  Bytes Bmp = imagetest::MakeBmp24(5, 3, Pattern(5, 3));
  size_t Before = Platform.core().LivePoolAllocations();
  for (const auto& Size : Sizes) {
    EXPECT_FALSE(DecodeAny(imagetest::WithPngSize(Png, Size[0], Size[1]))) << Size[0] << " x " << Size[1];
    Bytes Lying = Bmp;
    imagetest::PutLe(Lying, 18, Size[0], 4);
    imagetest::PutLe(Lying, 22, Size[1], 4);
    EXPECT_FALSE(DecodeAny(Lying)) << Size[0] << " x " << Size[1];
    ASSERT_EQ(Platform.core().LivePoolAllocations(), Before);
  }
}

}  // namespace
