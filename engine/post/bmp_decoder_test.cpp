// Tests of the BMP converter: files written by ImageMagick at every depth
// compared pixel by pixel with ImageMagick's own decode, hand-made files for
// row padding, palette placement and index bounds, the buffer contract, and
// truncated or corrupted files.
#include "engine/post/bmp_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "engine/post/testing/image_tools.h"

namespace {

using decoder_testdata::RgbImage;

// Exercises ConvertBmpToBlt from outside. MakeBmp builds small files byte by byte, and tests patch
// single fields afterwards with PutLe32; Decode runs the converter with a buffer it allocates
// itself, copies the pixels out and frees the buffer. PixelAt then gives a pixel in the same
// 0x00RRGGBB form as the palettes handed to MakeBmp, so the two compare directly. The
// parameterised test instead takes its files and expected pixels from ImageMagick, and is skipped
// where that is not installed.
void PutLe16(std::vector<uint8_t>* Data, size_t Offset, uint32_t Value) {
  (*Data)[Offset] = (uint8_t)Value;
  (*Data)[Offset + 1] = (uint8_t)(Value >> 8);
}

void PutLe32(std::vector<uint8_t>* Data, size_t Offset, uint32_t Value) {
  // The low half goes first, so 0x12345678 is stored as 78 56 34 12.
  PutLe16(Data, Offset, Value & 0xFFFF);
  PutLe16(Data, Offset + 2, Value >> 16);
}

// A BMP of HeaderSize-byte information header, the palette right after it
// and Pixels (already padded rows, bottom-up) after the palette.
std::vector<uint8_t> MakeBmp(uint32_t Width, uint32_t Height, uint16_t Bits,
                             const std::vector<uint32_t>& Palette, const std::vector<uint8_t>& Pixels,
                             uint32_t HeaderSize = 40, uint32_t ColorsUsed = 0) {
  size_t PaletteOffset = 14 + HeaderSize;
  // Two palette entries after a 40-byte header put the pixels at 54 + 8 = 62.
  size_t DataOffset = PaletteOffset + Palette.size() * 4;
  // Zero-filled, so fields not set below, such as the compression at offset 30, read as 0.
  std::vector<uint8_t> Data(DataOffset, 0);
  Data[0] = 'B';
  Data[1] = 'M';
  // The file size field; the converter goes by the size it is passed and does not read this one.
  PutLe32(&Data, 2, (uint32_t)(DataOffset + Pixels.size()));
  PutLe32(&Data, 10, (uint32_t)DataOffset);
  PutLe32(&Data, 14, HeaderSize);
  PutLe32(&Data, 18, Width);
  PutLe32(&Data, 22, Height);
  // The plane count, which the format fixes at 1; the converter does not read it.
  PutLe16(&Data, 26, 1);
  PutLe16(&Data, 28, Bits);
  PutLe32(&Data, 46, ColorsUsed);
  for (size_t Index = 0; Index < Palette.size(); Index++) {
    PutLe32(&Data, PaletteOffset + Index * 4, Palette[Index]);  // 0x00RRGGBB is B, G, R, 0
  }
  Data.insert(Data.end(), Pixels.begin(), Pixels.end());
  return Data;
}

struct Decoded {
  // A value no test expects, so a result that was never filled in cannot pass for a real one.
  EFI_STATUS Status = EFI_NOT_READY;
  std::vector<uint8_t> Pixels;  // BGRx
  UINTN Size = 0;
  UINTN Height = 0;
  UINTN Width = 0;
};

// Decodes with a buffer allocated by the converter and copies it out.
Decoded Decode(const std::vector<uint8_t>& File) {
  Decoded Out;
  // Null makes the converter allocate the buffer, which this function then has to free.
  VOID* Blt = nullptr;
  Out.Status = ConvertBmpToBlt(File.data(), File.size(), &Blt, &Out.Size, &Out.Height, &Out.Width);
  if (!EFI_ERROR(Out.Status)) {
    EXPECT_NE(Blt, nullptr);
    EXPECT_EQ(Out.Size, Out.Width * Out.Height * 4);
    const uint8_t* Bytes = static_cast<const uint8_t*>(Blt);
    // The pixels are copied before the buffer is released, so Decoded owns all it holds.
    Out.Pixels.assign(Bytes, Bytes + Out.Size);
    FreePoolAndClear(&Blt);
  } else {
    // A failed call must leave the pointer null, otherwise a buffer would leak here.
    EXPECT_EQ(Blt, nullptr);
  }
  return Out;
}

// The reserved byte lands in the top 8 bits, so comparing with 0x00RRGGBB also checks that it
// stayed zero.
uint32_t PixelAt(const Decoded& Image, size_t X, size_t Y) {
  const uint8_t* P = &Image.Pixels[(Y * Image.Width + X) * 4];
  return ((uint32_t)P[3] << 24) | ((uint32_t)P[2] << 16) | ((uint32_t)P[1] << 8) | P[0];
}

class BmpDecoderTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so no test sees another's platform
  // state.
  emu::DriverTestPlatform Platform;
};

// ---- Files written by ImageMagick ----

struct MagickCase {
  const char* Name;
  // The depth the BMP must have; the test compares it with byte 28 of the file.
  int Bits;
  const char* Options;  // between the source and the BMP3 output
  int Width;
  int Height;
};

// GoogleTest finds this by its name and uses it to show the parameter in its messages.
void PrintTo(const MagickCase& Case, std::ostream* Out) { *Out << Case.Name << " (" << Case.Options << ")"; }

class BmpMagickTest : public BmpDecoderTest, public ::testing::WithParamInterface<MagickCase> {};

TEST_P(BmpMagickTest, MatchesImageMagicksDecodeExactly) {
  const MagickCase& Case = GetParam();
  std::string Convert = decoder_testdata::FindImageMagick();
  if (Convert.empty()) {
    GTEST_SKIP() << "ImageMagick (/usr/bin/convert-im6.q16) is not installed";
  }
  decoder_testdata::TempDir Dir;
  ASSERT_TRUE(Dir.Ok());
  RgbImage Source = decoder_testdata::MakePicture(Case.Width, Case.Height, (uint32_t)Case.Bits);
  ASSERT_TRUE(decoder_testdata::WritePpm(Dir.File("source.ppm"), Source));
  std::string Bmp = Dir.File("image.bmp");
  ASSERT_TRUE(decoder_testdata::Run(Convert + " " + Dir.File("source.ppm") + " " + Case.Options +
                                    " -compress none BMP3:" + Bmp));
  // The reference is decoded from the BMP, not from source.ppm. Colours lost in the reduction to a
  // palette are then missing on both sides, and an exact match can be demanded.
  ASSERT_TRUE(decoder_testdata::Run(Convert + " " + Bmp + " -depth 8 PPM:" + Dir.File("ref.ppm")));
  std::vector<uint8_t> File = decoder_testdata::ReadFile(Bmp);
  // Needed before byte 28 is read, and 54 is also the smallest size the converter accepts.
  ASSERT_GE(File.size(), 54u);
  // ImageMagick may choose a depth by itself; without this check a case could pass while
  // exercising another branch of the converter.
  ASSERT_EQ(File[28], Case.Bits) << "ImageMagick wrote another depth";
  RgbImage Reference;
  ASSERT_TRUE(decoder_testdata::ReadPnm(Dir.File("ref.ppm"), &Reference));

  Decoded Image = Decode(File);
  ASSERT_EQ(Image.Status, EFI_SUCCESS);
  ASSERT_EQ(Image.Width, (UINTN)Case.Width);
  ASSERT_EQ(Image.Height, (UINTN)Case.Height);
  decoder_testdata::PixelDifference Diff = decoder_testdata::CompareBgrx(Image.Pixels.data(), Image.Width, Reference);
  // No tolerance: uncompressed pixels have one right value.
  EXPECT_EQ(Diff.Max, 0);
  // The 32-bit case carries alpha in its fourth byte, which must not reach the output either.
  for (size_t Index = 0; Index < Image.Width * Image.Height; Index++) {
    ASSERT_EQ(Image.Pixels[Index * 4 + 3], 0) << "reserved byte written at pixel " << Index;
  }
  // Every cut of the file is refused (rows end past it, or its header does).
  for (size_t Cut = 0; Cut < File.size(); Cut += (Cut < 80 ? 1 : 7)) {
    // Cuts below 80 go byte by byte through the header fields; later ones move in steps of 7.
    std::vector<uint8_t> Short(File.begin(), File.begin() + (long)Cut);
    EXPECT_NE(Decode(Short).Status, EFI_SUCCESS) << "cut at " << Cut;
  }
}

// A width of 37 leaves padding at every depth: 5 bytes become 8 at 1 bit, 19 become 20 at 4 bits,
// 37 become 40 at 8 bits and 111 become 112 at 24 bits. A width of 64 at 24 bits gives 192 bytes,
// with no padding.
INSTANTIATE_TEST_SUITE_P(
    Depths, BmpMagickTest,
    ::testing::Values(MagickCase{"Bits1", 1, "-type bilevel", 37, 23},
                      MagickCase{"Bits1Width10", 1, "-type bilevel", 10, 9},
                      MagickCase{"Bits4", 4, "-colors 16 -type palette -depth 4", 37, 23},
                      MagickCase{"Bits8", 8, "-colors 200 -type palette -depth 8", 37, 23},
                      MagickCase{"Bits24", 24, "-type truecolor", 37, 23},
                      MagickCase{"Bits24Aligned", 24, "-type truecolor", 64, 16},
                      MagickCase{"Bits32", 32, "-alpha on -define bmp3:alpha=true", 37, 23}),
    [](const ::testing::TestParamInfo<MagickCase>& Info) { return std::string(Info.param.Name); });

// ---- Hand-made files ----

TEST_F(BmpDecoderTest, OneBitRowsOfTenPixelsSkipTheirUnusedBitsAndPadding) {
  // Row bytes: 2 of pixels + 2 of padding. The last 6 bits of the second
  // byte are set, and so is the padding: none of it may show.
  std::vector<uint8_t> Rows = {
      0xA5, 0x7F, 0xFF, 0xFF,  // file row 0 = bottom output row
      0x0F, 0x3F, 0xFF, 0xFF,  // file row 1 = top output row
  };
  // Both colours are non-zero and differ in every channel, so a wrong index or an unwritten pixel
  // shows.
  std::vector<uint32_t> Palette = {0x00102030, 0x00A0B0C0};
  Decoded Image = Decode(MakeBmp(10, 2, 1, Palette, Rows));
  ASSERT_EQ(Image.Status, EFI_SUCCESS);
  // 0xA5 is 10100101 and the top two bits of 0x7F are 01; in the same way 0x0F and 0x3F give the
  // string for the top row.
  const char* Bottom = "1010010101";
  const char* Top = "0000111100";
  for (size_t X = 0; X < 10; X++) {
    EXPECT_EQ(PixelAt(Image, X, 1), Palette[Bottom[X] - '0']) << X;
    EXPECT_EQ(PixelAt(Image, X, 0), Palette[Top[X] - '0']) << X;
  }
}

TEST_F(BmpDecoderTest, FourBitsTakeTheHighNibbleFirstAndIgnoreTheLastLowNibble) {
  std::vector<uint32_t> Palette;
  for (uint32_t Index = 0; Index < 16; Index++) {
    Palette.push_back(Index * 0x00111111);
  }
  // Three pixels use 12 bits, padded to 4 bytes. The unused low nibble of 0x2E is 14, a valid
  // index, so only the width keeps it out.
  Decoded Image = Decode(MakeBmp(3, 1, 4, Palette, {0x1F, 0x2E, 0, 0}));
  ASSERT_EQ(Image.Status, EFI_SUCCESS);
  EXPECT_EQ(PixelAt(Image, 0, 0), Palette[1]);
  EXPECT_EQ(PixelAt(Image, 1, 0), Palette[15]);
  EXPECT_EQ(PixelAt(Image, 2, 0), Palette[2]);
}

TEST_F(BmpDecoderTest, EightBitIndexThreeTakesTheFourthPaletteEntry) {
  std::vector<uint32_t> Palette = {0x000000, 0x111111, 0x222222, 0x00ABCDEF};
  std::vector<uint8_t> File = MakeBmp(1, 1, 8, Palette, {3, 0, 0, 0});
  // 54 + 3 * 4 = 66, and blue is stored first. This guards the test's own file before the
  // converter is judged by it.
  ASSERT_EQ(File[66], 0xEF);  // the entry sits at bytes 66 to 69
  Decoded Image = Decode(File);
  ASSERT_EQ(Image.Status, EFI_SUCCESS);
  EXPECT_EQ(PixelAt(Image, 0, 0), 0x00ABCDEFu);
}

TEST_F(BmpDecoderTest, ThePaletteFollowsALargerInformationHeader) {
  // A 124-byte header: the palette starts at 14 + 124, not at 54.
  std::vector<uint32_t> Palette = {0x00FF0000, 0x0000FF00};
  // A palette read from offset 54 would find the header's zeros and make both pixels black.
  std::vector<uint8_t> File = MakeBmp(2, 1, 8, Palette, {1, 0, 0, 0}, 124);
  Decoded Image = Decode(File);
  ASSERT_EQ(Image.Status, EFI_SUCCESS);
  EXPECT_EQ(PixelAt(Image, 0, 0), 0x0000FF00u);
  EXPECT_EQ(PixelAt(Image, 1, 0), 0x00FF0000u);
}

TEST_F(BmpDecoderTest, TrueColourRowsAreWrittenTopFirst) {
  // 24 bits, 2x2: rows of 6 bytes padded to 8; 32 bits skip the fourth byte.
  std::vector<uint8_t> Rows24 = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  // The file's first row is the bottom one, so the bytes 1, 2, 3 are expected at row 1, as blue,
  // green and red.
  Decoded Image = Decode(MakeBmp(2, 2, 24, {}, Rows24));
  ASSERT_EQ(Image.Status, EFI_SUCCESS);
  EXPECT_EQ(PixelAt(Image, 0, 1), 0x00030201u);
  EXPECT_EQ(PixelAt(Image, 1, 1), 0x00060504u);
  EXPECT_EQ(PixelAt(Image, 0, 0), 0x00090807u);
  EXPECT_EQ(PixelAt(Image, 1, 0), 0x000C0B0Au);
  // 0xEE in the fourth byte would show up in the top 8 bits of PixelAt if it were copied.
  Decoded Image32 = Decode(MakeBmp(1, 2, 32, {}, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE}));
  ASSERT_EQ(Image32.Status, EFI_SUCCESS);
  EXPECT_EQ(PixelAt(Image32, 0, 1), 0x00030201u);
  EXPECT_EQ(PixelAt(Image32, 0, 0), 0x00060504u);
}

TEST_F(BmpDecoderTest, RefusesWhatItDoesNotDecode) {
  std::vector<uint32_t> Two = {0, 0xFFFFFF};
  std::vector<uint8_t> Row8 = {1, 0, 0, 0};
  struct Case {
    const char* Name;
    std::vector<uint8_t> File;
  };
  // Most of these fail in the header checks. The first three pass them and fail on a palette
  // index: index 2 of 2 entries, index 1 of 1 entry, and index 0 of none, since the pixel data
  // starts right where the palette would. The huge height reaches the limit exactly, as 4 *
  // 0x10000000 is 0x40000000.
  std::vector<Case> Cases = {
      {"index past colours used", MakeBmp(1, 1, 8, Two, {2, 0, 0, 0}, 40, 2)},
      {"set bit with a one-entry palette", MakeBmp(1, 1, 1, {0}, {0x80, 0, 0, 0}, 40, 1)},
      {"palette past the end", MakeBmp(1, 1, 8, {}, {0, 0, 0, 0}, 40, 0)},
      {"top-down (negative height)", MakeBmp(1, (uint32_t)-1, 24, {}, {1, 2, 3, 0})},
      {"huge height", MakeBmp(4, 0x10000000, 24, {}, std::vector<uint8_t>(16))},
      {"width times height at the limit", MakeBmp(0x8000, 0x8000, 1, Two, std::vector<uint8_t>(64))},
      {"width past 32 bits of row bytes", MakeBmp(0xFFFFFFFF, 1, 32, {}, std::vector<uint8_t>(64))},
      {"zero width", MakeBmp(0, 1, 24, {}, {})},
      {"zero height", MakeBmp(1, 0, 24, {}, {})},
      {"16 bits per pixel", MakeBmp(1, 1, 16, {}, {1, 2, 0, 0})},
      {"2 bits per pixel", MakeBmp(1, 1, 2, {0, 0, 0, 0}, {0, 0, 0, 0})},
  };
  // 12 and 39 are below the minimum of 40; the other two run past the file. In 32 bits 0xFFFFFFF8
  // + 14 would wrap to 6 and look small.
  for (uint32_t HeaderSize : {12u, 39u, 0x7FFFFFF0u, 0xFFFFFFF8u}) {
    Cases.push_back({"odd header size", MakeBmp(1, 1, 24, {}, {1, 2, 3, 0})});
    // Patched afterwards because MakeBmp sizes the file by its header argument.
    PutLe32(&Cases.back().File, 14, HeaderSize);
  }
  Cases.push_back({"compressed", MakeBmp(1, 1, 8, Two, Row8)});
  // Any non-zero compression value is refused; the bit-field case below does the same with 3 at a
  // depth that is otherwise accepted.
  PutLe32(&Cases.back().File, 30, 1);
  Cases.push_back({"bit fields", MakeBmp(1, 1, 32, {}, {1, 2, 3, 4})});
  PutLe32(&Cases.back().File, 30, 3);
  Cases.push_back({"not BM", MakeBmp(1, 1, 8, Two, Row8)});
  // The first signature byte stays right, so the second must be checked as well.
  Cases.back().File[1] = 'A';
  Cases.push_back({"data offset past the end", MakeBmp(1, 1, 8, Two, Row8)});
  PutLe32(&Cases.back().File, 10, 0xFFFFFFF0);
  // Three rows of 4 bytes from offset 62 need 74 bytes, and the file has 66.
  Cases.push_back({"rows past the end", MakeBmp(1, 3, 8, Two, Row8)});
  for (const Case& C : Cases) {
    EXPECT_EQ(Decode(C.File).Status, EFI_UNSUPPORTED) << C.Name;
  }
  // A right signature in a file shorter than the headers: the size has to be tested before any
  // field is read.
  EXPECT_EQ(Decode({'B', 'M'}).Status, EFI_UNSUPPORTED);
}

TEST_F(BmpDecoderTest, CorruptedHeadersNeverReadOutsideTheFile) {
  // Every header and palette byte set to a handful of values: a result or an
  // error, never a read past the buffer (AddressSanitizer watches).
  std::vector<uint32_t> Palette(16, 0x00123456);
  // Five 4-bit pixels take 4 bytes a row, so three rows fill the 12 bytes exactly and a larger
  // width or height soon runs past the end.
  std::vector<uint8_t> Base = MakeBmp(5, 3, 4, Palette, std::vector<uint8_t>(12, 0x12));
  // 54 bytes of headers and 16 palette entries of 4 bytes; the pixels themselves are left alone.
  for (size_t Offset = 0; Offset < 54 + 64; Offset++) {
    for (uint8_t Value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<uint8_t> File = Base;
      File[Offset] = Value;
      // A tight copy, so that any read past the end is caught.
      std::vector<uint8_t> Tight(File);
      Tight.shrink_to_fit();
      Decoded Image = Decode(Tight);
      // Some changes still decode, such as those to the unread file size at offset 2, so only the
      // consistency of the result is checked.
      if (!EFI_ERROR(Image.Status)) {
        EXPECT_EQ(Image.Pixels.size(), Image.Width * Image.Height * 4);
      }
    }
  }
}

// ---- The buffer contract ----

TEST_F(BmpDecoderTest, GivenBuffersAreCheckedAndFilledWithoutTheReservedByte) {
  // Each row holds 9 bytes of pixels and 3 of padding; the second row of the file is the top of
  // the picture.
  std::vector<uint8_t> File = MakeBmp(3, 2, 24, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,
                                                     11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0});
  const UINTN Needed = 3 * 2 * 4;
  // The 0xAA fill makes any write visible, and the 8 spare bytes catch one past the image.
  std::vector<uint8_t> Buffer(Needed + 8, 0xAA);
  VOID* Blt = Buffer.data();
  // One byte short, to test the boundary. The call must report the 24 bytes needed and leave the
  // pointer, the height, the width and the pixels untouched.
  UINTN Size = Needed - 1;
  UINTN Height = 77;
  UINTN Width = 77;
  EXPECT_EQ(ConvertBmpToBlt(File.data(), File.size(), &Blt, &Size, &Height, &Width), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, Needed);
  EXPECT_EQ(Blt, Buffer.data());
  EXPECT_EQ(Height, 77u);
  EXPECT_EQ(Buffer[0], 0xAA);

  Size = Buffer.size();
  ASSERT_EQ(ConvertBmpToBlt(File.data(), File.size(), &Blt, &Size, &Height, &Width), EFI_SUCCESS);
  EXPECT_EQ(Blt, Buffer.data());
  // A given buffer keeps its own size of 32 here, not the 24 bytes used.
  EXPECT_EQ(Size, Buffer.size());
  EXPECT_EQ(Height, 2u);
  EXPECT_EQ(Width, 3u);
  // Every fourth byte is still 0xAA: in a given buffer the reserved byte keeps the caller's value
  // instead of becoming zero.
  std::vector<uint8_t> Expected = {11, 12, 13, 0xAA, 14, 15, 16, 0xAA, 17, 18, 19, 0xAA,
                                   1,  2,  3,  0xAA, 4,  5,  6,  0xAA, 7,  8,  9,  0xAA};
  EXPECT_EQ(std::vector<uint8_t>(Buffer.begin(), Buffer.begin() + Needed), Expected);
  EXPECT_EQ(Buffer[Needed], 0xAA);  // nothing past the image

  Decoded Allocated = Decode(File);
  ASSERT_EQ(Allocated.Status, EFI_SUCCESS);
  // With an allocated buffer the size reported is exactly that of the image.
  EXPECT_EQ(Allocated.Size, Needed);
}

TEST_F(BmpDecoderTest, NullArgumentsAreRefused) {
  std::vector<uint8_t> File = MakeBmp(1, 1, 24, {}, {1, 2, 3, 0});
  VOID* Blt = nullptr;
  UINTN Size = 0;
  UINTN Height = 0;
  UINTN Width = 0;
  // Each call passes one null pointer and is otherwise usable, so no check can hide behind
  // another.
  EXPECT_EQ(ConvertBmpToBlt(nullptr, 10, &Blt, &Size, &Height, &Width), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConvertBmpToBlt(File.data(), File.size(), nullptr, &Size, &Height, &Width), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConvertBmpToBlt(File.data(), File.size(), &Blt, nullptr, &Height, &Width), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConvertBmpToBlt(File.data(), File.size(), &Blt, &Size, nullptr, &Width), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConvertBmpToBlt(File.data(), File.size(), &Blt, &Size, &Height, nullptr), EFI_INVALID_PARAMETER);
  // The arguments are checked before anything is allocated, so none of the refused calls leaves a
  // buffer to free.
  EXPECT_EQ(Blt, nullptr);
}

}  // namespace
