// CLineShape: every style drawn into a bitmap of its view's size, probed
// pixel by pixel, horizontally and vertically.
#include "gui/runtime/view/line_shape.h"

#include <gtest/gtest.h>

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/runtime/view/view.h"

namespace {

constexpr UINT32 kColour = 0xFF3366CC;

class LineShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { Parent = new CView(nullptr); }
  void TearDown() override {
    delete Canvas;
    delete Bitmap;
    Parent->Release();
  }
  // Draws a shape of Style on a W x H view into a fresh bitmap.
  VOID Draw(UINT32 Style, BOOLEAN Vertical, INT32 W, INT32 H) {
    CLineShape* Shape = new CLineShape(Parent, Style, Vertical);
    Shape->Release();
    EXPECT_EQ(Shape->GetStyle(), Style);
    CView* V = Shape->GetView();
    ASSERT_NE(V, nullptr);
    EXPECT_TRUE(V->GetHasContent());
    V->SetWidth(W);
    V->SetHeight(H);
    V->SetForegroundColour(kColour);
    delete Canvas;
    delete Bitmap;
    Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, W, H);
    Canvas = GfxCanvas::Create(Bitmap);
    Shape->OnDraw(Canvas);
  }
  UINT32 At(INT32 X, INT32 Y) const { return Bitmap->GetColor(X, Y); }
  UINT32 Alpha(INT32 X, INT32 Y) const { return Bitmap->GetColor(X, Y) >> 24; }
  UINTN Painted() const {
    UINTN Count = 0;
    for (INT32 Y = 0; Y < Bitmap->Height(); Y++) {
      for (INT32 X = 0; X < Bitmap->Width(); X++) Count += Bitmap->GetPixel(X, Y) != 0 ? 1 : 0;
    }
    return Count;
  }

  CView* Parent = nullptr;
  GfxBitmap* Bitmap = nullptr;
  GfxCanvas* Canvas = nullptr;
};

TEST_F(LineShapeTest, AHairlineIsTheBottomRowOrTheRightColumn) {
  Draw(0, FALSE, 100, 1);
  for (INT32 X = 0; X < 100; X++) ASSERT_EQ(At(X, 0), kColour) << X;
  Draw(0, FALSE, 40, 6);
  EXPECT_EQ(Painted(), 40u);
  EXPECT_EQ(At(20, 5), kColour);
  Draw(0, TRUE, 6, 30);
  EXPECT_EQ(Painted(), 30u);
  EXPECT_EQ(At(5, 0), kColour);
  EXPECT_EQ(At(5, 29), kColour);
  EXPECT_EQ(At(4, 10), 0u);
}

TEST_F(LineShapeTest, ABarFillsTheWholeView) {
  for (BOOLEAN Vertical : {FALSE, TRUE}) {
    Draw(1, Vertical, Vertical ? 8 : 50, Vertical ? 50 : 8);
    EXPECT_EQ(Painted(), 400u) << int(Vertical);
    EXPECT_EQ(At(0, 0), kColour);
    EXPECT_EQ(At(Vertical ? 7 : 49, Vertical ? 49 : 7), kColour);
  }
}

TEST_F(LineShapeTest, TheMiddleFadeIsBrightestInTheMiddle) {
  Draw(6, FALSE, 200, 10);
  EXPECT_GT(Alpha(100, 5), 240u);
  EXPECT_GT(Alpha(100, 5), Alpha(150, 5));
  EXPECT_GT(Alpha(150, 5), Alpha(190, 5));
  EXPECT_GT(Alpha(100, 5), Alpha(50, 5));
  EXPECT_GT(Alpha(50, 5), Alpha(10, 5));
  EXPECT_LT(Alpha(0, 5), 8u) << "transparent at the ends";
  EXPECT_LT(Alpha(199, 5), 8u);
  EXPECT_EQ(Alpha(100, 0), Alpha(100, 9)) << "the bar covers the whole height";
  EXPECT_NEAR(static_cast<int>(Alpha(50, 5)), static_cast<int>(Alpha(149, 5)), 6) << "symmetric";
}

TEST_F(LineShapeTest, TheEdgeFadesRunFromTheirEdge) {
  Draw(4, FALSE, 200, 10);  // centred on the right edge
  EXPECT_GT(Alpha(199, 5), 240u);
  EXPECT_GT(Alpha(150, 5), Alpha(50, 5));
  EXPECT_LT(Alpha(0, 5), 8u);
  Draw(5, FALSE, 200, 10);  // centred on the left edge, fading to the colour at alpha 0
  EXPECT_GT(Alpha(0, 5), 240u);
  EXPECT_GT(Alpha(50, 5), Alpha(150, 5));
  EXPECT_LT(Alpha(199, 5), 8u);
  UINT32 Mid = At(100, 5);  // the colour stays, only its alpha fades
  for (int Shift = 0; Shift < 24; Shift += 8) {
    EXPECT_NEAR(static_cast<int>((Mid >> Shift) & 0xFF), static_cast<int>((kColour >> Shift) & 0xFF), 3) << Shift;
  }
}

TEST_F(LineShapeTest, AVerticalFadeStillUsesTheWidthForItsGradient) {
  // W is 10: the middle fade's radius is 5, so the whole 10-wide bar is lit
  // only near its centre line across the width.
  Draw(6, TRUE, 10, 100);
  EXPECT_GT(Alpha(5, 50), Alpha(5, 5)) << "centre (5, 50) is the brightest point";
  EXPECT_LT(Alpha(5, 0), 8u) << "beyond the radius of 5 from (5, 50)";
}

TEST_F(LineShapeTest, UnknownStylesAndEmptyRadiiDrawNothingOrPlain) {
  for (UINT32 Style : {2u, 3u, 7u, 100u}) {
    Draw(Style, FALSE, 20, 4);
    EXPECT_EQ(Painted(), 0u) << Style;
  }
  Draw(6, FALSE, 1, 4);  // W / 2 is 0: no shader, a plain bar
  EXPECT_EQ(At(0, 0), kColour);
}

}  // namespace
