// Tests of the JPEG entropy decoder on hand-made data: the bit reader with
// byte stuffing and markers, symbol values, blocks with runs up to and past
// coefficient 63, and restart markers resetting the DC predictor.
#include "engine/post/jpeg_huffman.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"
#include "engine/post/jpeg_decoder.h"
#include "engine/post/jpeg_markers.h"
#include "engine/post/testing/jpeg_builder.h"

namespace {

using decoder_testdata::Bytes;
using decoder_testdata::HuffmanTable;

// A state reading Data from its start.
std::unique_ptr<JpegDecoderState> ReaderOver(const Bytes& Data) {
  auto State = std::make_unique<JpegDecoderState>();
  State->Image = Data.data();
  State->ImageSize = Data.size();
  State->ScanStart = 0;
  JpegResetBitReader(State.get());
  return State;
}

TEST(JpegHuffmanTest, ReadsBitsMostSignificantFirstAndUnstuffsFF) {
  Bytes Data = {0xA5, 0xFF, 0x00, 0x3C, 0xFF, 0xD9, 0x11};
  auto State = ReaderOver(Data);
  UINT32 Bits = 0;
  for (int Index = 0; Index < 24; Index++) {
    Bits = (Bits << 1) | JpegReadBit(State.get());
  }
  EXPECT_EQ(Bits, 0xA5FF3Cu);
  EXPECT_FALSE(State->Failed);
  EXPECT_EQ(JpegReadBit(State.get()), 0u);  // the EOI marker ends the data
  EXPECT_TRUE(State->Failed);
  EXPECT_EQ(State->Position, 4u);
}

TEST(JpegHuffmanTest, StopsAtTheEndOfTheFileAndAtALoneFF) {
  for (const Bytes& Data : {Bytes{}, Bytes{0xFF}}) {
    auto State = ReaderOver(Data);
    EXPECT_EQ(JpegReadBit(State.get()), 0u);
    EXPECT_TRUE(State->Failed);
  }
}

TEST(JpegHuffmanTest, SymbolsCarryTheirSignedExtraBits) {
  // Codes: 0 -> 0x03 (3 extra bits), 10 -> 0x00, 110 -> 0x21 (run 2, 1 bit).
  Bytes Table = HuffmanTable(0x00, {1, 1, 1}, {0x03, 0x00, 0x21});
  JpegHuffmanList List = {};
  UINTN Consumed = 0;
  ASSERT_TRUE(BuildHuffmanTable(&List, Table.data(), Table.size(), &Consumed));
  // 0 101 | 0 010 | 10 | 110 0 | 110 1 | pad 1 -> +5, -5, 0, -1, +1
  Bytes Data = {0x52, 0xB3, 0x6F};
  auto State = ReaderOver(Data);
  struct {
    INT32 Value;
    UINT8 Symbol;
  } Expected[] = {{5, 0x03}, {-5, 0x03}, {0, 0x00}, {-1, 0x21}, {1, 0x21}};
  for (const auto& E : Expected) {
    INT32 Value = 99;
    UINT8 Symbol = 99;
    ASSERT_TRUE(JpegDecodeSymbol(State.get(), &List, &Value, &Symbol));
    EXPECT_EQ(Value, E.Value);
    EXPECT_EQ(Symbol, E.Symbol);
  }
}

TEST(JpegHuffmanTest, ACodeThatNeverMatchesFailsAfterSixteenBits) {
  Bytes Table = HuffmanTable(0x00, {1}, {0x00});  // only the code 0
  JpegHuffmanList List = {};
  UINTN Consumed = 0;
  ASSERT_TRUE(BuildHuffmanTable(&List, Table.data(), Table.size(), &Consumed));
  Bytes Data = {0xFF, 0x00, 0xFF, 0x00, 0x00};
  auto State = ReaderOver(Data);
  INT32 Value = 0;
  UINT8 Symbol = 0;
  EXPECT_FALSE(JpegDecodeSymbol(State.get(), &List, &Value, &Symbol));
  EXPECT_FALSE(State->Failed);  // 16 bits taken, the last byte is left
  EXPECT_EQ(State->BitsAvailable, 8u);
}

// Decodes a grey file made of the given tables and data; pixels as BGRx.
struct GrayResult {
  EFI_STATUS Status;
  Bytes Pixels;
};

class JpegBlockTest : public ::testing::Test {
 protected:
  GrayResult DecodeGray(uint16_t Width, const Bytes& Dc, const Bytes& Ac, const Bytes& Data, uint8_t Quant,
                        uint16_t Restart = 0) {
    Bytes File = decoder_testdata::GrayJpeg(Width, 8, Dc, Ac, Data, Quant, Restart);
    File.shrink_to_fit();
    VOID* Blt = nullptr;
    UINTN Size = 0, Height = 0, ImageWidth = 0, BufferWidth = 0;
    GrayResult Out;
    Out.Status = ConvertJpegToBlt(File.data(), File.size(), &Blt, &Size, &Height, &ImageWidth, &BufferWidth);
    if (!EFI_ERROR(Out.Status)) {
      Out.Pixels.assign(static_cast<UINT8*>(Blt), static_cast<UINT8*>(Blt) + Size);
      FreePoolAndClear(&Blt);
    }
    return Out;
  }
  emu::DriverTestPlatform Platform;
};

TEST_F(JpegBlockTest, ADcOnlyBlockFollowsTheFixedPointArithmetic) {
  // DC category 7, value 80; quantization 1: coefficient 80. Rows: 80 x
  // 11585 >> 14 = 56, halved 28; columns: 28 x 11585 >> 14 = 19, halved 9;
  // plus 128 = 137 (the exact transform gives 138).
  Bytes Dc = HuffmanTable(0x00, {1}, {0x07});
  Bytes Ac = HuffmanTable(0x10, {1}, {0x00});
  // 0 1010000 | 0 (EOB) | pad 1111111
  GrayResult R = DecodeGray(8, Dc, Ac, {0x50, 0x7F}, 1);
  ASSERT_EQ(R.Status, EFI_SUCCESS);
  ASSERT_EQ(R.Pixels.size(), 8u * 8u * 4u);  // compacted from 16 x 16
  for (size_t Y = 0; Y < 8; Y++) {
    for (size_t X = 0; X < 8; X++) {
      const UINT8* P = &R.Pixels[(Y * 8 + X) * 4];
      ASSERT_EQ(P[0], 137);
      ASSERT_EQ(P[1], 137);
      ASSERT_EQ(P[2], 137);
    }
  }
}

TEST_F(JpegBlockTest, RunsMayEndAtCoefficient63ButNotPassIt) {
  Bytes Dc = HuffmanTable(0x00, {1}, {0x00});
  // DC 0 | ZRL ZRL ZRL (k = 49) | then run 14 size 1 lands on 63; run 15 on 64.
  Bytes Data = {0x0F};  // 0 000 1 1 11
  GrayResult Ends = DecodeGray(8, Dc, HuffmanTable(0x10, {2}, {0xF0, 0xE1}), Data, 16);
  EXPECT_EQ(Ends.Status, EFI_SUCCESS);
  GrayResult Past = DecodeGray(8, Dc, HuffmanTable(0x10, {2}, {0xF0, 0xF1}), Data, 16);
  EXPECT_EQ(Past.Status, EFI_UNSUPPORTED);
  // Four ZRL: 1 + 64 positions.
  GrayResult Zrl = DecodeGray(8, Dc, HuffmanTable(0x10, {1}, {0xF0}), {0x00}, 16);
  EXPECT_EQ(Zrl.Status, EFI_UNSUPPORTED);
}

TEST_F(JpegBlockTest, RestartMarkersResetThePredictor) {
  // Two blocks, each "DC +1, EOB" (0 1 0, padded with ones: 0x5F).
  Bytes Dc = HuffmanTable(0x00, {1}, {0x01});
  Bytes Ac = HuffmanTable(0x10, {1}, {0x00});
  GrayResult WithRestart = DecodeGray(16, Dc, Ac, {0x5F, 0xFF, 0xD0, 0x5F}, 80, 1);
  ASSERT_EQ(WithRestart.Status, EFI_SUCCESS);
  EXPECT_EQ(WithRestart.Pixels[0], WithRestart.Pixels[8 * 4]);  // both blocks DC 80
  // Without restarts the second block's DC adds up (0 1 0 0 1 0 + pad).
  GrayResult Running = DecodeGray(16, Dc, Ac, {0x49, 0xFF}, 80);
  ASSERT_EQ(Running.Status, EFI_SUCCESS);
  EXPECT_EQ(Running.Pixels[0], WithRestart.Pixels[0]);
  EXPECT_GT(Running.Pixels[8 * 4], Running.Pixels[0]);
  // The interval says a marker follows the first block.
  EXPECT_EQ(DecodeGray(16, Dc, Ac, {0x5F, 0x5F}, 80, 1).Status, EFI_UNSUPPORTED);
  EXPECT_EQ(DecodeGray(16, Dc, Ac, {0x5F, 0xFF, 0xD3, 0x5F}, 80, 1).Status, EFI_UNSUPPORTED);
}

TEST_F(JpegBlockTest, DataEndingEarlyIsRefused) {
  Bytes Dc = HuffmanTable(0x00, {1}, {0x01});
  Bytes Ac = HuffmanTable(0x10, {1}, {0x00});
  // Two blocks need six bits over two bytes... with 16 pixels in a row
  // and only one byte, the second block meets the EOI marker.
  EXPECT_EQ(DecodeGray(24, Dc, Ac, {0x49}, 80).Status, EFI_UNSUPPORTED);
}

}  // namespace
