// Tests of the JPEG decoder's arithmetic: the zigzag order, the fixed-point
// inverse DCT against the exact transform, and the colour conversion with
// its factors and clamping.
#include "engine/post/jpeg_idct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

std::vector<double> ExactIdct(const INT16* Values) {
  std::vector<double> Out(8);
  for (int N = 0; N < 8; N++) {
    double Sum = 0;
    for (int K = 0; K < 8; K++) {
      double Scale = K == 0 ? std::sqrt(0.5) : 1.0;
      Sum += Scale / 2 * Values[K] * std::cos((2 * N + 1) * K * M_PI / 16);
    }
    Out[N] = Sum;
  }
  return Out;
}

TEST(JpegIdctTest, ZigzagVisitsEveryPositionAlongTheDiagonals) {
  bool Seen[64] = {};
  for (int Index = 0; Index < 64; Index++) {
    ASSERT_LT(kJpegZigzag[Index], 64);
    EXPECT_FALSE(Seen[kJpegZigzag[Index]]);
    Seen[kJpegZigzag[Index]] = true;
    if (Index > 0) {
      int Row = kJpegZigzag[Index] / 8, Column = kJpegZigzag[Index] % 8;
      int PrevRow = kJpegZigzag[Index - 1] / 8, PrevColumn = kJpegZigzag[Index - 1] % 8;
      EXPECT_LE(std::abs(Row - PrevRow), 1) << Index;
      EXPECT_LE(std::abs(Column - PrevColumn), 1) << Index;
      EXPECT_GE(Row + Column, PrevRow + PrevColumn) << Index;
    }
  }
  EXPECT_EQ(kJpegZigzag[2], 8);
  EXPECT_EQ(kJpegZigzag[63], 63);
}

TEST(JpegIdctTest, EachBasisFunctionComesOutWithinTruncationOfTheExactTransform) {
  for (int K = 0; K < 8; K++) {
    INT16 Values[8] = {};
    Values[K] = 1000;
    std::vector<double> Exact = ExactIdct(Values);
    JpegIdct8(Values, 1);
    for (int N = 0; N < 8; N++) {
      EXPECT_NEAR(Values[N], Exact[N], 2.0) << K << "," << N;
    }
  }
}

TEST(JpegIdctTest, RandomVectorsStayWithinThreeOfTheExactTransform) {
  std::mt19937 Random(7);
  std::uniform_int_distribution<int> Coefficient(-1000, 1000);
  for (int Round = 0; Round < 2000; Round++) {
    INT16 Values[8];
    for (INT16& V : Values) {
      V = (INT16)Coefficient(Random);
    }
    std::vector<double> Exact = ExactIdct(Values);
    JpegIdct8(Values, 1);
    for (int N = 0; N < 8; N++) {
      ASSERT_NEAR(Values[N], Exact[N], 3.5) << Round << "," << N;
    }
  }
}

TEST(JpegIdctTest, StrideSelectsAColumnAndLeavesTheRest) {
  INT16 Block[64];
  for (int Index = 0; Index < 64; Index++) {
    Block[Index] = (INT16)(Index * 7 - 200);
  }
  INT16 Column[8];
  for (int Row = 0; Row < 8; Row++) {
    Column[Row] = Block[Row * 8 + 3];
  }
  INT16 Before[64];
  std::copy(Block, Block + 64, Before);
  JpegIdct8(Block + 3, 8);
  JpegIdct8(Column, 1);
  for (int Index = 0; Index < 64; Index++) {
    if (Index % 8 == 3) {
      EXPECT_EQ(Block[Index], Column[Index / 8]);
    } else {
      EXPECT_EQ(Block[Index], Before[Index]);
    }
  }
}

TEST(JpegIdctTest, ExtremeInputsSaturateInsteadOfOverflowing) {
  // 32-bit products would overflow here; UBSan watches the arithmetic.
  INT16 Values[8] = {32767, 32767, -32768, 32767, -32768, 32767, -32768, 32767};
  JpegIdct8(Values, 1);
  INT16 Same[8] = {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767};
  JpegIdct8(Same, 1);
  EXPECT_EQ(Same[0], 32767);  // y0 sums every positive weight: saturated
}

// JpegIdctBlock by its definition: JpegIdct8 on the rows, then on the
// columns, then plus 128 saturated.
void BlockByDefinition(INT16* Block, bool LevelShift) {
  for (int Row = 0; Row < 8; Row++) JpegIdct8(Block + 8 * Row, 1);
  for (int Column = 0; Column < 8; Column++) JpegIdct8(Block + Column, 8);
  if (LevelShift) {
    for (int Index = 0; Index < 64; Index++) Block[Index] = (INT16)std::min(32767, Block[Index] + 128);
  }
}

TEST(JpegIdctTest, BlocksEqualTheTransformByDefinitionOnEveryPath) {
  // Magnitudes on both sides of the bounds of the narrow paths (16-bit
  // lanes up to 2099, 32-bit ones up to 8191), sparse blocks, lone DC
  // values and sign patterns that drive the row results past the bounds.
  std::mt19937 Random(11);
  struct Shape {
    int Limit;
    int Density;  // of 8: how many coefficients are non-zero
  } Shapes[] = {{300, 8}, {2099, 8}, {2099, 2}, {2100, 8}, {4000, 8}, {8191, 8}, {8192, 3}, {32767, 8}, {32767, 1}};
  for (const Shape& S : Shapes) {
    std::uniform_int_distribution<int> Value(-S.Limit, S.Limit);
    for (int Round = 0; Round < 600; Round++) {
      INT16 Block[64];
      for (INT16& V : Block) V = (INT16)((int)(Random() % 8) < S.Density ? Value(Random) : 0);
      if (Round % 50 == 0) {
        for (int Index = 1; Index < 64; Index++) Block[Index] = 0;
      }
      if (Round % 50 == 1) {
        for (int Index = 0; Index < 64; Index++) Block[Index] = (INT16)((Index * 37 % 3 == 0) ? -S.Limit : S.Limit);
      }
      for (bool LevelShift : {false, true}) {
        INT16 Got[64], Want[64];
        std::copy(Block, Block + 64, Got);
        std::copy(Block, Block + 64, Want);
        JpegIdctBlock(Got, LevelShift);
        BlockByDefinition(Want, LevelShift);
        for (int Index = 0; Index < 64; Index++) {
          ASSERT_EQ(Got[Index], Want[Index]) << "limit " << S.Limit << " round " << Round << " at " << Index;
        }
      }
    }
  }
}

TEST(JpegIdctTest, ColourConversionUsesItsFactorsAndClamps) {
  struct Case {
    INT32 Y, Cb, Cr;
    UINT32 Rgb;
  } Cases[] = {
      {128, 0, 0, 0x808080},  {0, 0, 100, 0x8E0000},   // red factor 23400/16384
      {100, 50, 0, 0x6452BC}, {100, -50, -20, 0x47830B},
      {300, 0, 0, 0xFFFFFF},  {-5, 0, 0, 0x000000},    {255, 0, 0, 0xFFFFFF},
      {30000, 30000, 30000, 0xFF00FF},  // far out of range: each channel clamped
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(JpegYCbCrToRgb(C.Y, C.Cb, C.Cr), C.Rgb) << C.Y << "," << C.Cb << "," << C.Cr;
  }
}

}  // namespace
