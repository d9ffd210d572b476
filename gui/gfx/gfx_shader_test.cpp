// Shaders drawn through the canvas: gradients at their stops and beyond
// their ends, the sweep around its centre, bitmap tiles, local matrices, and
// the factories' checks.
#include "gui/gfx/gfx_shader.h"

#include <gtest/gtest.h>

#include "gui/gfx/testing/gfx_test_support.h"

namespace {

// Paints shaders onto small surfaces and compares single pixels with colours worked out by hand,
// in premultiplied ARGB. Drawing tests call Make for a surface, draw through mCanvas, mostly by
// Fill, and read the result with Px. Coordinates such as 0.5 and 20.5 put the geometry on pixel
// centres, so a chosen pixel falls exactly on a gradient position. The factory tests at the end
// need no surface; they check which arguments give null and how paints count their references.
constexpr GfxColor kRed = 0xFFFF0000;
constexpr GfxColor kGreen = 0xFF00FF00;
constexpr GfxColor kBlue = 0xFF0000FF;
constexpr GfxColor kWhite = 0xFFFFFFFF;
constexpr GfxColor kBlack = 0xFF000000;

::testing::AssertionResult Near(UINT32 Got, UINT32 Want, INT32 Tolerance) {
  // Each 8-bit channel is compared by itself, so a small difference in one cannot carry into the
  // next: 0xFF7F8100 is near 0xFF808000 with a tolerance of 1.
  for (int Shift = 0; Shift < 32; Shift += 8) {
    // The bytes become signed before the subtraction; unsigned, 0x7F - 0x80 would wrap to a huge
    // value instead of -1.
    INT32 D = static_cast<INT32>((Got >> Shift) & 0xFF) - static_cast<INT32>((Want >> Shift) & 0xFF);
    if (D > Tolerance || -D > Tolerance) {
      return ::testing::AssertionFailure() << GfxHex(Got) << " is not " << GfxHex(Want);
    }
  }
  return ::testing::AssertionSuccess();
}

class GfxShaderTest : public GfxSurfaceFixture {
 protected:
  // Fills the whole bitmap with a paint carrying Shader (adopted).
  void Fill(const GfxShader* Shader, UINT8 Alpha = 255) {
    ASSERT_NE(Shader, nullptr);
    // Hold takes over the creation reference and P adds its own. Both are dropped when Fill
    // returns, so a shader passed in must not be used afterwards unless the caller keeps another
    // reference.
    GfxRef<GfxShader> Hold(Shader);
    GfxPaint P;
    P.SetShader(Shader);
    P.SetAlpha(Alpha);
    ASSERT_EQ(mCanvas->DrawPaint(P), EFI_SUCCESS);
  }
};

TEST_F(GfxShaderTest, LinearGradientHitsItsStopsAndClampsOrRepeats) {
  const GfxColor kColors[] = {kRed, kGreen, kBlue};
  // Pixel centres 0.5, 50.5 and 100.5 fall on positions 0, 0.5 and 1.
  const GfxPoint kEnds[2] = {{0.5f, 0}, {100.5f, 0}};
  Make(130, 1);
  Fill(GfxShader::CreateLinear(kEnds[0], kEnds[1], kColors, nullptr, 3, GfxTileMode::Clamp));
  EXPECT_TRUE(Near(Px(0, 0), kRed, 1));
  EXPECT_TRUE(Near(Px(50, 0), kGreen, 1));
  EXPECT_TRUE(Near(Px(100, 0), kBlue, 1));
  // Pixel 125 is at position (125.5 - 0.5) / 100 = 1.25, past the last stop, so it gets the end
  // colour with no blending and needs no tolerance.
  EXPECT_TRUE(Near(Px(125, 0), kBlue, 0)) << "clamped beyond the end";
  // Halfway between two stops: half of each.
  EXPECT_TRUE(Near(Px(25, 0), 0xFF808000, 2));
  Make(130, 1);
  Fill(GfxShader::CreateLinear(kEnds[0], kEnds[1], kColors, nullptr, 3, GfxTileMode::Repeat));
  // Position 1.25 wraps to 0.25, which is the position of pixel 25.
  EXPECT_TRUE(Near(Px(125, 0), Px(25, 0), 1)) << "repeats from the start";
  Make(130, 1);
  Fill(GfxShader::CreateLinear(kEnds[0], kEnds[1], kColors, nullptr, 3, GfxTileMode::Mirror));
  // Position 1.25 runs back to 2 - 1.25 = 0.75, which is the position of pixel 75.
  EXPECT_TRUE(Near(Px(125, 0), Px(75, 0), 1)) << "mirrored back";
}

TEST_F(GfxShaderTest, StopPositionsAndPaintAlpha) {
  // Two equal stops keep the colour flat up to 0.8. If the positions were ignored, the middle stop
  // would sit at 0.5 and pixel 80 would already be 60% blue.
  const GfxColor kColors[] = {kRed, kRed, kBlue};
  const float kPositions[] = {0.0f, 0.8f, 1.0f};
  Make(101, 1);
  Fill(GfxShader::CreateLinear({0.5f, 0}, {100.5f, 0}, kColors, kPositions, 3, GfxTileMode::Clamp), 0x80);
  // Surface pixels are premultiplied: full red at alpha 0x80 is stored with 0x80 in its red
  // channel too.
  EXPECT_TRUE(Near(Px(0, 0), 0x80800000, 1));
  EXPECT_TRUE(Near(Px(80, 0), 0x80800000, 1)) << "the second stop is at 0.8";
  EXPECT_TRUE(Near(Px(100, 0), 0x80000080, 1));
}

TEST_F(GfxShaderTest, RadialAndTwoPointRadialGradients) {
  const GfxColor kColors[] = {kWhite, kBlack};
  Make(41, 41);
  Fill(GfxShader::CreateRadial({20.5f, 20.5f}, 10, kColors, nullptr, 2, GfxTileMode::Clamp));
  EXPECT_TRUE(Near(Px(20, 20), kWhite, 1));
  // Pixel 30 has its centre at 30.5, a full radius of 10 from 20.5, so it is at position 1; pixel
  // 25 is 5 away, at 0.5.
  EXPECT_TRUE(Near(Px(30, 20), kBlack, 1));
  EXPECT_TRUE(Near(Px(20, 10), kBlack, 1));
  EXPECT_TRUE(Near(Px(25, 20), 0xFF808080, 2));
  // Both pixels lie 5 from the centre, one to the right and one below, so they must match exactly.
  EXPECT_EQ(Px(25, 20), Px(20, 25));
  EXPECT_EQ(Px(0, 0), kBlack);
  // The same circles given as two points draw the same picture.
  GfxBitmapPtr First(GfxBitmap::Create(GfxPixelFormat::Argb8888, 41, 41));
  // The picture is copied out because Px reads the current surface, which the next Make starts
  // afresh.
  for (INT32 Y = 0; Y < 41; Y++) {
    for (INT32 X = 0; X < 41; X++) {
      First->SetPixel(X, Y, Px(X, Y));
    }
  }
  Make(41, 41);
  Fill(GfxShader::CreateTwoPointRadial({20.5f, 20.5f}, 0, {20.5f, 20.5f}, 10, kColors, nullptr, 2,
                                       GfxTileMode::Clamp));
  for (INT32 Y = 0; Y < 41; Y++) {
    for (INT32 X = 0; X < 41; X++) {
      // ASSERT stops at the first differing pixel; EXPECT could report up to 41 * 41 of them.
      ASSERT_TRUE(Near(Px(X, Y), First->GetPixel(X, Y), 1)) << X << "," << Y;
    }
  }
  // Off-centre: the start circle's centre has the first colour, the far side
  // of the end circle the last.
  Make(41, 41);
  Fill(GfxShader::CreateTwoPointRadial({10.5f, 20.5f}, 0, {20.5f, 20.5f}, 15, kColors, nullptr, 2,
                                       GfxTileMode::Clamp));
  EXPECT_TRUE(Near(Px(10, 20), kWhite, 1));
  // The end circle reaches x = 20.5 + 15 = 35.5, the centre of pixel 35, so position 1 falls
  // there.
  EXPECT_TRUE(Near(Px(35, 20), kBlack, 1));
}

TEST_F(GfxShaderTest, SweepGoesClockwiseFromThreeOClock) {
  // Five colours spread evenly put a stop at each quarter turn. The last repeats the first, so
  // there is no seam at three o'clock, where positions 1 and 0 meet.
  const GfxColor kColors[] = {kRed, kGreen, kBlue, kWhite, kRed};
  Make(41, 41);
  Fill(GfxShader::CreateSweep({20.5f, 20.5f}, kColors, nullptr, 5));
  EXPECT_TRUE(Near(Px(30, 20), kRed, 1));
  EXPECT_TRUE(Near(Px(20, 30), kGreen, 1)) << "a quarter turn clockwise, below the centre";
  EXPECT_TRUE(Near(Px(10, 20), kBlue, 1));
  EXPECT_TRUE(Near(Px(20, 10), kWhite, 1));
  // Between blue and white, at 225 degrees.
  EXPECT_TRUE(Near(Px(10, 10), 0xFF8080FF, 3));
  // The canvas matrix turns the sweep with it.
  Make(41, 41);
  // A quarter turn clockwise carries the red that was at the right to below the centre, and the
  // green from below to the left.
  mCanvas->RotateAbout(90, 20.5f, 20.5f);
  Fill(GfxShader::CreateSweep({20.5f, 20.5f}, kColors, nullptr, 5));
  EXPECT_TRUE(Near(Px(20, 30), kRed, 1));
  EXPECT_TRUE(Near(Px(10, 20), kGreen, 1));
}

TEST_F(GfxShaderTest, BitmapShaderTiles) {
  // Tile is declared before the shaders are made and so is destroyed after them, as CreateBitmap
  // needs: a shader does not keep its bitmap alive.
  GfxBitmapPtr Tile(GfxBitmap::Create(GfxPixelFormat::Argb8888, 2, 2));
  const UINT32 kPixels[4] = {kRed, kGreen, kBlue, kWhite};
  for (int I = 0; I < 4; I++) {
    Tile->SetPixel(I % 2, I / 2, kPixels[I]);
  }
  Tile->NotifyPixelsChanged();
  struct TileCase {
    GfxTileMode Mode;
    int Column[6];  // tile column seen at x = 0..5
  };
  // Mirror turns every second copy round, so the edge columns come in pairs: 0 1, then 1 0, then 0
  // 1.
  const TileCase kCases[] = {
      {GfxTileMode::Repeat, {0, 1, 0, 1, 0, 1}},
      {GfxTileMode::Clamp, {0, 1, 1, 1, 1, 1}},
      {GfxTileMode::Mirror, {0, 1, 1, 0, 0, 1}},
  };
  for (const TileCase& C : kCases) {
    Make(6, 6);
    Fill(GfxShader::CreateBitmap(Tile.get(), C.Mode, C.Mode));
    for (INT32 X = 0; X < 6; X++) {
      EXPECT_EQ(Px(X, 0), kPixels[C.Column[X]]) << "mode " << int(C.Mode) << " x " << X;
    }
  }
  // The local matrix moves the tiles; paint alpha applies to the pixels.
  Make(6, 6);
  GfxShader* Shifted = GfxShader::CreateBitmap(Tile.get(), GfxTileMode::Repeat, GfxTileMode::Repeat);
  ASSERT_TRUE(Shifted->SetLocalMatrix(GfxMatrix::Translation(1, 0)));
  // An x scale of 0 has no inverse, so the call is refused. The translation set before must
  // survive it, which the two pixels below depend on.
  EXPECT_FALSE(Shifted->SetLocalMatrix(GfxMatrix::Scaling(0, 1)));
  Fill(Shifted, 0x80);
  // With the tiles moved right by 1, pixel 0 shows column -1, which repeats as column 1, green;
  // pixel 1 shows column 0, red.
  EXPECT_EQ(GfxHex(Px(0, 0)), GfxHex(GfxPremultiply(0x8000FF00)));
  EXPECT_EQ(GfxHex(Px(1, 0)), GfxHex(GfxPremultiply(0x80FF0000)));
}

TEST_F(GfxShaderTest, StrokeWithABitmapShaderAndAlpha) {
  GfxBitmapPtr Tile(GfxBitmap::Create(GfxPixelFormat::Argb8888, 1, 1));
  Tile->Erase(kBlue);
  GfxRef<GfxShader> S(GfxShader::CreateBitmap(Tile.get(), GfxTileMode::Repeat, GfxTileMode::Repeat));
  GfxPaint P;
  P.SetShader(S.get());
  P.SetAlpha(0x80);
  P.SetStyle(GfxPaintStyle::Stroke);
  P.SetStrokeWidth(2);
  Make(8, 8);
  // A width of 2 around y = 4 covers y from 3 to 5, exactly rows 3 and 4. No edge pixel is partly
  // covered, so the area is compared with tolerance 0.
  ASSERT_EQ(mCanvas->DrawLine(0, 4, 8, 4, P), EFI_SUCCESS);
  EXPECT_TRUE(AreaIs(GfxIRect{0, 3, 8, 5}, GfxPremultiply(0x800000FF), 0));
}

TEST(GfxShaderFactoryTest, BadArgumentsGiveNull) {
  const GfxColor kColors[] = {kRed, kBlue};
  const float kBackwards[] = {0.6f, 0.4f};
  const float kOutside[] = {0.0f, 1.5f};
  // NaN makes every ordered comparison false, so a check written only as a refusal of values below
  // or above a limit would let it through.
  const float kNan = 0.0f / 0.0f;
  GfxBitmapPtr Tile(GfxBitmap::Create(GfxPixelFormat::Argb8888, 1, 1));
  EXPECT_EQ(GfxShader::CreateLinear({0, 0}, {0, 0}, kColors, nullptr, 2, GfxTileMode::Clamp), nullptr);
  EXPECT_EQ(GfxShader::CreateLinear({0, 0}, {1, 0}, nullptr, nullptr, 2, GfxTileMode::Clamp), nullptr);
  EXPECT_EQ(GfxShader::CreateLinear({0, 0}, {1, 0}, kColors, nullptr, 0, GfxTileMode::Clamp), nullptr);
  EXPECT_EQ(GfxShader::CreateLinear({0, 0}, {1, 0}, kColors, kBackwards, 2, GfxTileMode::Clamp), nullptr);
  EXPECT_EQ(GfxShader::CreateLinear({0, 0}, {1, 0}, kColors, kOutside, 2, GfxTileMode::Clamp), nullptr);
  EXPECT_EQ(GfxShader::CreateLinear({kNan, 0}, {1, 0}, kColors, nullptr, 2, GfxTileMode::Clamp), nullptr);
  // kColors holds just two entries, so the count has to be refused before any colour is read.
  EXPECT_EQ(GfxShader::CreateLinear({0, 0}, {1, 0}, kColors, nullptr, kGfxMaxGradientStops + 1,
                                    GfxTileMode::Clamp),
            nullptr);
  EXPECT_EQ(GfxShader::CreateLinear({0, 0}, {1, 0}, kColors, nullptr, 2, static_cast<GfxTileMode>(5)), nullptr);
  EXPECT_EQ(GfxShader::CreateRadial({0, 0}, 0, kColors, nullptr, 2, GfxTileMode::Clamp), nullptr);
  // A start radius of 0 is valid, so the negative value is what gets this one refused.
  EXPECT_EQ(GfxShader::CreateTwoPointRadial({0, 0}, -1, {1, 1}, 2, kColors, nullptr, 2, GfxTileMode::Clamp),
            nullptr);
  EXPECT_EQ(GfxShader::CreateSweep({kNan, 0}, kColors, nullptr, 2), nullptr);
  EXPECT_EQ(GfxShader::CreateBitmap(nullptr, GfxTileMode::Clamp, GfxTileMode::Clamp), nullptr);
  EXPECT_EQ(GfxShader::CreateBitmap(Tile.get(), GfxTileMode::Clamp, GfxTileMode::Repeat), nullptr);
  // One colour is a colour shader.
  GfxRef<GfxShader> One(GfxShader::CreateLinear({0, 0}, {1, 0}, kColors, nullptr, 1, GfxTileMode::Clamp));
  ASSERT_NE(One, nullptr);
  EXPECT_EQ(One->Kind(), GfxShaderKind::Color);
  EXPECT_EQ(One->ColorAt(0.7f), kRed);
}

TEST(GfxShaderFactoryTest, PaintsShareShadersByReference) {
  GfxShader* S = GfxShader::CreateColor(kRed);
  ASSERT_NE(S, nullptr);
  {
    GfxPaint A;
    A.SetShader(S);
    GfxPaint B(A);
    GfxPaint C;
    C = B;
    // One reference is the test's own from CreateColor, and A, B and C hold one each.
    EXPECT_EQ(S->RefCount(), 4u);
    C.SetShader(nullptr);
    EXPECT_EQ(S->RefCount(), 3u);
  }
  // A and B dropped theirs at the end of the block, leaving the creation reference, which the test
  // must release itself.
  EXPECT_EQ(S->RefCount(), 1u);
  S->Release();
}

}  // namespace
