// The fast scan decoder against the reference decoder it replaced
// (testing/jpeg_reference_decoder.h): on files cjpeg writes in every layout,
// size, quality and restart interval this decoder takes, and on mutated
// copies of them, the converter gives the same status and the same bytes,
// into its own buffer and into a caller's buffer full of other bytes; the
// decode entry gives the same pixels in every pixel format, with rows wider
// and longer than the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "engine/post/bmp_decoder.h"
#include "engine/post/jpeg_decoder.h"
#include "engine/post/jpeg_idct.h"
#include "engine/post/jpeg_markers.h"
#include "engine/post/jpeg_scan.h"
#include "engine/post/testing/image_tools.h"
#include "engine/post/testing/jpeg_builder.h"
#include "engine/post/testing/jpeg_reference_decoder.h"

namespace {

using decoder_testdata::Bytes;

struct Converted {
  EFI_STATUS Status = EFI_NOT_READY;
  Bytes Pixels;
  UINTN Width = 0;
  UINTN Height = 0;
};

UINTN RoundUp16(UINTN Value) { return (Value + 15) & ~(UINTN)15; }

// What the converter gave before: the padded buffer zeroed, decoded by the
// reference, its rows compacted to the width when that is not a multiple
// of 16.
Converted ReferenceConvert(const Bytes& File) {
  Converted Out;
  auto State = std::make_unique<JpegDecoderState>();
  if (!ParseJpegMarkers(State.get(), File.data(), File.size())) {
    Out.Status = EFI_UNSUPPORTED;
    return Out;
  }
  UINTN PaddedWidth = RoundUp16(State->Width);
  UINTN PaddedHeight = RoundUp16(State->Height);
  if ((UINT64)PaddedWidth * PaddedHeight >= kPostImageMaxPixels || !JpegScanCanHoldBlocks(State.get())) {
    Out.Status = EFI_UNSUPPORTED;
    return Out;
  }
  Bytes Padded(PaddedWidth * PaddedHeight * 4, 0);
  if (EFI_ERROR(jpeg_reference::DecodeImage(State.get(), Padded.data(), PaddedWidth, PaddedHeight,
                                            JpegPixelFormat::Blt32))) {
    Out.Status = EFI_UNSUPPORTED;
    return Out;
  }
  Out.Status = EFI_SUCCESS;
  Out.Width = State->Width;
  Out.Height = State->Height;
  if (PaddedWidth == State->Width) {
    Out.Pixels = Padded;
  } else {
    for (UINTN Row = 0; Row < State->Height; Row++) {
      Out.Pixels.insert(Out.Pixels.end(), Padded.begin() + (long)(Row * PaddedWidth * 4),
                        Padded.begin() + (long)(Row * PaddedWidth * 4 + State->Width * 4));
    }
  }
  return Out;
}

// The converter into its own buffer, from a tight copy of the file.
Converted Convert(const Bytes& File) {
  Converted Out;
  Bytes Tight(File);
  Tight.shrink_to_fit();
  VOID* Blt = nullptr;
  UINTN Size = 0, BufferWidth = 0;
  Out.Status = ConvertJpegToBlt(Tight.data(), Tight.size(), &Blt, &Size, &Out.Height, &Out.Width, &BufferWidth);
  if (!EFI_ERROR(Out.Status)) {
    Out.Pixels.assign(static_cast<UINT8*>(Blt), static_cast<UINT8*>(Blt) + Size);
    FreePoolAndClear(&Blt);
  }
  return Out;
}

// The converter into a caller's buffer of the padded size holding Fill.
Converted ConvertInto(const Bytes& File, UINT8 Fill) {
  Converted Out;
  auto State = std::make_unique<JpegDecoderState>();
  if (!ParseJpegMarkers(State.get(), File.data(), File.size())) {
    Out.Status = EFI_UNSUPPORTED;
    return Out;
  }
  Bytes Buffer(RoundUp16(State->Width) * RoundUp16(State->Height) * 4, Fill);
  VOID* Blt = Buffer.data();
  UINTN Size = Buffer.size(), BufferWidth = 0;
  Out.Status = ConvertJpegToBlt(File.data(), File.size(), &Blt, &Size, &Out.Height, &Out.Width, &BufferWidth);
  EXPECT_EQ(Blt, Buffer.data());
  if (!EFI_ERROR(Out.Status)) {
    UINTN Used = Out.Width == RoundUp16(Out.Width) ? Buffer.size() : Out.Width * Out.Height * 4;
    Out.Pixels.assign(Buffer.begin(), Buffer.begin() + (long)Used);
  }
  return Out;
}

void ExpectSame(const Converted& Fast, const Converted& Reference, const std::string& What) {
  ASSERT_EQ(Fast.Status, Reference.Status) << What;
  if (EFI_ERROR(Fast.Status)) {
    return;
  }
  EXPECT_EQ(Fast.Width, Reference.Width) << What;
  EXPECT_EQ(Fast.Height, Reference.Height) << What;
  ASSERT_EQ(Fast.Pixels.size(), Reference.Pixels.size()) << What;
  size_t Differ = 0, First = Fast.Pixels.size();
  for (size_t Index = 0; Index < Fast.Pixels.size(); Index++) {
    if (Fast.Pixels[Index] != Reference.Pixels[Index]) {
      Differ++;
      First = std::min(First, Index);
    }
  }
  EXPECT_EQ(Differ, 0u) << What << ": first different byte " << First;
}

class JpegReferenceMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Cjpeg = decoder_testdata::FindJpegTool("cjpeg");
    ASSERT_TRUE(Dir.Ok());
  }
  Bytes Encode(int Width, int Height, const std::string& Options, uint32_t Seed) {
    std::string Ppm = Dir.File("source.ppm");
    std::string Jpeg = Dir.File("image.jpg");
    EXPECT_TRUE(decoder_testdata::WritePpm(Ppm, decoder_testdata::MakePicture(Width, Height, Seed)));
    EXPECT_TRUE(decoder_testdata::Run(Cjpeg + " " + Options + " -outfile " + Jpeg + " " + Ppm));
    return decoder_testdata::ReadFile(Jpeg);
  }

  emu::DriverTestPlatform Platform;
  decoder_testdata::TempDir Dir;
  std::string Cjpeg;
};

#define REQUIRE_CJPEG()                                                   \
  if (Cjpeg.empty()) {                                                    \
    GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) is not installed";       \
  }

struct FileCase {
  int Width;
  int Height;
  const char* Options;
};

// Layouts, sizes off the MCU grid and off 16, qualities from coarse to
// near-lossless (large coefficients and long codes), restart intervals and
// optimised tables.
const FileCase kFiles[] = {
    {64, 48, "-sample 2x2"},
    {100, 50, "-sample 2x2"},
    {37, 23, "-sample 2x2"},
    {20, 20, "-sample 1x1"},
    {64, 40, "-sample 1x1"},
    {45, 33, "-grayscale"},
    {32, 20, "-grayscale"},
    {90, 70, "-sample 2x2 -restart 5B"},
    {50, 30, "-sample 1x1 -restart 3B"},
    {45, 33, "-grayscale -restart 2B"},
    {80, 64, "-sample 2x2 -restart 1"},
    {64, 48, "-sample 2x2 -optimize"},
    {48, 40, "-sample 2x2 -quality 100"},
    {48, 40, "-sample 1x1 -quality 100 -optimize"},
    {48, 40, "-sample 2x2 -quality 5 -baseline"},
    {160, 96, "-sample 2x2 -quality 85"},
    {17, 9, "-grayscale -quality 100"},
};

TEST_F(JpegReferenceMatchTest, TheConverterGivesTheReferenceBytesForEveryFile) {
  REQUIRE_CJPEG();
  uint32_t Seed = 1;
  for (const FileCase& Case : kFiles) {
    std::string What = std::to_string(Case.Width) + "x" + std::to_string(Case.Height) + " " + Case.Options;
    Bytes File = Encode(Case.Width, Case.Height, Case.Options, Seed++);
    ASSERT_FALSE(File.empty()) << What;
    Converted Reference = ReferenceConvert(File);
    ASSERT_EQ(Reference.Status, EFI_SUCCESS) << What;
    ExpectSame(Convert(File), Reference, What + " (own buffer)");
    for (UINT8 Fill : {0x00, 0xA5, 0xFF}) {
      ExpectSame(ConvertInto(File, Fill), Reference, What + " (caller's buffer of " + std::to_string(Fill) + ")");
    }
  }
}

TEST_F(JpegReferenceMatchTest, TheDecodeEntryWritesTheReferencePixelsInEveryFormat) {
  REQUIRE_CJPEG();
  struct Case {
    JpegPixelFormat Format;
    UINTN PixelSize;
    UINTN ExtraWidth;
    UINTN ExtraRows;
  } Cases[] = {
      {JpegPixelFormat::Blt32, 4, 0, 0},  {JpegPixelFormat::Blt32, 4, 13, 5},
      {JpegPixelFormat::Rgb24, 3, 0, 0},  {JpegPixelFormat::Rgb24, 3, 7, 9},
      {JpegPixelFormat::Bgrx32, 4, 3, 2},
  };
  uint32_t Seed = 50;
  for (const FileCase& File : {kFiles[1], kFiles[3], kFiles[5], kFiles[8]}) {
    Bytes Data = Encode(File.Width, File.Height, File.Options, Seed++);
    for (const Case& C : Cases) {
      std::string What = std::string(File.Options) + " format " + std::to_string((int)C.Format) + " +" +
                         std::to_string(C.ExtraWidth) + "x" + std::to_string(C.ExtraRows);
      auto Fast = std::make_unique<JpegDecoderState>();
      auto Reference = std::make_unique<JpegDecoderState>();
      ASSERT_TRUE(ParseJpegMarkers(Fast.get(), Data.data(), Data.size())) << What;
      ASSERT_TRUE(ParseJpegMarkers(Reference.get(), Data.data(), Data.size())) << What;
      UINTN RowWidth = Fast->Width + C.ExtraWidth;
      UINTN Rows = Fast->Height + C.ExtraRows;
      Bytes FastOut(RowWidth * Rows * C.PixelSize, 0x5C);
      Bytes ReferenceOut(FastOut);
      EFI_STATUS FastStatus = JpegDecodeImage(Fast.get(), FastOut.data(), RowWidth, Rows, C.Format);
      // The reference knows no zero reserved byte: it writes Blt32, and the
      // pixels the MCUs cover get their reserved byte 0 here.
      JpegPixelFormat ReferenceFormat = C.Format == JpegPixelFormat::Bgrx32 ? JpegPixelFormat::Blt32 : C.Format;
      EFI_STATUS ReferenceStatus =
          jpeg_reference::DecodeImage(Reference.get(), ReferenceOut.data(), RowWidth, Rows, ReferenceFormat);
      ASSERT_EQ(FastStatus, EFI_SUCCESS) << What;
      ASSERT_EQ(ReferenceStatus, EFI_SUCCESS) << What;
      if (C.Format == JpegPixelFormat::Bgrx32) {
        UINTN Mcu = JpegFrameSampling(Fast.get()) == JpegSampling::Yuv420 ? 16 : 8;
        UINTN CoveredWidth = std::min(RowWidth, (Fast->Width + Mcu - 1) / Mcu * Mcu);
        UINTN CoveredRows = std::min(Rows, (Fast->Height + Mcu - 1) / Mcu * Mcu);
        for (UINTN Y = 0; Y < CoveredRows; Y++) {
          for (UINTN X = 0; X < CoveredWidth; X++) {
            ReferenceOut[(Y * RowWidth + X) * 4 + 3] = 0;
          }
        }
      }
      EXPECT_TRUE(FastOut == ReferenceOut) << What;
    }
  }
}

// Mutated data decodes to the same status and bytes: bad codes, long runs,
// huge coefficients (past the 32-bit path's bound), cut data, stuffing and
// markers in odd places.
TEST_F(JpegReferenceMatchTest, MutatedFilesGiveTheReferenceStatusAndBytes) {
  REQUIRE_CJPEG();
  std::mt19937 Random(7);
  uint32_t Seed = 90;
  size_t Decoded = 0;
  for (const char* Options : {"-sample 2x2", "-sample 1x1 -restart 2B", "-grayscale", "-sample 2x2 -quality 100"}) {
    Bytes File = Encode(40, 40, Options, Seed++);
    ASSERT_FALSE(File.empty());
    for (int Round = 0; Round < 400; Round++) {
      Bytes Bad = File;
      int Changes = 1 + (int)(Random() % 4);
      for (int Change = 0; Change < Changes; Change++) {
        size_t Offset = 2 + Random() % (Bad.size() - 2);
        Bad[Offset] = Round % 5 == 0 ? 0xFF : (uint8_t)Random();
      }
      if (Random() % 5 == 0) {
        Bad.resize(2 + Random() % (Bad.size() - 2));
      }
      Converted Reference = ReferenceConvert(Bad);
      Decoded += EFI_ERROR(Reference.Status) ? 0 : 1;
      ExpectSame(Convert(Bad), Reference, std::string(Options) + " round " + std::to_string(Round));
    }
  }
  EXPECT_GT(Decoded, 100u) << "enough mutations decode to compare pixels";
}

// Coefficients whose products would leave 32 bits: the block takes the
// 64-bit transform, exactly as the reference.
TEST_F(JpegReferenceMatchTest, ExtremeCoefficientsTakeTheWideTransform) {
  std::mt19937 Random(11);
  for (int Round = 0; Round < 2000; Round++) {
    INT16 Fast[64], Reference[64];
    int Range = Round % 3 == 0 ? 65536 : (Round % 3 == 1 ? 2 * kJpegIdctFastBound + 3 : 20000);
    int Zeros = (int)(Random() % 64);
    for (int Index = 0; Index < 64; Index++) {
      INT32 Value = (INT32)(Random() % (uint32_t)Range) - Range / 2;
      if (Value > 32767) Value = 32767;
      if (Value < -32768) Value = -32768;
      Fast[Index] = Reference[Index] = Index > 0 && (int)(Random() % 64) < Zeros ? 0 : (INT16)Value;
    }
    BOOLEAN Shift = Round % 2 == 0;
    JpegIdctBlock(Fast, Shift);
    for (int Row = 0; Row < 8; Row++) jpeg_reference::Idct8(Reference + 8 * Row, 1);
    for (int Column = 0; Column < 8; Column++) jpeg_reference::Idct8(Reference + Column, 8);
    if (Shift) {
      for (INT16& V : Reference) V = jpeg_reference::Saturate16((INT64)V + 128);
    }
    for (int Index = 0; Index < 64; Index++) {
      ASSERT_EQ(Fast[Index], Reference[Index]) << "round " << Round << " index " << Index;
    }
  }
}

}  // namespace
