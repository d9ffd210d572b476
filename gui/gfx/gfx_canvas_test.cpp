// Pixel probes of the canvas: fills, hairlines, strokes, rounded shapes,
// alpha composition, clips, matrices, save/restore and layers.
#include "gui/gfx/gfx_canvas.h"

#include <gtest/gtest.h>

#include "gui/gfx/gfx_canvas_guard.h"
#include "gui/gfx/testing/gfx_test_support.h"

namespace {

// Draws small shapes through a canvas and reads the pixels back, comparing them with literal
// rectangles, character pictures or values worked out by separate arithmetic. Fixture tests share
// mCanvas and its bitmap: Make starts a fresh surface of a given size and background, the test
// sets matrix, clip or layer state and draws, then Px, Count, AreaIs and Picture inspect the
// result. State set on the canvas stays in force until it is restored or Make is called, so the
// order of calls within a test matters. The coverage tests at the end build their own bitmaps and
// canvases, and one of them draws the same mask by two routes and expects identical pixels.
constexpr UINT32 kRed = 0xFFFF0000;
constexpr UINT32 kWhite = 0xFFFFFFFF;

// Sets the colour and leaves the rest of the paint at its defaults, which the tests rely on being
// a fill, blended source-over, with no anti-aliasing.
GfxPaint Solid(GfxColor Color) {
  GfxPaint P;
  P.SetColor(Color);
  return P;
}

// Changes the style and leaves the stroke width at its default, which draws one device pixel wide.
// Tests of wide strokes start from this paint and then set a width.
GfxPaint Hairline(GfxColor Color) {
  GfxPaint P = Solid(Color);
  P.SetStyle(GfxPaintStyle::Stroke);
  return P;
}

// Tests that don't call Make first count on the fixture's starting surface being 20 x 20 and
// clear, which is why totals such as 400 appear in them.
class GfxCanvasTest : public GfxSurfaceFixture {};

// Rect is what is passed to the canvas, in user space; Pixels is the device area expected to
// change, with Right and Bottom exclusive. The fill test and the clip test both use it, since the
// two must round edges alike.
struct RectCase {
  GfxRect Rect;
  GfxIRect Pixels;
};

TEST_F(GfxCanvasTest, SolidRectFillHasExactEdges) {
  // Edges round one by one, not position and size: 2.5 and 7.5 go to 3 and 8, so the width stays
  // 5, while 4 and 4.2 both go to 4 and leave a width of 0.
  const RectCase kCases[] = {
      {{2, 3, 7, 9}, {2, 3, 7, 9}},          // integer edges
      {{2.4f, 3.6f, 7.4f, 8.6f}, {2, 4, 7, 9}},  // edges rounded to nearest
      {{2.5f, 3.5f, 7.5f, 8.5f}, {3, 4, 8, 9}},  // halves go up
      {{7, 9, 2, 3}, {2, 3, 7, 9}},          // edges given the other way round
      {{-5, -5, 3, 30}, {0, 0, 3, 20}},      // cut to the bitmap
      {{4, 4, 4.2f, 9}, {0, 0, 0, 0}},       // rounds to nothing
  };
  for (const RectCase& C : kCases) {
    // A new surface for each case, because AreaIs also checks the pixels outside the area and
    // would trip over what the previous case drew.
    Make(20, 20);
    ASSERT_EQ(mCanvas->DrawRect(C.Rect, Solid(kRed)), EFI_SUCCESS);
    EXPECT_TRUE(AreaIs(C.Pixels, kRed, 0)) << C.Rect.Left << "," << C.Rect.Top;
  }
}

// In Rows a '#' is a lit pixel and a '.' a clear one. The six strings must match the 10 x 6
// surface the test makes, since the whole picture is compared.
struct LineCase {
  float X0, Y0, X1, Y1;
  const char* Rows[6];  // the top-left 10 x 6 pixels
};

// A line from 1 to 8 lights columns 1 to 7 in either direction. The slope from (0, 0) to (8, 2) is
// at y 0.875 at the centre of column 3 and at 1.125 at that of column 4, so it changes row there.
// The last case runs from y 1.2 to 1.4 and passes no pixel centre, so nothing is lit.
TEST_F(GfxCanvasTest, HairlinesLightOnePixelPerStep) {
  const LineCase kCases[] = {
      {1, 2, 8, 2, {"..........", "..........", ".#######..", "..........", "..........", ".........."}},
      {8, 2, 1, 2, {"..........", "..........", ".#######..", "..........", "..........", ".........."}},
      {3, 0, 3, 4, {"...#......", "...#......", "...#......", "...#......", "..........", ".........."}},
      {0, 0, 5, 5, {"#.........", ".#........", "..#.......", "...#......", "....#.....", ".........."}},
      // Across the line: the pixel under it at each pixel centre.
      {0, 0, 8, 2, {"####......", "....####..", "..........", "..........", "..........", ".........."}},
      {2.6f, 1.2f, 2.6f, 1.4f, {"..........", "..........", "..........", "..........", "..........", ".........."}},
  };
  for (const LineCase& C : kCases) {
    Make(10, 6);
    ASSERT_EQ(mCanvas->DrawLine(C.X0, C.Y0, C.X1, C.Y1, Hairline(kRed)), EFI_SUCCESS);
    std::string Want;
    for (const char* Row : C.Rows) {
      Want += std::string(Row) + "\n";
    }
    EXPECT_EQ(Picture(), Want) << C.X0 << "," << C.Y0 << " - " << C.X1 << "," << C.Y1;
  }
}

TEST_F(GfxCanvasTest, HairlineIsOnePixelWhateverTheScale) {
  Make(12, 12);
  mCanvas->Scale(3, 3);
  // The end points are scaled, to (0, 3) and (12, 3), but the width is not: row 3 alone is lit,
  // where a width of one user unit would cover three rows.
  ASSERT_EQ(mCanvas->DrawLine(0, 1, 4, 1, Hairline(kRed)), EFI_SUCCESS);
  EXPECT_TRUE(AreaIs(GfxIRect{0, 3, 12, 4}, kRed, 0));
}

// The frame stays within the pixels a fill of the same rectangle would cover: columns 1 to 6 and
// rows 1 to 4, not column 7 or row 5.
TEST_F(GfxCanvasTest, HairlineRectFramesTheInsidePixels) {
  Make(10, 8);
  ASSERT_EQ(mCanvas->DrawRect(GfxRect{1, 1, 7, 5}, Hairline(kRed)), EFI_SUCCESS);
  EXPECT_EQ(Picture(),
            "..........\n"
            ".######...\n"
            ".#....#...\n"
            ".#....#...\n"
            ".######...\n"
            "..........\n"
            "..........\n"
            "..........\n");
}

// Width 2 reaches 1 to each side of y = 5, which gives rows 4 and 5. The default cap ends flush
// with the end points, so columns 2 to 9 are lit.
TEST_F(GfxCanvasTest, WideStrokeCoversHalfTheWidthEachSide) {
  GfxPaint P = Hairline(kRed);
  P.SetStrokeWidth(2);
  ASSERT_EQ(mCanvas->DrawLine(2, 5, 10, 5, P), EFI_SUCCESS);
  EXPECT_TRUE(AreaIs(GfxIRect{2, 4, 10, 6}, kRed, 0));
  // Square caps reach one half-width further.
  Make(20, 20);
  P.SetStrokeCap(GfxStrokeCap::Square);
  ASSERT_EQ(mCanvas->DrawLine(2, 5, 10, 5, P), EFI_SUCCESS);
  EXPECT_TRUE(AreaIs(GfxIRect{1, 4, 11, 6}, kRed, 0));
}

TEST_F(GfxCanvasTest, StrokedRectOutline) {
  GfxPaint P = Hairline(kRed);
  P.SetStrokeWidth(2);
  ASSERT_EQ(mCanvas->DrawRect(GfxRect{4, 4, 12, 10}, P), EFI_SUCCESS);
  for (INT32 Y = 0; Y < 20; Y++) {
    for (INT32 X = 0; X < 20; X++) {
      // The stroke of width 2 is centred on the edge, so the outline lies between the rectangle
      // grown by 1 (3 to 13, 3 to 11) and the rectangle shrunk by 1 (5 to 11, 5 to 9).
      BOOLEAN Outer = X >= 3 && X < 13 && Y >= 3 && Y < 11;
      BOOLEAN Inner = X >= 5 && X < 11 && Y >= 5 && Y < 9;
      ASSERT_EQ(Px(X, Y), (Outer && !Inner) ? kRed : 0u) << X << "," << Y << "\n" << Picture();
    }
  }
}

TEST_F(GfxCanvasTest, StrokeAndFillCoversBothOnce) {
  GfxPaint P = Solid(0x80FF0000);
  P.SetStyle(GfxPaintStyle::StrokeAndFill);
  P.SetStrokeWidth(2);
  ASSERT_EQ(mCanvas->DrawRect(GfxRect{4, 4, 12, 10}, P), EFI_SUCCESS);
  // The fill and the stroke overlap on the rectangle's edge; the colour is
  // laid once, so the overlap is no darker.
  UINT32 Once = GfxPremultiply(0x80FF0000);
  // Laid twice, the overlap would have an alpha of 128 + 128 x 127 / 255, about 192, instead of
  // 128. A uniform area therefore proves that fill and stroke go down as a single shape.
  EXPECT_TRUE(AreaIs(GfxIRect{3, 3, 13, 11}, Once, 0));
}

TEST_F(GfxCanvasTest, RoundRectCornersAreCutSymmetrically) {
  Make(20, 20);
  ASSERT_EQ(mCanvas->DrawRoundRect(GfxRect{0, 0, 20, 20}, 6, 6, Solid(kRed)), EFI_SUCCESS);
  // The corner pixels stay empty, the edge middles are filled.
  EXPECT_EQ(Px(0, 0), 0u);
  // The corner's circle is centred on (6, 6). The centre of this pixel, (1.5, 1.5), is 6.4 away
  // and outside the radius of 6; that of pixel (3, 3) is 3.5 away and inside.
  EXPECT_EQ(Px(1, 1), 0u);
  EXPECT_EQ(Px(10, 0), kRed);
  EXPECT_EQ(Px(0, 10), kRed);
  EXPECT_EQ(Px(3, 3), kRed);
  for (INT32 Y = 0; Y < 20; Y++) {
    for (INT32 X = 0; X < 20; X++) {
      UINT32 P = Px(X, Y);
      ASSERT_TRUE(P == 0 || P == kRed) << "no anti-aliasing by default";
      ASSERT_EQ(P, Px(19 - X, Y)) << X << "," << Y;
      ASSERT_EQ(P, Px(X, 19 - Y)) << X << "," << Y;
      // Swapping X and Y is a valid check because the shape is square and both radii are equal; it
      // would fail for a correct shape with Rx different from Ry.
      ASSERT_EQ(P, Px(Y, X)) << X << "," << Y;
    }
  }
  // A rounded corner of radius 6 removes (1 - pi/4) x 36 = 7.7 pixels.
  INT32 Cut = 400 - Count(kRed);
  // Four corners of about 7.7 pixels make roughly 31. The range of 24 to 40 leaves room for how
  // whole pixels fall along the curve.
  EXPECT_GE(Cut, 4 * 6);
  EXPECT_LE(Cut, 4 * 10);
}

TEST_F(GfxCanvasTest, CircleIsRoundAndAntiAliasOnlyWhenAsked) {
  Make(40, 40);
  ASSERT_EQ(mCanvas->DrawCircle(20, 20, 10, Solid(kRed)), EFI_SUCCESS);
  INT32 Area = Count(kRed);
  // Red and clear pixels together make up all 40 x 40, so no pixel is partly covered. The smooth
  // circle further down is checked by the opposite: what is left after both counts are the blended
  // edge pixels.
  EXPECT_EQ(Area + Count(0), 1600);
  EXPECT_NEAR(Area, 314, 10);
  EXPECT_EQ(Px(20, 20), kRed);
  // The circle spans y 10 to 30, so row 9 lies just outside it and row 10 is the first one
  // covered.
  EXPECT_EQ(Px(20, 9), 0u);
  EXPECT_EQ(Px(20, 10), kRed);
  Make(40, 40);
  GfxPaint Smooth = Solid(kRed);
  Smooth.SetAntiAlias(TRUE);
  ASSERT_EQ(mCanvas->DrawCircle(20, 20, 10, Smooth), EFI_SUCCESS);
  EXPECT_GT(1600 - Count(kRed) - Count(0), 20) << "edge pixels are partly covered";
}

TEST_F(GfxCanvasTest, SourceOverIsExactPremultipliedMaths) {
  const GfxColor kDst[] = {0xFFFFFFFF, 0xFF204060, 0x80402010, 0x00000000};
  const GfxColor kSrc[] = {0x80FF0000, 0x01FFFFFF, 0xFE123456, 0x40808080, 0xFF00FF00};
  for (GfxColor D : kDst) {
    for (GfxColor S : kSrc) {
      Make(2, 1, D);
      ASSERT_EQ(mCanvas->DrawRect(GfxRect{0, 0, 1, 1}, Solid(S)), EFI_SUCCESS);
      UINT32 Sp = GfxPremultiply(S);
      UINT32 Dp = GfxPremultiply(D);
      // Source and destination are both premultiplied, so each channel, alpha included, follows
      // one formula: source + destination x (255 - source alpha) / 255. The loop can then treat
      // the four bytes alike.
      UINT32 Inv = 255 - (Sp >> 24);
      UINT32 Want = 0;
      for (int Shift = 0; Shift < 32; Shift += 8) {
        UINT32 C = ((Sp >> Shift) & 0xFF) + GfxMulDiv255((Dp >> Shift) & 0xFF, Inv);
        Want |= C << Shift;
      }
      EXPECT_EQ(GfxHex(Px(0, 0)), GfxHex(Want)) << GfxHex(S) << " over " << GfxHex(D);
      EXPECT_EQ(Px(1, 0), Dp);
    }
  }
  // One case by hand: half-transparent red over white.
  Make(1, 1, kWhite);
  mCanvas->DrawRect(GfxRect{0, 0, 1, 1}, Solid(0x80FF0000));
  // The source premultiplies to 80800000 and leaves 127 / 255 of the white, which is 7F in each
  // channel. Alpha and red add up to 80 + 7F = FF; green and blue keep 7F.
  EXPECT_EQ(GfxHex(Px(0, 0)), "FFFF7F7F");
}

// Tolerance is the difference allowed in each channel, not over the whole pixel. The table allows
// 0 up to Plus and 1 from Multiply on.
struct ModeCase {
  GfxTransferMode Mode;
  UINT32 Want;
  UINT32 Tolerance;
};

// Source: red at alpha 0x80 (premultiplied 80800000); destination: opaque
// blue. Results by the formulas in gfx_transfer_mode.h.
const ModeCase kModeCases[] = {
    {GfxTransferMode::Clear, 0x00000000, 0},    {GfxTransferMode::Src, 0x80800000, 0},
    {GfxTransferMode::Dst, 0xFF0000FF, 0},      {GfxTransferMode::SrcOver, 0xFF80007F, 0},
    {GfxTransferMode::DstOver, 0xFF0000FF, 0},  {GfxTransferMode::SrcIn, 0x80800000, 0},
    {GfxTransferMode::DstIn, 0x80000080, 0},    {GfxTransferMode::SrcOut, 0x00000000, 0},
    {GfxTransferMode::DstOut, 0x7F00007F, 0},   {GfxTransferMode::SrcATop, 0xFF80007F, 0},
    {GfxTransferMode::DstATop, 0x80000080, 0},  {GfxTransferMode::Xor, 0x7F00007F, 0},
    {GfxTransferMode::Plus, 0xFF8000FF, 0},     {GfxTransferMode::Multiply, 0xFF00007F, 1},
    {GfxTransferMode::Screen, 0xFF8000FF, 1},   {GfxTransferMode::Darken, 0xFF00007F, 1},
    {GfxTransferMode::Lighten, 0xFF8000FF, 1},  {GfxTransferMode::Difference, 0xFF8000FF, 1},
    {GfxTransferMode::Exclusion, 0xFF8000FF, 1},
};

::testing::AssertionResult Near(UINT32 Got, UINT32 Want, UINT32 Tolerance) {
  // Channels are compared one at a time as signed numbers, so that a result one below the wanted
  // value gives -1 and not a huge unsigned difference. The failure message shows both whole
  // pixels.
  for (int Shift = 0; Shift < 32; Shift += 8) {
    INT32 D = static_cast<INT32>((Got >> Shift) & 0xFF) - static_cast<INT32>((Want >> Shift) & 0xFF);
    if (D > static_cast<INT32>(Tolerance) || -D > static_cast<INT32>(Tolerance)) {
      return ::testing::AssertionFailure() << GfxHex(Got) << " is not " << GfxHex(Want);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(GfxCanvasTest, TransferModesOnKnownPixelsTouchOnlyTheShape) {
  for (const ModeCase& C : kModeCases) {
    Make(4, 1, 0xFF0000FF);
    GfxPaint P = Solid(0x80FF0000);
    P.SetTransferMode(C.Mode);
    ASSERT_EQ(mCanvas->DrawRect(GfxRect{0, 0, 2, 1}, P), EFI_SUCCESS);
    EXPECT_TRUE(Near(Px(0, 0), C.Want, C.Tolerance)) << "mode " << int(C.Mode);
    EXPECT_TRUE(Near(Px(1, 0), C.Want, C.Tolerance)) << "mode " << int(C.Mode);
    // Some Cairo operators, such as IN and DEST_IN, also change the target where the source has no
    // coverage. These two pixels lie beyond the rectangle and must keep the opaque blue in every
    // mode.
    EXPECT_EQ(GfxHex(Px(2, 0)), "FF0000FF") << "mode " << int(C.Mode) << " reached outside the shape";
    EXPECT_EQ(GfxHex(Px(3, 0)), "FF0000FF") << "mode " << int(C.Mode);
  }
}

TEST_F(GfxCanvasTest, TransferModesOfStrokesTouchOnlyTheStroke) {
  for (const ModeCase& C : kModeCases) {
    Make(6, 6, 0xFF0000FF);
    GfxPaint P = Solid(0x80FF0000);
    P.SetTransferMode(C.Mode);
    P.SetStyle(GfxPaintStyle::Stroke);
    P.SetStrokeWidth(2);
    ASSERT_EQ(mCanvas->DrawLine(0, 3, 6, 3, P), EFI_SUCCESS);
    for (INT32 Y = 0; Y < 6; Y++) {
      // The stroke of width 2 at y = 3 covers rows 2 and 3. The pixel (Y, Y) samples every row
      // once, at a different column each time, which is enough for a line spanning the full width.
      BOOLEAN In = Y == 2 || Y == 3;
      EXPECT_TRUE(Near(Px(Y, Y), In ? C.Want : 0xFF0000FF, In ? C.Tolerance : 0)) << "mode " << int(C.Mode)
                                                                                  << " row " << Y;
    }
  }
}

TEST_F(GfxCanvasTest, ClearAndDrawColorFillTheClip) {
  Make(8, 8, kWhite);
  mCanvas->ClipRect(GfxRect{2, 2, 6, 5});
  ASSERT_EQ(mCanvas->Clear(0x00000000), EFI_SUCCESS);
  EXPECT_TRUE(AreaIs(GfxIRect{2, 2, 6, 5}, 0, kWhite));
  // Clear has replaced the white inside the clip with transparent pixels, alpha included, so
  // source-over now leaves exactly the premultiplied colour. Over remaining white the result would
  // be opaque.
  ASSERT_EQ(mCanvas->DrawColor(0x80FF0000), EFI_SUCCESS);
  EXPECT_TRUE(AreaIs(GfxIRect{2, 2, 6, 5}, GfxPremultiply(0x80FF0000), kWhite));
}

TEST_F(GfxCanvasTest, RectClipEdgesRoundLikeFills) {
  const RectCase kCases[] = {
      {{3, 3, 7, 7}, {3, 3, 7, 7}},
      {{2.5f, 2.4f, 7.5f, 7.6f}, {3, 2, 8, 8}},
      {{-10, 5, 30, 6}, {0, 5, 20, 6}},
  };
  for (const RectCase& C : kCases) {
    Make(20, 20);
    EXPECT_TRUE(mCanvas->ClipRect(C.Rect));
    mCanvas->DrawColor(kRed);
    EXPECT_TRUE(AreaIs(C.Pixels, kRed, 0));
    GfxIRect Bounds;
    ASSERT_TRUE(mCanvas->GetDeviceClipBounds(&Bounds));
    EXPECT_EQ(Bounds.Left, C.Pixels.Left);
    EXPECT_EQ(Bounds.Right, C.Pixels.Right);
  }
  // Clips intersect; disjoint ones leave nothing.
  Make(20, 20);
  EXPECT_TRUE(mCanvas->ClipRect(GfxRect{0, 0, 10, 10}));
  EXPECT_TRUE(mCanvas->ClipRect(GfxRect{5, 5, 15, 15}));
  mCanvas->DrawColor(kRed);
  EXPECT_TRUE(AreaIs(GfxIRect{5, 5, 10, 10}, kRed, 0));
  // The clip is already down to 5 to 10 in both directions, so a rectangle starting at 12 shares
  // nothing with it. The FALSE result reports the empty clip, not a refused argument.
  EXPECT_FALSE(mCanvas->ClipRect(GfxRect{12, 12, 14, 14}));
  EXPECT_TRUE(mCanvas->IsClipEmpty());
}

TEST_F(GfxCanvasTest, PathClipsFollowTheFillRule) {
  GfxPath Ring;
  Ring.AddRect(GfxRect{2, 2, 12, 12});
  Ring.AddRect(GfxRect{5, 5, 9, 9});
  // Both rectangles are added in the same direction, so under a winding rule the inner one would
  // count twice and be filled. Even-odd is what makes it a hole.
  Ring.SetFillType(GfxFillType::EvenOdd);
  EXPECT_TRUE(mCanvas->ClipPath(Ring));
  mCanvas->DrawColor(kRed);
  for (INT32 Y = 0; Y < 20; Y++) {
    for (INT32 X = 0; X < 20; X++) {
      BOOLEAN Outer = X >= 2 && X < 12 && Y >= 2 && Y < 12;
      BOOLEAN Hole = X >= 5 && X < 9 && Y >= 5 && Y < 9;
      ASSERT_EQ(Px(X, Y), (Outer && !Hole) ? kRed : 0u) << X << "," << Y << "\n" << Picture();
    }
  }
  // A triangle clip: hard edges, the diagonal's pixels by their centres
  // (a centre on the right-hand edge is inside).
  Make(10, 10);
  GfxPath Triangle;
  Triangle.MoveTo(0, 0);
  Triangle.LineTo(10, 0);
  Triangle.LineTo(0, 10);
  Triangle.Close();
  mCanvas->ClipPath(Triangle);
  mCanvas->DrawColor(kRed);
  for (INT32 Y = 0; Y < 10; Y++) {
    for (INT32 X = 0; X < 10; X++) {
      // The centre of pixel (X, Y) is at X + 0.5, Y + 0.5, and the slanted edge is x + y = 10. A
      // pixel is therefore inside when X + Y + 1 is at most 10, and those with X + Y = 9 have
      // their centre right on the edge.
      ASSERT_EQ(Px(X, Y), X + Y <= 9 ? kRed : 0u) << X << "," << Y << "\n" << Picture();
    }
  }
}

TEST_F(GfxCanvasTest, SaveRestoreAndTheGuardUndoMatrixAndClip) {
  EXPECT_EQ(mCanvas->GetSaveCount(), 1);
  {
    // The guard remembers the count before its own save, 1, so leaving the block undoes the Save
    // made inside it as well as its own.
    GfxCanvasGuard Guard(mCanvas.get());
    EXPECT_EQ(mCanvas->GetSaveCount(), 2);
    mCanvas->Translate(5, 5);
    mCanvas->ClipRect(GfxRect{0, 0, 2, 2});
    INT32 Inner = mCanvas->Save();
    EXPECT_EQ(Inner, 2);
    mCanvas->Scale(2, 2);
    EXPECT_EQ(mCanvas->GetTotalMatrix().Sx, 2);
    // The guard restores the inner save too.
  }
  EXPECT_EQ(mCanvas->GetSaveCount(), 1);
  EXPECT_TRUE(mCanvas->GetTotalMatrix().IsIdentity());
  GfxIRect Bounds;
  ASSERT_TRUE(mCanvas->GetDeviceClipBounds(&Bounds));
  EXPECT_EQ(Bounds.Right, 20);
  mCanvas->Restore();  // nothing saved: no effect
  EXPECT_EQ(mCanvas->GetSaveCount(), 1);
  mCanvas->Save();
  mCanvas->Save();
  mCanvas->Save();
  // Three saves bring the count to 4. Restoring to 2 undoes the last two and keeps the first.
  mCanvas->RestoreToCount(2);
  EXPECT_EQ(mCanvas->GetSaveCount(), 2);
}

TEST_F(GfxCanvasTest, RotateAboutAPointLandsPixelsExactly) {
  // (x, y) turns a quarter clockwise about (10, 10) to (20 - y, x).
  mCanvas->RotateAbout(90, 10, 10);
  ASSERT_EQ(mCanvas->DrawRect(GfxRect{10, 10, 14, 12}, Solid(kRed)), EFI_SUCCESS);
  EXPECT_TRUE(AreaIs(GfxIRect{8, 10, 10, 14}, kRed, 0));
  const GfxMatrix& M = mCanvas->GetTotalMatrix();
  // Exact comparison is intended: a cosine of 90 degrees taken in floating point leaves a tiny
  // remainder instead of 0, and the matrix would then no longer map rectangles to rectangles. M
  // refers to the canvas's own matrix, so it is read before Make starts afresh.
  EXPECT_EQ(M.Sx, 0);
  EXPECT_EQ(M.Kx, -1);
  EXPECT_EQ(M.Ky, 1);
  // A half turn and three quarters are as exact.
  Make(20, 20);
  mCanvas->RotateAbout(180, 10, 10);
  mCanvas->DrawRect(GfxRect{10, 10, 14, 12}, Solid(kRed));
  // A half turn takes (x, y) to (20 - x, 20 - y), so 10 to 14 becomes 6 to 10 and 10 to 12 becomes
  // 8 to 10. The turn by -90 further down takes it to (y, 20 - x).
  EXPECT_TRUE(AreaIs(GfxIRect{6, 8, 10, 10}, kRed, 0));
  Make(20, 20);
  mCanvas->RotateAbout(-90, 10, 10);
  mCanvas->DrawRect(GfxRect{10, 10, 14, 12}, Solid(kRed));
  EXPECT_TRUE(AreaIs(GfxIRect{10, 6, 12, 10}, kRed, 0));
}

TEST_F(GfxCanvasTest, RotatedBitmapPixelsLandExactly) {
  GfxBitmapPtr Src(GfxBitmap::Create(GfxPixelFormat::Argb8888, 3, 2));
  ASSERT_NE(Src, nullptr);
  for (INT32 Y = 0; Y < 2; Y++) {
    for (INT32 X = 0; X < 3; X++) {
      // Red holds the column and green the row, so each of the six pixels differs and a flipped or
      // transposed result shows up. They are opaque, so premultiplying would not change them.
      Src->SetPixel(X, Y, 0xFF000000 | (X << 16) | (Y << 8) | 0x55);
    }
  }
  // In these tests pixels written with SetPixel or Row8 are followed by this call before the
  // bitmap is drawn.
  Src->NotifyPixelsChanged();
  mCanvas->RotateAbout(90, 10, 10);
  ASSERT_EQ(mCanvas->DrawBitmap(*Src, 10, 10, nullptr), EFI_SUCCESS);
  for (INT32 Y = 0; Y < 2; Y++) {
    for (INT32 X = 0; X < 3; X++) {
      // Pixel (10 + X, 10 + Y) of user space lands on device (9 - Y, 10 + X).
      EXPECT_EQ(GfxHex(Px(9 - Y, 10 + X)), GfxHex(Src->GetPixel(X, Y))) << X << "," << Y;
    }
  }
  EXPECT_EQ(Count(0), 400 - 6);
}

TEST_F(GfxCanvasTest, ScaleAndTranslateMapRects) {
  mCanvas->Translate(1, 2);
  mCanvas->Scale(2, 3);
  // The scale was added last and so applies to the points first: x becomes 2x + 1 and y becomes 3y
  // + 2. Columns 1 to 3 map to 3 to 7 and rows 1 to 2 to 5 to 8.
  ASSERT_EQ(mCanvas->DrawRect(GfxRect{1, 1, 3, 2}, Solid(kRed)), EFI_SUCCESS);
  EXPECT_TRUE(AreaIs(GfxIRect{3, 5, 7, 8}, kRed, 0));
  GfxRect Local;
  ASSERT_TRUE(mCanvas->GetLocalClipBounds(&Local));
  // The 20 x 20 clip goes through the inverse: (0 - 1) / 2 = -0.5, (20 - 1) / 2 = 9.5 and (20 - 2)
  // / 3 = 6. QuickReject below follows from it: x = 10 lies past 9.5, x = 9 does not.
  EXPECT_FLOAT_EQ(Local.Left, -0.5f);
  EXPECT_FLOAT_EQ(Local.Right, 9.5f);
  EXPECT_FLOAT_EQ(Local.Bottom, 6.0f);
  EXPECT_TRUE(mCanvas->QuickReject(GfxRect{10, 0, 12, 2}));
  EXPECT_FALSE(mCanvas->QuickReject(GfxRect{9, 0, 12, 2}));
}

TEST_F(GfxCanvasTest, SingularMatrixDrawsNothingUntilRestored) {
  mCanvas->Save();
  // A zero scale is finite, so it is accepted and becomes the current matrix; drawing then
  // succeeds without effect. The infinite translation below is a different case, refused with
  // FALSE.
  mCanvas->Scale(0, 1);
  EXPECT_EQ(mCanvas->DrawRect(GfxRect{0, 0, 10, 10}, Solid(kRed)), EFI_SUCCESS);
  EXPECT_EQ(mCanvas->DrawColor(kRed), EFI_SUCCESS);
  EXPECT_EQ(Count(0), 400);
  EXPECT_FALSE(mCanvas->Translate(1.0f / 0.0f, 0));
  mCanvas->Restore();
  EXPECT_EQ(mCanvas->DrawRect(GfxRect{0, 0, 10, 10}, Solid(kRed)), EFI_SUCCESS);
  EXPECT_EQ(Count(kRed), 100);
}

TEST_F(GfxCanvasTest, BitmapDrawsSampleNearestUnlessFiltered) {
  GfxBitmapPtr Src(GfxBitmap::Create(GfxPixelFormat::Argb8888, 2, 2));
  const UINT32 kPixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int I = 0; I < 4; I++) {
    Src->SetPixel(I % 2, I / 2, kPixels[I]);
  }
  Src->NotifyPixelsChanged();
  ASSERT_EQ(mCanvas->DrawBitmapRect(*Src, nullptr, GfxRect{4, 4, 8, 8}, nullptr), EFI_SUCCESS);
  for (INT32 Y = 4; Y < 8; Y++) {
    for (INT32 X = 4; X < 8; X++) {
      // Each source pixel covers a 2 x 2 block of the target. Device (6, 4), for example, gives
      // index 0 x 2 + 1 = 1, the green pixel.
      EXPECT_EQ(Px(X, Y), kPixels[((Y - 4) / 2) * 2 + (X - 4) / 2]) << X << "," << Y;
    }
  }
  EXPECT_EQ(Count(0), 400 - 16);
  // A subset: the right column only, stretched to 1 x 4 pixels at (0, 0).
  GfxIRect Column{1, 0, 2, 2};
  ASSERT_EQ(mCanvas->DrawBitmapRect(*Src, &Column, GfxRect{0, 0, 1, 4}, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Px(0, 0), kPixels[1]);
  EXPECT_EQ(Px(0, 1), kPixels[1]);
  EXPECT_EQ(Px(0, 2), kPixels[3]);
  EXPECT_EQ(Px(0, 3), kPixels[3]);
  EXPECT_EQ(Px(1, 0), 0u);
  // Filtering blends the neighbours in the middle of the stretch.
  Make(20, 20);
  GfxPaint Filtered;
  Filtered.SetFilterBitmap(TRUE);
  ASSERT_EQ(mCanvas->DrawBitmapRect(*Src, nullptr, GfxRect{0, 0, 8, 8}, &Filtered), EFI_SUCCESS);
  // At four times the size, the centre of column 3 falls at 3.5 / 4 = 0.875 in the source, between
  // the pixel centres 0.5 and 1.5, so red and green mix. Column 0 falls at 0.125, outside the
  // first centre, where the edge colour must be kept instead of blending with transparency.
  UINT32 Mid = Px(3, 0);
  EXPECT_NE(Mid, kPixels[0]);
  EXPECT_NE(Mid, kPixels[1]);
  EXPECT_EQ(Px(0, 0), kPixels[0]) << "the edge does not fade";
}

TEST_F(GfxCanvasTest, BitmapDrawWithPaintAlpha) {
  Make(4, 4, kWhite);
  GfxBitmapPtr Src(GfxBitmap::Create(GfxPixelFormat::Argb8888, 2, 2));
  Src->Erase(0xFF0000FF);
  GfxPaint Half;
  Half.SetColor(0x80000000);  // only the alpha counts
  ASSERT_EQ(mCanvas->DrawBitmap(*Src, 1, 1, &Half), EFI_SUCCESS);
  // The paint's alpha turns the blue into 80000080, which leaves 7F of the white in red and green
  // and adds up to FF in blue. Were the paint's black used as well, blue would not reach FF.
  EXPECT_EQ(GfxHex(Px(1, 1)), "FF7F7FFF");
  EXPECT_EQ(GfxHex(Px(2, 2)), "FF7F7FFF");
  EXPECT_EQ(Px(0, 0), kWhite);
  EXPECT_EQ(Px(3, 3), kWhite);
}

TEST_F(GfxCanvasTest, A8BitmapIsCoverageOfThePaintColour) {
  GfxBitmapPtr Mask(GfxBitmap::Create(GfxPixelFormat::A8, 2, 1));
  Mask->SetPixel(0, 0, 0xFF000000);
  Mask->SetPixel(1, 0, 0x80000000);
  Mask->NotifyPixelsChanged();
  // The cast gives the temporary paint a name whose address can be taken. The temporary lives
  // until the end of the full expression, so the pointer is valid during the call but must not be
  // kept.
  ASSERT_EQ(mCanvas->DrawBitmap(*Mask, 3, 3, &static_cast<const GfxPaint&>(Solid(kRed))), EFI_SUCCESS);
  EXPECT_EQ(Px(3, 3), kRed);
  EXPECT_EQ(GfxHex(Px(4, 3)), "80800000");
  EXPECT_EQ(Count(0), 398);
}

TEST_F(GfxCanvasTest, LayerIsComposedBackWithItsAlpha) {
  Make(10, 4, kWhite);
  EXPECT_EQ(mCanvas->SaveLayerAlpha(nullptr, 0x80), 1);
  EXPECT_EQ(mCanvas->GetSaveCount(), 2);
  // Two overlapping opaque rectangles: the layer flattens them first.
  mCanvas->DrawRect(GfxRect{0, 0, 6, 4}, Solid(kRed));
  mCanvas->DrawRect(GfxRect{3, 0, 9, 4}, Solid(kRed));
  EXPECT_EQ(Px(4, 0), kWhite) << "nothing reaches the bitmap before the restore";
  mCanvas->Restore();
  EXPECT_EQ(GfxHex(Px(1, 1)), "FFFF7F7F");
  // Two half-transparent rectangles drawn without a layer would leave 7F x 7F / FF = 3F in green
  // and blue here. The same value as at (1, 1) shows the alpha was applied once, to the flattened
  // layer.
  EXPECT_EQ(GfxHex(Px(4, 1)), "FFFF7F7F");
  EXPECT_EQ(GfxHex(Px(9, 1)), "FFFFFFFF");
  // Bounds cut the layer.
  Make(10, 4, kWhite);
  GfxRect Bounds{0, 0, 2, 4};
  mCanvas->SaveLayerAlpha(&Bounds, 0xFF);
  mCanvas->DrawColor(kRed);
  mCanvas->Restore();
  EXPECT_TRUE(AreaIs(GfxIRect{0, 0, 2, 4}, kRed, kWhite));
}

TEST_F(GfxCanvasTest, PointsInEachMode) {
  const GfxPoint kPts[] = {{1, 1}, {5, 1}, {5, 4}};
  Make(8, 6);
  ASSERT_EQ(mCanvas->DrawPoints(GfxPointMode::Points, 3, kPts, Hairline(kRed)), EFI_SUCCESS);
  EXPECT_EQ(Count(kRed), 3);
  EXPECT_EQ(Px(5, 4), kRed);
  Make(8, 6);
  ASSERT_EQ(mCanvas->DrawPoints(GfxPointMode::Polygon, 3, kPts, Hairline(kRed)), EFI_SUCCESS);
  // Each segment runs up to its end pixel; the next one starts there.
  EXPECT_EQ(Picture(),
            "........\n"
            ".#####..\n"
            ".....#..\n"
            ".....#..\n"
            "........\n"
            "........\n");
  Make(8, 6);
  ASSERT_EQ(mCanvas->DrawPoints(GfxPointMode::Lines, 3, kPts, Hairline(kRed)), EFI_SUCCESS);
  // The first two points make a line lighting columns 1 to 4. As a polygon the same points light
  // the corner (5, 1) as well, but there only as the start of the second segment, and the last
  // point (5, 4) stays clear.
  EXPECT_EQ(Count(kRed), 4) << "the odd point is left out";
  EXPECT_EQ(mCanvas->DrawPoints(GfxPointMode::Lines, 2, nullptr, Hairline(kRed)), EFI_INVALID_PARAMETER);
}

TEST_F(GfxCanvasTest, BadArgumentsAreRefused) {
  EXPECT_EQ(GfxCanvas::Create(nullptr), nullptr);
  const float kNan = 0.0f / 0.0f;
  EXPECT_EQ(mCanvas->DrawRect(GfxRect{0, 0, kNan, 2}, Solid(kRed)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mCanvas->DrawLine(0, 0, kNan, 2, Solid(kRed)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mCanvas->DrawCircle(0, 0, kNan, Solid(kRed)), EFI_INVALID_PARAMETER);
  // A refused rectangle empties the clip instead of leaving it as it was, so later drawing shows
  // nothing rather than spilling over a larger area.
  EXPECT_FALSE(mCanvas->ClipRect(GfxRect{0, 0, kNan, 2}));
  EXPECT_TRUE(mCanvas->IsClipEmpty());
  EXPECT_EQ(Count(0), 400);
}

}  // namespace

namespace {

// A mask of W x H whose coverage runs through every value (and 0 and 255).
GfxBitmapPtr RampMask(INT32 W, INT32 H) {
  GfxBitmapPtr Mask(GfxBitmap::Create(GfxPixelFormat::A8, W, H));
  for (INT32 Y = 0; Y < H; Y++) {
    for (INT32 X = 0; X < W; X++) {
      // The sum wraps to 8 bits: X = 3, Y = 2 gives 111 + 202 + 6 = 319, stored as 63.
      // Neighbouring pixels differ widely, so a mask read one pixel or row off would show.
      Mask->Row8(Y)[X] = static_cast<UINT8>((X * 37 + Y * 101 + (X * Y) % 7) & 0xFF);
    }
  }
  Mask->Row8(0)[0] = 0;
  // Set after the loop so that full coverage is certain at the last pixel; the restore and layer
  // test reads exactly that pixel.
  Mask->Row8(H - 1)[W - 1] = 255;
  Mask->NotifyPixelsChanged();
  return Mask;
}

// A target of W x H of varied pixels: opaque, translucent and clear ones.
GfxBitmapPtr VariedTarget(INT32 W, INT32 H, UINT32 Seed) {
  GfxBitmapPtr Target(GfxBitmap::Create(GfxPixelFormat::Argb8888, W, H));
  for (INT32 Y = 0; Y < H; Y++) {
    for (INT32 X = 0; X < W; X++) {
      // The unsigned products wrap, and the result depends on nothing but position and seed. Calls
      // with the same arguments thus give identical bitmaps, which the comparison of the two
      // drawing routes needs.
      UINT32 V = (static_cast<UINT32>(X) * 2654435761u) ^ (static_cast<UINT32>(Y) * 40503u) ^ Seed;
      // The top byte modulo 3 picks the kind of pixel: 0 opaque, 1 clear, 2 its own value as
      // alpha. A top byte of 0x50, which is 80, leaves 2 and so becomes a pixel of alpha 0x50.
      UINT32 A = (V >> 24) % 3 == 0 ? 0xFF : (V >> 24) % 3 == 1 ? 0 : (V >> 24);
      Target->SetPixel(X, Y, GfxPremultiply((A << 24) | (V & 0xFFFFFF)));
    }
  }
  Target->NotifyPixelsChanged();
  return Target;
}

}  // namespace

// The blend straight into the target (a rectangular clip, no layer) gives
// the pixels Cairo's mask gives (forced by a clip of a path): for opaque and
// translucent colours, masks cut by the target's edges, the clip and the
// Within rectangle.
TEST(GfxCanvasCoverageTest, DirectBlendMatchesCairosMask) {
  // Left and Top place the mask, while Clip and Within are device rectangles. HasWithin tells a
  // missing limit, passed as null, from a given one. The far-outside position still fits in INT32
  // after adding the mask's 23 columns.
  struct Case {
    const char* Name;
    GfxColor Color;
    INT32 Left, Top;
    GfxIRect Clip;
    bool HasWithin;
    GfxIRect Within;
  } Cases[] = {
      {"opaque inside", 0xFFE0E0E0, 4, 5, {0, 0, 40, 30}, false, {}},
      {"translucent", 0x80FF4020, 4, 5, {0, 0, 40, 30}, false, {}},
      {"clear colour", 0x00FFFFFF, 4, 5, {0, 0, 40, 30}, false, {}},
      {"cut by the target's edges", 0xFF3060A0, -7, 20, {0, 0, 40, 30}, false, {}},
      {"cut by the clip", 0xC0102030, 4, 5, {10, 8, 25, 16}, false, {}},
      {"cut by Within", 0xFFFFFFFF, 4, 5, {0, 0, 40, 30}, true, {6, 9, 14, 12}},
      {"clip and Within apart", 0xFFFFFFFF, 4, 5, {0, 0, 10, 10}, true, {20, 20, 30, 30}},
      {"far outside", 0xFFFFFFFF, 2000000000, -2000000000, {0, 0, 40, 30}, false, {}},
  };
  GfxBitmapPtr Mask = RampMask(23, 17);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    GfxBitmapPtr Direct = VariedTarget(40, 30, 7);
    GfxBitmapPtr ByCairo = VariedTarget(40, 30, 7);
    GfxCanvasPtr DirectCanvas(GfxCanvas::Create(Direct.get()));
    GfxCanvasPtr CairoCanvas(GfxCanvas::Create(ByCairo.get()));
    GfxRect Clip = {static_cast<float>(C.Clip.Left), static_cast<float>(C.Clip.Top), static_cast<float>(C.Clip.Right),
                    static_cast<float>(C.Clip.Bottom)};
    DirectCanvas->ClipRect(Clip);
    GfxPath Path;
    Path.AddRect(Clip);
    // The path is the same whole-pixel rectangle as the other canvas's clip, so both let the same
    // pixels through and any difference comes from the blending itself.
    CairoCanvas->ClipPath(Path);
    const GfxIRect* Within = C.HasWithin ? &C.Within : nullptr;
    ASSERT_EQ(DirectCanvas->DrawCoverage(*Mask, C.Left, C.Top, C.Color, Within), EFI_SUCCESS);
    ASSERT_EQ(CairoCanvas->DrawCoverage(*Mask, C.Left, C.Top, C.Color, Within), EFI_SUCCESS);
    UINTN Changed = 0;
    // A third identical bitmap stands for the state before drawing. Without it, two routes that
    // both drew nothing would agree and pass.
    GfxBitmapPtr Before = VariedTarget(40, 30, 7);
    for (INT32 Y = 0; Y < 30; Y++) {
      for (INT32 X = 0; X < 40; X++) {
        ASSERT_EQ(GfxHex(Direct->GetPixel(X, Y)), GfxHex(ByCairo->GetPixel(X, Y))) << X << "," << Y;
        Changed += Direct->GetPixel(X, Y) != Before->GetPixel(X, Y);
      }
    }
    // Names the ways the table has of showing nothing: a zero alpha, a mask starting right of the
    // target, and a clip ending left of Within. A new case that is hidden otherwise, such as a
    // mask wholly above the target, needs its own term here.
    bool Visible = C.Color >> 24 != 0 && C.Left < 40 && !(C.HasWithin && C.Clip.Right < C.Within.Left);
    EXPECT_EQ(Changed != 0, Visible);
  }
}

// Save and Restore bring the rectangle of the clip back; an open layer
// sends the mask to the layer, composed when it closes.
TEST(GfxCanvasCoverageTest, TheClipComesBackWithRestoreAndLayersStillCompose) {
  GfxBitmapPtr Mask = RampMask(20, 20);
  GfxBitmapPtr Target(GfxBitmap::Create(GfxPixelFormat::Argb8888, 20, 20));
  GfxCanvasPtr Canvas(GfxCanvas::Create(Target.get()));
  INT32 Saved = Canvas->Save();
  Canvas->ClipRect(GfxRect{0, 0, 5, 5});
  Canvas->RestoreToCount(Saved);
  ASSERT_EQ(Canvas->DrawCoverage(*Mask, 0, 0, 0xFFFFFFFF), EFI_SUCCESS);
  EXPECT_EQ(Target->GetPixel(19, 19), 0xFFFFFFFFu) << "the clip of the restored state is gone";
  // Clears the white left by the first draw, so that a zero at (19, 19) while the layer is open
  // means something.
  Target->Erase(0);
  Canvas->SaveLayerAlpha(nullptr, 128);
  ASSERT_EQ(Canvas->DrawCoverage(*Mask, 0, 0, 0xFFFFFFFF), EFI_SUCCESS);
  EXPECT_EQ(Target->GetPixel(19, 19), 0u) << "drawn into the layer, not the target";
  Canvas->Restore();
  // Full coverage of opaque white in the layer, composed with 128 over a clear target, leaves an
  // alpha of 128; one step either way is allowed for rounding.
  EXPECT_NEAR(static_cast<int>(GfxColorA(Target->GetPixel(19, 19))), 128, 1);
}
