// The hand-written blurs: window sizes, identity at sigma 0, energy kept,
// symmetric spread, edge handling, premultiplied pixels, and the blur mask
// filter in its four styles on a drawn shape.
#include "gui/gfx/gfx_blur.h"

#include <gtest/gtest.h>

#include "gui/gfx/gfx_mask_filter.h"
#include "gui/gfx/testing/gfx_test_support.h"

namespace {

GfxBitmapPtr Impulse(INT32 Size, UINT8 Value) {
  GfxBitmapPtr B(GfxBitmap::Create(GfxPixelFormat::A8, Size, Size));
  B->Row8(Size / 2)[Size / 2] = Value;
  return B;
}

UINT64 Sum(const GfxBitmap& B) {
  UINT64 Total = 0;
  for (INT32 Y = 0; Y < B.Height(); Y++) {
    for (INT32 X = 0; X < B.Width(); X++) {
      Total += B.Row8(Y)[X];
    }
  }
  return Total;
}

struct SigmaCase {
  float Sigma;
  UINT32 Count;
  UINT32 Left[3];
  UINT32 Right[3];
};

TEST(GfxBlurTest, WindowsFollowSigma) {
  const SigmaCase kCases[] = {
      {0.0f, 0, {}, {}},
      {0.5f, 0, {}, {}},  // d = 1: nothing to do
      {1.0f, 3, {1, 0, 1}, {0, 1, 1}},  // d = 2, even: shifted pair plus d + 1
      {2.0f, 3, {2, 1, 2}, {1, 2, 2}},  // d = 4
      {1.7f, 3, {1, 1, 1}, {1, 1, 1}},  // d = 3
      {10.0f, 3, {9, 9, 9}, {9, 9, 9}}, // d = 19
  };
  for (const SigmaCase& C : kCases) {
    GfxBoxPasses P = GfxBlur::PassesForSigma(C.Sigma);
    ASSERT_EQ(P.Count, C.Count) << C.Sigma;
    for (UINT32 I = 0; I < P.Count; I++) {
      EXPECT_EQ(P.Left[I], C.Left[I]) << C.Sigma << " pass " << I;
      EXPECT_EQ(P.Right[I], C.Right[I]) << C.Sigma << " pass " << I;
    }
  }
  EXPECT_EQ(GfxBlur::Spread(2.0f), 6);
  EXPECT_EQ(GfxBlur::Spread(0.0f), 0);
}

TEST(GfxBlurTest, SigmaZeroIsIdentity) {
  GfxBitmapPtr B(GfxBitmap::Create(GfxPixelFormat::Argb8888, 5, 5));
  for (INT32 I = 0; I < 25; I++) {
    B->SetPixel(I % 5, I / 5, GfxPremultiply(GfxColorArgb(I * 10, 255, I * 9, 3)));
  }
  GfxBitmapPtr Copy(GfxBitmap::Create(GfxPixelFormat::Argb8888, 5, 5));
  for (INT32 I = 0; I < 25; I++) {
    Copy->SetPixel(I % 5, I / 5, B->GetPixel(I % 5, I / 5));
  }
  ASSERT_EQ(GfxBlur::Gaussian(B.get(), nullptr, 0.0f, GfxBlurEdge::Transparent), EFI_SUCCESS);
  ASSERT_EQ(GfxBlur::Gaussian(B.get(), nullptr, 0.4f, GfxBlurEdge::Clamp), EFI_SUCCESS);
  for (INT32 I = 0; I < 25; I++) {
    ASSERT_EQ(B->GetPixel(I % 5, I / 5), Copy->GetPixel(I % 5, I / 5));
  }
}

TEST(GfxBlurTest, EnergyIsKeptAndSpreadIsSymmetric) {
  const float kSigmas[] = {1.0f, 1.7f, 2.0f, 3.0f, 5.5f};
  for (float Sigma : kSigmas) {
    GfxBitmapPtr B = Impulse(41, 255);
    // Spread the impulse over a block first so rounding stays small.
    for (INT32 Y = 18; Y < 23; Y++) {
      for (INT32 X = 18; X < 23; X++) {
        B->Row8(Y)[X] = 200;
      }
    }
    UINT64 Before = Sum(*B);
    ASSERT_EQ(GfxBlur::Gaussian(B.get(), nullptr, Sigma, GfxBlurEdge::Transparent), EFI_SUCCESS);
    UINT64 After = Sum(*B);
    EXPECT_NEAR(static_cast<double>(After), static_cast<double>(Before), Before * 0.03) << Sigma;
    for (INT32 Y = 0; Y < 41; Y++) {
      for (INT32 X = 0; X < 41; X++) {
        UINT8 V = B->Row8(Y)[X];
        ASSERT_EQ(V, B->Row8(Y)[40 - X]) << Sigma << " at " << X << "," << Y;
        ASSERT_EQ(V, B->Row8(40 - Y)[X]) << Sigma << " at " << X << "," << Y;
        // Rows are rounded before the columns are blurred: turned a quarter,
        // values may differ by one.
        ASSERT_NEAR(V, B->Row8(X)[Y], 1) << Sigma << " at " << X << "," << Y;
      }
    }
    // Falls off from the middle, and not beyond the spread.
    INT32 Reach = GfxBlur::Spread(Sigma) + 2;
    EXPECT_GT(B->Row8(20)[20], B->Row8(20)[20 + Reach / 2]) << Sigma;
    EXPECT_EQ(B->Row8(20)[20 + Reach + 1], 0) << Sigma;
    EXPECT_LT(B->Row8(20)[22], 200) << Sigma << ": the block edge softens";
  }
}

TEST(GfxBlurTest, OnePassBoxAveragesItsWindow) {
  GfxBitmapPtr B = Impulse(9, 225);
  ASSERT_EQ(GfxBlur::Box(B.get(), nullptr, 1, 1, GfxBlurEdge::Transparent), EFI_SUCCESS);
  // 225 / 3 along the row, then / 3 down the column: 25 in a 3 x 3 block.
  for (INT32 Y = 0; Y < 9; Y++) {
    for (INT32 X = 0; X < 9; X++) {
      BOOLEAN In = X >= 3 && X <= 5 && Y >= 3 && Y <= 5;
      ASSERT_EQ(B->Row8(Y)[X], In ? 25 : 0) << X << "," << Y;
    }
  }
  EXPECT_EQ(GfxBlur::Box(B.get(), nullptr, 1, 4, GfxBlurEdge::Transparent), EFI_INVALID_PARAMETER);
}

TEST(GfxBlurTest, BackdropBlurStaysInItsAreaAndClampsEdges) {
  GfxBitmapPtr B(GfxBitmap::Create(GfxPixelFormat::Argb8888, 20, 10));
  B->Erase(0xFF4080C0);
  B->EraseArea(0xFFFFFFFF, GfxIRect{0, 0, 3, 10});
  GfxIRect Area{5, 2, 15, 8};
  ASSERT_EQ(GfxBlur::Backdrop(B.get(), Area, 3.0f), EFI_SUCCESS);
  // A flat area stays flat: beyond its edges the nearest pixel repeats, so
  // nothing darker (or lighter) leaks in, and pixels outside are untouched.
  for (INT32 Y = 0; Y < 10; Y++) {
    for (INT32 X = 0; X < 20; X++) {
      UINT32 Want = X < 3 ? 0xFFFFFFFF : 0xFF4080C0;
      ASSERT_EQ(GfxHex(B->GetPixel(X, Y)), GfxHex(Want)) << X << "," << Y;
    }
  }
  // Over an edge it blends, and the result stays premultiplied.
  GfxIRect Across{0, 0, 10, 10};
  ASSERT_EQ(GfxBlur::Backdrop(B.get(), Across, 2.0f), EFI_SUCCESS);
  UINT32 Mid = B->GetPixel(3, 5);
  EXPECT_NE(Mid, 0xFFFFFFFFu);
  EXPECT_NE(Mid, 0xFF4080C0u);
  EXPECT_EQ(Mid >> 24, 0xFFu);
  EXPECT_EQ(GfxBlur::Gaussian(B.get(), nullptr, -1.0f, GfxBlurEdge::Clamp), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GfxBlur::Gaussian(nullptr, nullptr, 1.0f, GfxBlurEdge::Clamp), EFI_INVALID_PARAMETER);
}

TEST(GfxBlurTest, TranslucentPixelsStayValidPremultiplied) {
  GfxBitmapPtr B(GfxBitmap::Create(GfxPixelFormat::Argb8888, 16, 16));
  for (INT32 Y = 0; Y < 16; Y++) {
    for (INT32 X = 0; X < 16; X++) {
      B->SetPixel(X, Y, GfxPremultiply(GfxColorArgb((X * 37 + Y * 11) & 0xFF, 255, (X * 50) & 0xFF, 255)));
    }
  }
  ASSERT_EQ(GfxBlur::Gaussian(B.get(), nullptr, 1.5f, GfxBlurEdge::Transparent), EFI_SUCCESS);
  for (INT32 Y = 0; Y < 16; Y++) {
    for (INT32 X = 0; X < 16; X++) {
      UINT32 P = B->GetPixel(X, Y);
      ASSERT_LE((P >> 16) & 0xFF, P >> 24);
      ASSERT_LE((P >> 8) & 0xFF, P >> 24);
      ASSERT_LE(P & 0xFF, P >> 24);
    }
  }
}

class GfxMaskFilterTest : public GfxSurfaceFixture {
 protected:
  // A 10 x 10 square in the middle of a 40 x 40 bitmap with the style.
  void DrawBlurred(GfxBlurStyle Style, float Sigma) {
    Make(40, 40);
    GfxRef<GfxMaskFilter> Blur(GfxMaskFilter::CreateBlur(Sigma, Style));
    ASSERT_NE(Blur, nullptr);
    GfxPaint P;
    P.SetColor(0xFF000000);
    P.SetMaskFilter(Blur.get());
    ASSERT_EQ(mCanvas->DrawRect(GfxRect{15, 15, 25, 25}, P), EFI_SUCCESS);
  }
  UINT32 Alpha(INT32 X, INT32 Y) const { return Px(X, Y) >> 24; }
  UINT32 TotalAlpha() const {
    UINT32 Total = 0;
    for (INT32 Y = 0; Y < 40; Y++) {
      for (INT32 X = 0; X < 40; X++) {
        Total += Alpha(X, Y);
      }
    }
    return Total;
  }
};

TEST_F(GfxMaskFilterTest, NormalBlurSpreadsTheShapeKeepingItsWeight) {
  DrawBlurred(GfxBlurStyle::Normal, 3.0f);
  EXPECT_NEAR(TotalAlpha(), 100 * 255, 100 * 255 * 0.03);
  EXPECT_GT(Alpha(12, 20), 0u) << "reaches outside";
  EXPECT_LT(Alpha(15, 20), 255u) << "softens the edge";
  EXPECT_GT(Alpha(20, 20), 190u);
  EXPECT_EQ(Alpha(20, 20), Alpha(19, 19));
  EXPECT_EQ(Alpha(14, 20), Alpha(25, 20));
  EXPECT_EQ(Alpha(2, 2), 0u);
}

TEST_F(GfxMaskFilterTest, StylesKeepOrDropTheInside) {
  DrawBlurred(GfxBlurStyle::Solid, 3.0f);
  EXPECT_EQ(Alpha(15, 15), 255u) << "solid keeps the shape";
  EXPECT_GT(Alpha(13, 20), 0u);
  DrawBlurred(GfxBlurStyle::Outer, 3.0f);
  EXPECT_EQ(Alpha(20, 20), 0u) << "outer leaves the inside empty";
  EXPECT_GT(Alpha(13, 20), 0u);
  DrawBlurred(GfxBlurStyle::Inner, 3.0f);
  EXPECT_EQ(Alpha(13, 20), 0u) << "inner leaves the outside empty";
  EXPECT_GT(Alpha(16, 20), 0u);
  EXPECT_LT(Alpha(15, 20), 255u);
}

TEST_F(GfxMaskFilterTest, SigmaZeroLeavesTheShapeAsItIs) {
  DrawBlurred(GfxBlurStyle::Normal, 0.0f);
  EXPECT_TRUE(AreaIs(GfxIRect{15, 15, 25, 25}, 0xFF000000, 0));
  EXPECT_EQ(GfxMaskFilter::CreateBlur(-1.0f, GfxBlurStyle::Normal), nullptr);
  EXPECT_EQ(GfxMaskFilter::CreateBlur(1.0f, static_cast<GfxBlurStyle>(7)), nullptr);
  EXPECT_EQ(GfxMaskFilter::CreateBlur(kGfxMaxBlurSigma * 2, GfxBlurStyle::Normal), nullptr);
}

TEST_F(GfxMaskFilterTest, BlurSeesTheShapeBeyondTheClip) {
  DrawBlurred(GfxBlurStyle::Normal, 3.0f);
  UINT32 Unclipped = Alpha(19, 20);
  Make(40, 40);
  mCanvas->ClipRect(GfxRect{0, 0, 20, 40});
  GfxRef<GfxMaskFilter> Blur(GfxMaskFilter::CreateBlur(3.0f, GfxBlurStyle::Normal));
  GfxPaint P;
  P.SetMaskFilter(Blur.get());
  ASSERT_EQ(mCanvas->DrawRect(GfxRect{15, 15, 25, 25}, P), EFI_SUCCESS);
  // Column 19 lies inside the square, whose right half is clipped away: its
  // blur is the same as without the clip.
  EXPECT_EQ(Alpha(19, 20), Unclipped);
  EXPECT_EQ(Alpha(20, 20), 0u);
}

}  // namespace
