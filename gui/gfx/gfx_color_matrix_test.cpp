// The colour matrix on premultiplied pixels, alone and as a paint's colour
// filter (the way the view tree copies a surface through one).
#include "gui/gfx/gfx_color_matrix.h"

#include <gtest/gtest.h>

#include "gui/gfx/gfx_color_filter.h"
#include "gui/gfx/testing/gfx_test_support.h"

namespace {

// Checks the numbers that colour matrices and colour filters produce: first on single pixels, then
// on part of a bitmap, then through a paint on a canvas. Inputs and expected pixels are
// premultiplied, and most are compared as hex text so that a failure shows its channels. Each
// canvas test calls Make with its size before it draws or reads pixels.
TEST(GfxColorMatrixTest, IdentityKeepsEveryPremultipliedPixel) {
  GfxColorMatrix I = GfxColorMatrix::Identity();
  EXPECT_TRUE(I.IsIdentity());
  // ApplyToPixel does the full unpremultiply-transform-premultiply trip.
  for (UINT32 A = 0; A < 256; A += 3) {
    // C stops at A because a premultiplied channel can't exceed its alpha. The trip loses nothing:
    // unpremultiplying rounds by at most a half, and multiplying by A / 255 shrinks that error.
    // With A 3, channel 1 becomes 85 and comes back as 1.
    for (UINT32 C = 0; C <= A; C++) {
      UINT32 Pixel = (A << 24) | (C << 16) | ((A - C) << 8) | (C / 2);
      ASSERT_EQ(GfxHex(I.ApplyToPixel(Pixel)), GfxHex(A == 0 ? 0 : Pixel)) << A << " " << C;
    }
  }
}

struct MatrixCase {
  const char* Name;
  GfxColorMatrix Matrix;
  UINT32 In;
  UINT32 Want;
};

TEST(GfxColorMatrixTest, KnownMatricesOnKnownPixels) {
  float Offsets[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  // Index 4 is the offset of the red row and 14 that of the blue row. For FF1020F0 red gives 16 +
  // 40 = 56 (38), green stays 20, and blue gives 240 - 300, which clamps to 0.
  Offsets[4] = 40;    // red + 40
  Offsets[14] = -300; // blue gone
  // In the alpha half case 255 x 0.5 = 127.5 rounds up to 128 (80); premultiplying then takes red
  // 255 to 128, green 128 to 64 and blue 64 to 32.
  const MatrixCase kCases[] = {
      // Grey: 0.213 x 255 = 54 for pure red, alpha kept.
      {"grey red", GfxColorMatrix::Grayscale(), 0xFFFF0000, 0xFF363636},
      {"grey white", GfxColorMatrix::Grayscale(), 0xFFFFFFFF, 0xFFFFFFFF},
      // Half-transparent green (premultiplied 80008000): grey 0.715 x 255 =
      // 182, times 128 / 255 = 91.
      {"grey green", GfxColorMatrix::Grayscale(), 0x80008000, 0x805B5B5B},
      // Alpha halved: the colours stay, so premultiplied they halve too.
      {"alpha half", GfxColorMatrix::AlphaScale(0.5f), 0xFFFF8040, 0x80804020},
      {"alpha zero", GfxColorMatrix::AlphaScale(0.0f), 0xFFFF8040, 0x00000000},
      {"offsets", GfxColorMatrix::FromValues(Offsets), 0xFF1020F0, 0xFF382000},
      // Results above 255 are cut.
      {"scale up", GfxColorMatrix::Scale(2, 2, 2, 1), 0xFF90A0B0, 0xFFFFFFFF},
  };
  for (const MatrixCase& C : kCases) {
    EXPECT_EQ(GfxHex(C.Matrix.ApplyToPixel(C.In)), GfxHex(C.Want)) << C.Name;
  }
}

TEST(GfxColorMatrixTest, ConcatAppliesTheRightFirst) {
  GfxColorMatrix Half = GfxColorMatrix::AlphaScale(0.5f);
  GfxColorMatrix Grey = GfxColorMatrix::Grayscale();
  GfxColorMatrix Both = GfxColorMatrix::Concat(Half, Grey);
  UINT32 Pixel = 0xFF20C040;
  // Grey is 0.213 x 32 + 0.715 x 192 + 0.072 x 64 = 148.7, so 149 on both paths, and alpha 127.5
  // becomes 128 on both.
  EXPECT_EQ(Both.ApplyToPixel(Pixel), Half.ApplyToPixel(Grey.ApplyToPixel(Pixel)));
  // Products and sums of 0 and 1 are exact in float, so the exact comparison in IsIdentity holds.
  EXPECT_TRUE(GfxColorMatrix::Concat(GfxColorMatrix::Identity(), GfxColorMatrix::Identity()).IsIdentity());
}

TEST(GfxColorMatrixTest, BitmapAreaIsCutAndFormatsChecked) {
  GfxBitmapPtr B(GfxBitmap::Create(GfxPixelFormat::Argb8888, 4, 2));
  B->Erase(0xFFFF0000);
  // Cut to the 4 x 2 bitmap this leaves columns 2 and 3 of row 0; the pixels checked at (1, 0) and
  // (2, 1) lie just outside.
  GfxIRect Area{2, -5, 9, 1};
  ASSERT_EQ(GfxColorMatrix::Grayscale().ApplyToBitmap(B.get(), &Area), EFI_SUCCESS);
  EXPECT_EQ(GfxHex(B->GetPixel(2, 0)), "FF363636");
  EXPECT_EQ(GfxHex(B->GetPixel(3, 0)), "FF363636");
  EXPECT_EQ(GfxHex(B->GetPixel(1, 0)), "FFFF0000");
  EXPECT_EQ(GfxHex(B->GetPixel(2, 1)), "FFFF0000");
  GfxBitmapPtr M(GfxBitmap::Create(GfxPixelFormat::A8, 4, 2));
  // The format is checked before the identity shortcut, so even a matrix that changes nothing
  // refuses A8.
  EXPECT_EQ(GfxColorMatrix::Identity().ApplyToBitmap(M.get(), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GfxColorMatrix::Identity().ApplyToBitmap(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

class GfxColorFilterTest : public GfxSurfaceFixture {};

TEST_F(GfxColorFilterTest, SurfaceCopyThroughAMatrixWithAlpha) {
  // A view copying its surface with alpha 128 through a grey matrix.
  Make(6, 2, 0xFFFFFFFF);
  GfxBitmapPtr Surface(GfxBitmap::Create(GfxPixelFormat::Argb8888, 4, 2));
  Surface->Erase(0xFFFF0000);
  GfxRef<GfxColorFilter> Grey(GfxColorFilter::CreateMatrix(GfxColorMatrix::Grayscale()));
  ASSERT_NE(Grey, nullptr);
  GfxPaint P;
  P.SetAlpha(128);
  P.SetColorFilter(Grey.get());
  GfxIRect Source{0, 0, 4, 2};
  // The copy covers columns 1 to 4 of 6, so the white columns 0 and 5 show that nothing spills
  // over.
  ASSERT_EQ(mCanvas->DrawBitmapRect(*Surface, &Source, GfxRect{1, 0, 5, 2}, &P), EFI_SUCCESS);
  // Red at alpha 128 is 80800000; grey 0.213 x 255 = 54, premultiplied 27;
  // over white: 27 + 127 = 154.
  EXPECT_EQ(GfxHex(Px(1, 0)), "FF9A9A9A");
  EXPECT_EQ(GfxHex(Px(4, 1)), "FF9A9A9A");
  EXPECT_EQ(Px(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Px(5, 1), 0xFFFFFFFFu);
}

TEST_F(GfxColorFilterTest, ModeFilterLaysItsColourOverTheSource) {
  Make(4, 1);
  // SrcIn: the filter's colour where the drawn colour has alpha.
  GfxRef<GfxColorFilter> Tint(GfxColorFilter::CreateMode(0xFF00FF00, GfxTransferMode::SrcIn));
  ASSERT_NE(Tint, nullptr);
  GfxPaint P;
  P.SetColor(0x80FF0000);
  P.SetColorFilter(Tint.get());
  ASSERT_EQ(mCanvas->DrawRect(GfxRect{0, 0, 2, 1}, P), EFI_SUCCESS);
  // SrcIn scales the filter's green by the alpha of the drawn colour: 255 x 128 / 255 = 128, and
  // the red is gone.
  EXPECT_EQ(GfxHex(Px(0, 0)), "80008000");
  EXPECT_EQ(Px(2, 0), 0u);
  EXPECT_EQ(GfxColorFilter::CreateMode(0, GfxTransferMode::Count), nullptr);
  float Bad[20] = {};
  // An infinite factor passes through the array overload and is refused by IsFinite.
  Bad[3] = 1.0f / 0.0f;
  EXPECT_EQ(GfxColorFilter::CreateMatrix(Bad), nullptr);
}

TEST_F(GfxColorFilterTest, FilterAppliesToStrokesAndShapesAlike) {
  Make(8, 8);
  GfxRef<GfxColorFilter> Grey(GfxColorFilter::CreateMatrix(GfxColorMatrix::Grayscale()));
  GfxPaint P;
  P.SetColor(0xFFFF0000);
  P.SetColorFilter(Grey.get());
  P.SetStyle(GfxPaintStyle::Stroke);
  P.SetStrokeWidth(2);
  ASSERT_EQ(mCanvas->DrawLine(0, 4, 8, 4, P), EFI_SUCCESS);
  // A line of width 2 centred on y = 4 fills rows 3 and 4.
  EXPECT_TRUE(AreaIs(GfxIRect{0, 3, 8, 5}, 0xFF363636, 0));
}

}  // namespace
