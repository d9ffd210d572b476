// Tests of the JPEG converter on files written by cjpeg, compared with
// djpeg's decode; refusal of progressive, arithmetic-coded and 12-bit files;
// the buffer contract with its padded and compacted buffers; and truncated
// or corrupted real files.
#include "engine/post/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "engine/post/testing/image_tools.h"
#include "engine/post/testing/jpeg_builder.h"

namespace {

using decoder_testdata::Bytes;
using decoder_testdata::JpegPart;
using decoder_testdata::RgbImage;

// The tolerance against djpeg -nosmooth -dct int (which replicates chroma
// as this decoder does). This decoder's inverse DCT truncates every 14-bit
// product and every halving, which biases its output by about -1 per pass
// and most at the first pixel of a block, where both passes add only
// positive weights; the red and blue factors (1.428 and 1.764) carry the
// chroma part of that bias further, and the colour conversion truncates
// too. Grey images see the IDCT part only.
struct Tolerance {
  int Max;             // largest difference of one channel value
  double Mean;         // mean difference over all channel values
  double OverFraction; // share of channel values more than 6 apart
};
// The colour limits are wide in Max but narrow in share: at most 6 in 100 channel values may be
// more than 6 apart.
constexpr Tolerance kColourTolerance = {20, 2.5, 0.06};
// A Max of 6 already rules out values more than 6 apart, so the share of 0 follows from it.
constexpr Tolerance kGreyTolerance = {6, 1.0, 0.0};

// The result of one conversion. EFI_NOT_READY is a status the converter does not return itself, so
// it marks a call that never ran. After a failure Pixels stays empty, which matters to tests that
// compare two Pixels.
struct Decoded {
  EFI_STATUS Status = EFI_NOT_READY;
  Bytes Pixels;  // BGRx, BufferWidth pixels a row
  UINTN Size = 0;
  UINTN Height = 0;
  UINTN Width = 0;
  UINTN BufferWidth = 0;
};

// Converts File through the allocating path: Blt goes in as null, the pool buffer is copied to
// Pixels, and the buffer is freed here, so callers own nothing. Every test that does not check a
// given buffer or null arguments goes through this.
Decoded Decode(const Bytes& File) {
  Decoded Out;
  VOID* Blt = nullptr;
  // A tight copy, so that a read past the end is caught.
  Bytes Tight(File);
  Tight.shrink_to_fit();
  // An empty file goes in as null and gives EFI_INVALID_PARAMETER, so a test that expects
  // EFI_UNSUPPORTED cannot pass on a file that was never written.
  Out.Status = ConvertJpegToBlt(Tight.empty() ? nullptr : Tight.data(), Tight.size(), &Blt, &Out.Size,
                                &Out.Height, &Out.Width, &Out.BufferWidth);
  if (!EFI_ERROR(Out.Status)) {
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so need a void
    // function.
    EXPECT_NE(Blt, nullptr);
    const uint8_t* Data = static_cast<const uint8_t*>(Blt);
    // Size is the whole allocation, including padded rows below the image when the width is a
    // multiple of 16.
    Out.Pixels.assign(Data, Data + Out.Size);
    FreePoolAndClear(&Blt);
  } else {
    // The converter stores *GopBlt only on success, so after an error there is nothing to free.
    EXPECT_EQ(Blt, nullptr);
  }
  return Out;
}

class JpegDecoderTest : public ::testing::Test {
 protected:
  // A tool that is not found leaves its path empty and is no failure here; the tests that need it
  // skip themselves. A missing temporary directory is fatal and keeps the test body from running.
  void SetUp() override {
    Cjpeg = decoder_testdata::FindJpegTool("cjpeg");
    Djpeg = decoder_testdata::FindJpegTool("djpeg");
    ASSERT_TRUE(Dir.Ok());
  }

  bool HaveTools() const { return !Cjpeg.empty() && !Djpeg.empty(); }

  // A file cjpeg writes from a Width x Height picture with Options.
  Bytes Encode(int Width, int Height, const std::string& Options, uint32_t Seed = 1) {
    return EncodeImage(decoder_testdata::MakePicture(Width, Height, Seed), Options);
  }

  // The two file names are used again by each call, so an encoded picture lasts only as the
  // returned bytes. Options is pasted into the command line as it is.
  Bytes EncodeImage(const RgbImage& Source, const std::string& Options) {
    std::string Ppm = Dir.File("source.ppm");
    std::string Jpeg = Dir.File("image.jpg");
    EXPECT_TRUE(decoder_testdata::WritePpm(Ppm, Source));
    EXPECT_TRUE(decoder_testdata::Run(Cjpeg + " " + Options + " -outfile " + Jpeg + " " + Ppm));
    return decoder_testdata::ReadFile(Jpeg);
  }

  // Decodes File with djpeg under names other than those of EncodeImage. djpeg writes PGM for a
  // grey file and PPM for a colour one, so the reader has to take both.
  RgbImage Reference(const Bytes& File) {
    std::string Jpeg = Dir.File("reference.jpg");
    std::string Pnm = Dir.File("reference.pnm");
    RgbImage Image;
    EXPECT_TRUE(decoder_testdata::WriteFile(Jpeg, File));
    EXPECT_TRUE(decoder_testdata::Run(Djpeg + " -nosmooth -dct int -outfile " + Pnm + " " + Jpeg));
    EXPECT_TRUE(decoder_testdata::ReadPnm(Pnm, &Image));
    return Image;
  }

  emu::DriverTestPlatform Platform;
  decoder_testdata::TempDir Dir;
  std::string Cjpeg;
  std::string Djpeg;
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper and the test would go on.
#define REQUIRE_TOOLS()                                                          \
  if (!HaveTools()) {                                                            \
    GTEST_SKIP() << "cjpeg/djpeg (libjpeg-turbo-progs) are not installed";       \
  }

// ---- Files written by cjpeg ----

struct EncodeCase {
  // Becomes the suffix of the test name, so it must be unique in the suite and hold only letters
  // and digits (or underscores).
  const char* Name;
  int Width;
  int Height;
  // cjpeg switches; the test also searches them for -grayscale to choose the tolerance.
  const char* Options;
};

// GoogleTest finds this by argument-dependent lookup and prints the case with it, instead of the
// raw bytes of the struct.
void PrintTo(const EncodeCase& Case, std::ostream* Out) { *Out << Case.Name << " (" << Case.Options << ")"; }

class JpegCjpegTest : public JpegDecoderTest, public ::testing::WithParamInterface<EncodeCase> {};

// Encodes one case, decodes it with both decoders, then checks the reported sizes exactly and the
// pixels within the tolerance.
TEST_P(JpegCjpegTest, MatchesDjpegWithinTolerance) {
  REQUIRE_TOOLS();
  const EncodeCase& Case = GetParam();
  Bytes File = Encode(Case.Width, Case.Height, Case.Options);
  ASSERT_FALSE(File.empty());
  RgbImage Ref = Reference(File);
  // The comparison below walks both pictures together, so a reference of another width ends the
  // test here.
  ASSERT_EQ(Ref.Width, Case.Width);

  Decoded Image = Decode(File);
  ASSERT_EQ(Image.Status, EFI_SUCCESS);
  EXPECT_EQ(Image.Width, (UINTN)Case.Width);
  EXPECT_EQ(Image.Height, (UINTN)Case.Height);
  EXPECT_EQ(Image.BufferWidth, (UINTN)Case.Width);
  // Only a width that is a multiple of 16 keeps the padded rows. 64x50 gives (50 + 15) / 16 * 16 =
  // 64 rows and 16384 bytes; 100x50 is compacted and gives 50 rows and 20000 bytes.
  UINTN Rows = Case.Width % 16 == 0 ? (Case.Height + 15) / 16 * 16 : Case.Height;
  EXPECT_EQ(Image.Size, (UINTN)Case.Width * Rows * 4);
  // BufferWidth is the row stride of the decoded picture. The 6 is the difference past which a
  // value counts in Over, and must stay the same as the one OverFraction is defined by.
  decoder_testdata::PixelDifference Diff = decoder_testdata::CompareBgrx(Image.Pixels.data(), Image.BufferWidth, Ref, 6);
  const Tolerance& Limit =
      std::string(Case.Options).find("-grayscale") != std::string::npos ? kGreyTolerance : kColourTolerance;
  EXPECT_LE(Diff.Max, Limit.Max);
  EXPECT_LE(Diff.Mean, Limit.Mean);
  // The casts keep the division from truncating to 0. For 64x48 in colour there are 9216 channel
  // values, so 552 of them may be over the limit.
  EXPECT_LE((double)Diff.Over / (double)Diff.Count, Limit.OverFraction);
  // Properties are written to the test report whether or not the checks pass. The mean is stored
  // in thousandths to keep its fraction in an integer: 1.234 becomes 1234.
  RecordProperty("MaxDifference", Diff.Max);
  RecordProperty("MeanDifferenceMilli", (int)(Diff.Mean * 1000));
}

// The sizes reach different paths. 64x48 needs neither padding nor compaction; 64x50 pads the
// height only; 37x23 at 4:4:4 has MCUs covering 40x24 of a 48x32 buffer, so the rest must be
// zeroed. A restart of 1 means one MCU row, and the B suffix counts MCUs: 90x70 at 4:2:0 is 6 MCUs
// wide, so an interval of 5 ends in the middle of rows.
INSTANTIATE_TEST_SUITE_P(
    Baseline, JpegCjpegTest,
    ::testing::Values(EncodeCase{"Yuv444", 64, 48, "-sample 1x1"},
                      EncodeCase{"Yuv420", 64, 48, "-sample 2x2"},
                      EncodeCase{"Yuv444OddSize", 37, 23, "-sample 1x1"},
                      EncodeCase{"Yuv420OddSize", 100, 50, "-sample 2x2"},
                      EncodeCase{"Yuv420HeightPadded", 64, 50, "-sample 2x2"},
                      EncodeCase{"Yuv420RestartRows", 80, 64, "-sample 2x2 -restart 1"},
                      EncodeCase{"Yuv420RestartBlocks", 90, 70, "-sample 2x2 -restart 5B"},
                      EncodeCase{"Yuv444RestartBlocks", 50, 30, "-sample 1x1 -restart 3B"},
                      EncodeCase{"Gray", 45, 33, "-grayscale"},
                      EncodeCase{"GrayRestart", 45, 33, "-grayscale -restart 2B"},
                      EncodeCase{"GraySampled2x2", 45, 33, "-grayscale -sample 2x2"},
                      EncodeCase{"OptimizedTables", 64, 48, "-sample 2x2 -optimize"},
                      EncodeCase{"Quality95", 48, 40, "-sample 1x1 -quality 95"},
                      EncodeCase{"Quality20", 48, 40, "-sample 2x2 -quality 20 -baseline"}),
    [](const ::testing::TestParamInfo<EncodeCase>& Info) { return std::string(Info.param.Name); });

TEST_F(JpegDecoderTest, FlatImagesWithOneBitCodesPassTheLengthCheck) {
  // With optimized tables a flat image takes one bit for its DC code and one
  // for its end of block: the least data a block can have.
  REQUIRE_TOOLS();
  // Samples of 128 become 0 after the level shift, so every coefficient is 0. In grey, 256x128 is
  // 512 blocks of 2 bits, only 128 bytes of scan data, which JpegScanCanHoldBlocks must still
  // accept.
  RgbImage Flat{256, 128, Bytes((size_t)256 * 128 * 3, 128)};
  for (const char* Options : {"-grayscale -optimize", "-sample 1x1 -optimize", "-sample 2x2 -optimize"}) {
    Bytes File = EncodeImage(Flat, Options);
    Decoded Image = Decode(File);
    ASSERT_EQ(Image.Status, EFI_SUCCESS) << Options;
    decoder_testdata::PixelDifference Diff = decoder_testdata::CompareBgrx(Image.Pixels.data(), Image.BufferWidth, Reference(File));
    EXPECT_LE(Diff.Max, 2) << Options;
  }
}

TEST_F(JpegDecoderTest, RefusesProgressiveArithmeticAndTwelveBitFiles) {
  REQUIRE_TOOLS();
  EXPECT_EQ(Decode(Encode(32, 32, "-progressive")).Status, EFI_UNSUPPORTED);
  Bytes Arithmetic = Encode(32, 32, "-arithmetic");
  if (!Arithmetic.empty()) {
    EXPECT_EQ(Decode(Arithmetic).Status, EFI_UNSUPPORTED);
  }
  // cjpeg writes 8-bit samples only: a 12-bit frame is made from one by
  // setting the precision (as SOF0 and as the extended SOF1).
  std::vector<JpegPart> Parts = decoder_testdata::SplitJpeg(Encode(32, 32, "-sample 1x1"));
  ASSERT_FALSE(Parts.empty());
  for (JpegPart& Part : Parts) {
    if (Part.Marker == 0xC0) {
      // Byte 0 of the frame header is the sample precision. The scan data stays valid 8-bit data,
      // so only the header can cause the refusal.
      Part.Payload[0] = 12;
    }
  }
  EXPECT_EQ(Decode(decoder_testdata::JoinJpeg(Parts)).Status, EFI_UNSUPPORTED);
  // The precision is still 12 from the loop above; only the marker changes now. SOF1 permits
  // 12-bit samples where SOF0 does not, so this file is well formed and must be refused all the
  // same.
  for (JpegPart& Part : Parts) {
    if (Part.Marker == 0xC0) {
      Part.Marker = 0xC1;
    }
  }
  EXPECT_EQ(Decode(decoder_testdata::JoinJpeg(Parts)).Status, EFI_UNSUPPORTED);
}

TEST_F(JpegDecoderTest, OtherChromaLayoutsGiveABlackImageOfTheRightSize) {
  REQUIRE_TOOLS();
  // The last layout has the luma factors of 4:2:0 but chroma components that differ from each
  // other, so looking at the first component alone would not tell it apart.
  for (const char* Sampling : {"-sample 2x1", "-sample 1x2", "-sample 2x2,2x1,1x1"}) {
    Decoded Image = Decode(Encode(40, 24, Sampling));
    ASSERT_EQ(Image.Status, EFI_SUCCESS) << Sampling;
    EXPECT_EQ(Image.Width, 40u);
    EXPECT_EQ(Image.Height, 24u);
    ASSERT_EQ(Image.Size, 40u * 24u * 4u);
    // Checks the reserved bytes as well. For these layouts ZeroUncovered clears the whole padded
    // buffer, 48x32 here, before it is compacted to 40x24.
    for (uint8_t Byte : Image.Pixels) {
      ASSERT_EQ(Byte, 0) << Sampling;
    }
  }
}

// A DHT segment may hold several tables one after another. Each payload is a complete table, so
// joining the payloads gives a valid single segment.
TEST_F(JpegDecoderTest, OneHuffmanSegmentWithFourTablesDecodesLikeFourSegments) {
  REQUIRE_TOOLS();
  Bytes File = Encode(48, 32, "-sample 2x2");
  std::vector<JpegPart> Parts = decoder_testdata::SplitJpeg(File);
  ASSERT_FALSE(Parts.empty());
  std::vector<JpegPart> Merged;
  JpegPart AllTables;
  AllTables.Marker = 0xC4;
  size_t Tables = 0;
  for (const JpegPart& Part : Parts) {
    if (Part.Marker == 0xC4) {
      AllTables.Payload.insert(AllTables.Payload.end(), Part.Payload.begin(), Part.Payload.end());
      Tables++;
      continue;
    }
    if (Part.Marker == 0xDA) {
      // The joined tables go in just before the scan, since they must be defined by the time it
      // selects them.
      Merged.push_back(AllTables);
    }
    Merged.push_back(Part);
  }
  // With another number of segments the file would not compare four against one, so the test stops
  // instead of passing for the wrong reason.
  ASSERT_EQ(Tables, 4u) << "cjpeg wrote its tables otherwise";
  Decoded Separate = Decode(File);
  Decoded Together = Decode(decoder_testdata::JoinJpeg(Merged));
  ASSERT_EQ(Separate.Status, EFI_SUCCESS);
  ASSERT_EQ(Together.Status, EFI_SUCCESS);
  // Exact equality, with no tolerance: the same decoder works on the same coefficients both times.
  EXPECT_EQ(Separate.Pixels, Together.Pixels);
}

// ---- The buffer contract ----

TEST_F(JpegDecoderTest, AWidthOfSixteenMultipleKeepsThePaddedBuffer) {
  REQUIRE_TOOLS();
  Decoded Image = Decode(Encode(64, 50, "-sample 2x2"));
  ASSERT_EQ(Image.Status, EFI_SUCCESS);
  EXPECT_EQ(Image.Height, 50u);
  EXPECT_EQ(Image.Width, 64u);
  EXPECT_EQ(Image.BufferWidth, 64u);
  // 50 rows round up to 64, so the buffer holds 14 rows more than the reported height. A caller
  // must take the rows from Height, not from the size.
  EXPECT_EQ(Image.Size, 64u * 64u * 4u);
}

TEST_F(JpegDecoderTest, OtherWidthsAreCompactedAndGivenBuffersFilledInPlace) {
  REQUIRE_TOOLS();
  Bytes File = Encode(100, 50, "-sample 2x2");
  Decoded Allocated = Decode(File);
  ASSERT_EQ(Allocated.Status, EFI_SUCCESS);
  EXPECT_EQ(Allocated.Size, 100u * 50u * 4u);
  EXPECT_EQ(Allocated.BufferWidth, 100u);

  // 100 rounds up to 112 and 50 to 64, giving 28672 bytes. A given buffer must hold this much
  // although the final image takes only 20000, because the decode runs in it before the rows are
  // compacted.
  const UINTN Needed = 112 * 64 * 4;  // the padded image
  std::vector<uint8_t> Buffer(Needed, 0xAA);
  VOID* Blt = Buffer.data();
  // One pixel short, the nearest miss.
  UINTN Size = Needed - 4;
  UINTN Height = 0;
  UINTN Width = 0;
  UINTN BufferWidth = 0;
  EXPECT_EQ(ConvertJpegToBlt(File.data(), File.size(), &Blt, &Size, &Height, &Width, &BufferWidth),
            EFI_BUFFER_TOO_SMALL);
  // The refused call stores the needed size in Size, and the second call below relies on that to
  // succeed with the same variables.
  EXPECT_EQ(Size, Needed);
  EXPECT_EQ(Height, 0u);
  // The size is checked before anything is zeroed or decoded, so the fill byte survives.
  EXPECT_EQ(Buffer[0], 0xAA);

  ASSERT_EQ(ConvertJpegToBlt(File.data(), File.size(), &Blt, &Size, &Height, &Width, &BufferWidth),
            EFI_SUCCESS);
  EXPECT_EQ(Blt, Buffer.data());
  // For a given buffer a success leaves Size alone: it stays the padded 28672, not the 20000 bytes
  // of the image.
  EXPECT_EQ(Size, Needed);
  EXPECT_EQ(Height, 50u);
  EXPECT_EQ(Width, 100u);
  EXPECT_EQ(BufferWidth, 100u);
  // Only the image itself is compared. Compaction in place does not clear what lies behind the
  // moved rows, so the bytes after the first 20000 are not specified here.
  EXPECT_EQ(Bytes(Buffer.begin(), Buffer.begin() + 100 * 50 * 4), Allocated.Pixels);
}

TEST_F(JpegDecoderTest, NullArgumentsAreRefused) {
  // A start and an end marker with no frame between them. It needs no cjpeg, so this test runs
  // without the tools.
  Bytes File = {0xFF, 0xD8, 0xFF, 0xD9};
  VOID* Blt = nullptr;
  UINTN Size = 0, Height = 0, Width = 0, BufferWidth = 0;
  EXPECT_EQ(ConvertJpegToBlt(nullptr, 4, &Blt, &Size, &Height, &Width, &BufferWidth), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConvertJpegToBlt(File.data(), 4, nullptr, &Size, &Height, &Width, &BufferWidth),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConvertJpegToBlt(File.data(), 4, &Blt, nullptr, &Height, &Width, &BufferWidth),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(ConvertJpegToBlt(File.data(), 4, &Blt, &Size, &Height, &Width, nullptr), EFI_INVALID_PARAMETER);
  // The same bytes with every pointer valid get as far as the marker walk, which shows that the
  // refusals above came from the null arguments.
  EXPECT_EQ(ConvertJpegToBlt(File.data(), 4, &Blt, &Size, &Height, &Width, &BufferWidth), EFI_UNSUPPORTED);
}

// ---- Malformed real files ----

class JpegMalformedTest : public JpegDecoderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(JpegMalformedTest, EveryTruncationIsRefused) {
  REQUIRE_TOOLS();
  Bytes File = Encode(40, 40, GetParam());
  // The whole file must decode first, or the refusals below would prove nothing about the cuts.
  ASSERT_EQ(Decode(File).Status, EFI_SUCCESS);
  // Up to the last data byte every cut is refused; a cut of the final EOI
  // marker leaves the data whole.
  for (size_t Cut = 1; Cut + 2 < File.size(); Cut += (Cut < 700 ? 1 : 3)) {
    // The loop bound leaves out the cut that drops just the two EOI bytes: in a file of 1000
    // bytes, 997 is the largest Cut possible and 998 is not tried.
    EXPECT_EQ(Decode(Bytes(File.begin(), File.begin() + (long)Cut)).Status, EFI_UNSUPPORTED) << Cut;
  }
}

TEST_P(JpegMalformedTest, CorruptedBytesNeverReadOutsideTheFile) {
  REQUIRE_TOOLS();
  Bytes File = Encode(40, 40, GetParam());
  // Starts at 2 to keep the SOI marker, without which the rest of the file would hardly be
  // reached. Each of the first 700 offsets is tried, where the headers are, then every fifth.
  for (size_t Offset = 2; Offset < File.size(); Offset += (Offset < 700 ? 1 : 5)) {
    for (uint8_t Value : {0x00, 0x01, 0x7F, 0xFF}) {
      Bytes Bad = File;
      // A byte that already has the value is inverted instead, so each round changes the file:
      // 0xFF meeting 0xFF becomes 0x00.
      Bad[Offset] = Bad[Offset] == Value ? (uint8_t)~Value : Value;
      Decoded Image = Decode(Bad);
      // A damaged file may still decode, so success is allowed. The buffer must then hold the
      // reported image; it may be larger, since a corrupted width can be a multiple of 16 and keep
      // its padded rows.
      if (!EFI_ERROR(Image.Status)) {
        EXPECT_GE(Image.Size, Image.Width * Image.Height * 4);
      }
    }
  }
}

TEST_P(JpegMalformedTest, RandomMutationsNeverReadOutsideTheFile) {
  REQUIRE_TOOLS();
  Bytes File = Encode(40, 40, GetParam());
  // The fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
  std::mt19937 Random(2024);
  for (int Round = 0; Round < 1500; Round++) {
    Bytes Bad = File;
    int Changes = 1 + (int)(Random() % 4);
    for (int Change = 0; Change < Changes; Change++) {
      // Gives 2 to size - 1, again sparing the SOI marker. Two changes may hit the same offset.
      size_t Offset = 2 + Random() % (Bad.size() - 2);
      Bad[Offset] = (uint8_t)Random();
    }
    if (Random() % 4 == 0) {
      // About one round in four is also cut short. The new size is 2 to size - 1, so the file
      // always shrinks and keeps its SOI marker.
      Bad.resize(2 + Random() % (Bad.size() - 2));
    }
    Decoded Image = Decode(Bad);
    if (!EFI_ERROR(Image.Status)) {
      EXPECT_GE(Image.Size, Image.Width * Image.Height * 4);
    }
  }
}

// One layout each for 4:2:0, 4:4:4 with restart markers, and a single component, so the damage
// also falls on the restart handling.
INSTANTIATE_TEST_SUITE_P(Layouts, JpegMalformedTest,
                         ::testing::Values("-sample 2x2", "-sample 1x1 -restart 2B", "-grayscale"));

// Rewrites the parts of a cjpeg file and decodes the result.
class JpegRewriteTest : public JpegDecoderTest {
 protected:
  std::vector<JpegPart> Parts(const std::string& Options) {
    std::vector<JpegPart> P = decoder_testdata::SplitJpeg(Encode(48, 32, Options));
    EXPECT_FALSE(P.empty());
    return P;
  }
  // Returns the part with this marker that has Nth such parts before it, or null. The && lowers
  // Nth only on a match: with Nth 1 the first match makes it 0 and the second is returned. The
  // pointer is into the vector, so an insert or erase invalidates it. Being static, it can be
  // called from the captureless lambdas below.
  static JpegPart* Find(std::vector<JpegPart>* P, uint8_t Marker, size_t Nth = 0) {
    for (JpegPart& Part : *P) {
      if (Part.Marker == Marker && Nth-- == 0) {
        return &Part;
      }
    }
    return nullptr;
  }
  static EFI_STATUS Status(const std::vector<JpegPart>& P) { return Decode(decoder_testdata::JoinJpeg(P)).Status; }
};

TEST_F(JpegRewriteTest, RefusesHugeAndEmptyDimensions) {
  REQUIRE_TOOLS();
  // 65535x65535 rounds up to 65536x65536, which is 2^32 pixels and would be 0 in 32 bits;
  // DecodePadded forms that product as UINT64. 32768x32768 is 2^30 pixels, whose size in bytes is
  // 2^32. The two cases with a 0 are empty images.
  struct Case {
    uint16_t Width;
    uint16_t Height;
  } Cases[] = {{65535, 65535}, {32768, 32768}, {65535, 16385}, {0, 32}, {48, 0}, {16384, 16384}};
  for (const Case& C : Cases) {
    std::vector<JpegPart> P = Parts("-sample 2x2");
    JpegPart* Frame = Find(&P, 0xC0);
    ASSERT_NE(Frame, nullptr);
    // After the precision byte the frame header holds the height and then the width, high byte
    // first: a height of 16385 is stored as 0x40, 0x01.
    Frame->Payload[1] = (uint8_t)(C.Height >> 8);
    Frame->Payload[2] = (uint8_t)C.Height;
    Frame->Payload[3] = (uint8_t)(C.Width >> 8);
    Frame->Payload[4] = (uint8_t)C.Width;
    EXPECT_EQ(Status(P), EFI_UNSUPPORTED) << C.Width << "x" << C.Height;
  }
}

TEST_F(JpegRewriteTest, RefusesMissingOrBadSegments) {
  REQUIRE_TOOLS();
  // Shows that splitting and joining alone keeps the file decodable, so each refusal below is due
  // to its change.
  ASSERT_EQ(Status(Parts("-sample 2x2")), EFI_SUCCESS);
  struct Case {
    const char* Name;
    // Makes one change to a fresh set of parts. In the frame payload, byte 5 is the component
    // count and 3 bytes per component follow: id, sampling factors, quantization table. Bytes 7
    // and 8 are thus the factors and table of the first component. The case without a scan relies
    // on the scan being the last part.
    void (*Change)(std::vector<JpegPart>*);
  } Cases[] = {
      {"no scan", [](std::vector<JpegPart>* P) { P->pop_back(); }},
      {"no frame", [](std::vector<JpegPart>* P) { P->erase(P->begin() + (long)(Find(P, 0xC0) - P->data())); }},
      {"no quantization tables",
       [](std::vector<JpegPart>* P) {
         // Searches again after each erase, because the erase moves the later parts and
         // invalidates the pointer; ends when Find gives null.
         while (JpegPart* Q = Find(P, 0xDB)) {
           P->erase(P->begin() + (long)(Q - P->data()));
         }
       }},
      {"AC chroma table missing",
       [](std::vector<JpegPart>* P) { P->erase(P->begin() + (long)(Find(P, 0xC4, 3) - P->data())); }},
      {"scan selects an undefined table", [](std::vector<JpegPart>* P) { Find(P, 0xDA)->Payload[4] = 0x23; }},
      {"frame selects an undefined quantization table",
       [](std::vector<JpegPart>* P) { Find(P, 0xC0)->Payload[8] = 3; }},
      {"table id past 3", [](std::vector<JpegPart>* P) { Find(P, 0xC4)->Payload[0] = 0x04; }},
      {"table class past 1", [](std::vector<JpegPart>* P) { Find(P, 0xC4)->Payload[0] = 0x20; }},
      {"DHT with 300 symbols",
       [](std::vector<JpegPart>* P) {
         JpegPart* Dht = Find(P, 0xC4, 1);  // the AC luminance table
         std::vector<uint8_t> Counts(16, 0);
         // 255 codes of length 9 and 45 of length 16. The lengths have room for them: the 257 free
         // 9-bit prefixes leave 32896 codes of 16 bits. Only the total of 300, past the 256
         // symbols a table can hold, is wrong.
         Counts[8] = 255;
         Counts[15] = 45;
         Dht->Payload = decoder_testdata::HuffmanTable(Dht->Payload[0], Counts, Bytes(300, 1));
       }},
      {"DHT with more codes than a length has",
       [](std::vector<JpegPart>* P) {
         JpegPart* Dht = Find(P, 0xC4, 0);
         // Three codes of length 1, where one bit can tell only two apart.
         Dht->Payload = decoder_testdata::HuffmanTable(Dht->Payload[0], {3}, {0, 1, 2});
       }},
      {"16-bit quantization table", [](std::vector<JpegPart>* P) { Find(P, 0xDB)->Payload[0] |= 0x10; }},
      {"two components", [](std::vector<JpegPart>* P) { Find(P, 0xC0)->Payload[5] = 2; }},
      {"four components in the scan", [](std::vector<JpegPart>* P) { Find(P, 0xDA)->Payload[0] = 4; }},
      {"scan of two of three components",
       [](std::vector<JpegPart>* P) {
         // A scan payload is the component count, an id and a table byte per component, then the
         // spectral start, the spectral end and the approximation byte. With three components
         // those last ones are bytes 7, 8 and 9, which later cases change.
         Bytes& S = Find(P, 0xDA)->Payload;
         S = {2, S[1], S[2], S[3], S[4], 0, 63, 0};
       }},
      {"scan components out of order", [](std::vector<JpegPart>* P) { std::swap(Find(P, 0xDA)->Payload[1], Find(P, 0xDA)->Payload[3]); }},
      {"spectral selection of a progressive scan", [](std::vector<JpegPart>* P) { Find(P, 0xDA)->Payload[8] = 5; }},
      {"successive approximation", [](std::vector<JpegPart>* P) { Find(P, 0xDA)->Payload[9] = 0x10; }},
      {"second frame", [](std::vector<JpegPart>* P) { P->insert(P->begin(), *Find(P, 0xC0)); }},
      {"zero sampling", [](std::vector<JpegPart>* P) { Find(P, 0xC0)->Payload[7] = 0x02; }},
      {"restart interval of 3 bytes", [](std::vector<JpegPart>* P) { P->insert(P->begin(), JpegPart{0xDD, {0, 1, 0}, {}}); }},
      {"DNL marker", [](std::vector<JpegPart>* P) { P->insert(P->begin(), JpegPart{0xDC, {0, 32}, {}}); }},
      {"frame header cut short", [](std::vector<JpegPart>* P) { Find(P, 0xC0)->Payload.pop_back(); }},
      {"scan header cut short", [](std::vector<JpegPart>* P) { Find(P, 0xDA)->Payload.pop_back(); }},
  };
  for (const Case& C : Cases) {
    std::vector<JpegPart> P = Parts("-sample 2x2");
    C.Change(&P);
    EXPECT_EQ(Status(P), EFI_UNSUPPORTED) << C.Name;
  }
}

TEST_F(JpegRewriteTest, RestartMarkersMustBeWhereTheIntervalSays) {
  REQUIRE_TOOLS();
  // 48x32 at 4:4:4 is 24 MCUs, so an interval of 2 puts 11 restart markers in the data.
  std::vector<JpegPart> P = Parts("-sample 1x1 -restart 2B");
  ASSERT_EQ(Status(P), EFI_SUCCESS);
  Bytes& Data = Find(&P, 0xDA)->Data;
  std::vector<size_t> Markers;
  for (size_t Index = 0; Index + 1 < Data.size(); Index++) {
    // In entropy-coded data a 0xFF data byte is followed by a stuffed 0x00, so this pair can only
    // be a restart marker.
    if (Data[Index] == 0xFF && Data[Index + 1] >= 0xD0 && Data[Index + 1] <= 0xD7) {
      Markers.push_back(Index);
    }
  }
  // The blocks below use the first three offsets. Each works on its own copy of P, so the offsets
  // stay valid for all of them.
  ASSERT_GE(Markers.size(), 3u);
  {
    std::vector<JpegPart> Wrong = P;  // RST1 where RST0 belongs
    Find(&Wrong, 0xDA)->Data[Markers[0] + 1] = 0xD1;
    EXPECT_EQ(Status(Wrong), EFI_UNSUPPORTED);
  }
  {
    std::vector<JpegPart> Missing = P;
    Bytes& D = Find(&Missing, 0xDA)->Data;
    D.erase(D.begin() + (long)Markers[1], D.begin() + (long)Markers[1] + 2);
    EXPECT_EQ(Status(Missing), EFI_UNSUPPORTED);
  }
  {
    std::vector<JpegPart> Filled = P;  // fill bytes before a marker are allowed
    Bytes& D = Find(&Filled, 0xDA)->Data;
    D.insert(D.begin() + (long)Markers[2], {0xFF, 0xFF});
    // P decoded above, so its Pixels are not empty and equality also shows that the filled file
    // was accepted.
    EXPECT_EQ(Decode(decoder_testdata::JoinJpeg(Filled)).Pixels, Decode(decoder_testdata::JoinJpeg(P)).Pixels);
  }
  {
    std::vector<JpegPart> NoInterval = P;  // the markers then stand in the data
    // Without the DRI segment no restart is expected, so the first marker after two MCUs ends the
    // data while 22 MCUs are still to come.
    NoInterval.erase(NoInterval.begin() + (long)(Find(&NoInterval, 0xDD) - NoInterval.data()));
    EXPECT_EQ(Status(NoInterval), EFI_UNSUPPORTED);
  }
}

}  // namespace
