// Path building, and the scalar and matrix helpers the canvas rests on.
#include "gui/gfx/gfx_path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui/gfx/gfx_geometry.h"
#include "gui/gfx/gfx_math.h"

namespace {

TEST(GfxPathTest, ContoursAndVerbs) {
  GfxPath P;
  EXPECT_TRUE(P.IsEmpty());
  // A line without a contour starts one at the origin.
  ASSERT_TRUE(P.LineTo(4, 0));
  ASSERT_TRUE(P.QuadTo(5, 1, 4, 2));
  ASSERT_TRUE(P.Close());
  ASSERT_TRUE(P.CubicTo(1, 1, 2, 2, 3, 3));  // after a close: from the last move point
  ASSERT_EQ(P.VerbCount(), 6u);
  const GfxPathVerb kVerbs[] = {GfxPathVerb::Move, GfxPathVerb::Line, GfxPathVerb::Quad,
                                GfxPathVerb::Close, GfxPathVerb::Move, GfxPathVerb::Cubic};
  for (UINTN I = 0; I < 6; I++) {
    EXPECT_EQ(P.Verb(I), kVerbs[I]) << I;
  }
  // Moves and lines store one point, the quad two, the cubic three and the close none.
  EXPECT_EQ(P.PointCount(), 1u + 1 + 2 + 1 + 3);
  // Index 4 follows the 1 + 1 + 2 points of the first contour and is the Move implied by the
  // cubic. MoveTo was never called, so it is the origin.
  EXPECT_EQ(P.Points()[4].X, 0);
  GfxRect B;
  ASSERT_TRUE(P.GetBounds(&B));
  // The right edge comes from the quad's control point (5, 1), which the curve itself does not
  // reach.
  EXPECT_EQ(B.Right, 5);
  EXPECT_EQ(B.Bottom, 3);
  // Non-finite coordinates are refused and change nothing.
  EXPECT_FALSE(P.LineTo(std::nanf(""), 1));
  EXPECT_FALSE(P.AddRect(GfxRect{0, 0, INFINITY, 1}));
  EXPECT_EQ(P.VerbCount(), 6u);
  // Refused coordinates do not mark the path bad; only a failed reservation does.
  EXPECT_TRUE(P.IsValid());
  P.Reset();
  EXPECT_TRUE(P.IsEmpty());
  EXPECT_FALSE(P.GetBounds(&B));
}

TEST(GfxPathTest, ShapesAndGrowth) {
  GfxPath P;
  ASSERT_TRUE(P.AddRoundRect(GfxRect{0, 0, 10, 4}, 8, 8));
  GfxRect B;
  ASSERT_TRUE(P.GetBounds(&B));
  EXPECT_EQ(B.Left, 0);
  EXPECT_EQ(B.Right, 10);
  EXPECT_EQ(B.Bottom, 4);
  // Radii are cut to half the sides: the top edge runs from 5 to 5.
  EXPECT_EQ(P.Points()[0].X, 5);
  EXPECT_EQ(P.Points()[1].X, 5);
  GfxPath Square;
  ASSERT_TRUE(Square.AddRoundRect(GfxRect{0, 0, 10, 4}, 0, 3));
  // One zero radius is enough for square corners, even though the other is 3.
  EXPECT_EQ(Square.VerbCount(), 5u) << "no radius: a plain rectangle";
  // Past the storage inside the object, points move to the pool.
  GfxPath Long;
  for (int I = 0; I < 1000; I++) {
    ASSERT_TRUE(Long.LineTo(static_cast<float>(I), static_cast<float>(I % 7)));
  }
  EXPECT_EQ(Long.PointCount(), 1001u);
  EXPECT_EQ(Long.Points()[1000].X, 999);
  EXPECT_EQ(Long.Points()[700].Y, 699 % 7);
  const GfxPoint kTri[] = {{0, 0}, {4, 0}, {0, 4}};
  GfxPath Tri;
  ASSERT_TRUE(Tri.AddPolygon(kTri, 3, TRUE));
  EXPECT_EQ(Tri.VerbCount(), 4u);
  EXPECT_FALSE(Tri.AddPolygon(nullptr, 3, TRUE));
  EXPECT_FALSE(Tri.AddCircle(0, 0, -1));
}

TEST(GfxMathTest, FloorRoundAndCeil) {
  struct Case {
    double X, Floor, Round, Ceil;
  };
  // Halves go up, also below zero: -2.5 becomes floor(-2.0) = -2. 1e17 lies beyond 2^52, where
  // doubles have no fraction, and comes back unchanged. The -0 compares equal to 0.
  const Case kCases[] = {{0.0, 0, 0, 0},     {0.5, 0, 1, 1},    {-0.5, -1, 0, -0}, {2.49, 2, 2, 3},
                         {-2.5, -3, -2, -2}, {7.0, 7, 7, 7},    {-7.0, -7, -7, -7}, {1e17, 1e17, 1e17, 1e17}};
  for (const Case& C : kCases) {
    EXPECT_EQ(GfxFloor(C.X), C.Floor) << C.X;
    EXPECT_EQ(GfxRound(C.X), C.Round) << C.X;
    EXPECT_EQ(GfxCeil(C.X), C.Ceil) << C.X;
  }
  EXPECT_EQ(GfxRoundToInt(1e12), 2147483647);
  EXPECT_EQ(GfxFloorToInt(-1e12), INT32(-2147483647 - 1));
  // NaN is caught before the clamp, which on its own would turn it into the smallest integer.
  EXPECT_EQ(GfxFloorToInt(NAN), 0);
  EXPECT_FALSE(GfxIsFinite(INFINITY));
  EXPECT_FALSE(GfxIsFinite(NAN));
}

TEST(GfxMathTest, SinCosAreExactAtQuarterTurnsAndAccurateBetween) {
  // Angles outside one turn test the reduction: 450 is 5 quarters and reduces to 1, while -90 is
  // -1 quarter and reduces to 3.
  const double kQuarters[][3] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {270, -1, 0}, {-90, -1, 0}, {450, 1, 0},
                                 {-720, 0, 1}};
  for (const auto& Q : kQuarters) {
    double S, C;
    GfxSinCosDegrees(Q[0], &S, &C);
    EXPECT_EQ(S, Q[1]) << Q[0];
    EXPECT_EQ(C, Q[2]) << Q[0];
  }
  for (double D = -400; D <= 400; D += 0.73) {
    double S, C;
    GfxSinCosDegrees(D, &S, &C);
    EXPECT_NEAR(S, std::sin(D * M_PI / 180), 1e-12) << D;
    EXPECT_NEAR(C, std::cos(D * M_PI / 180), 1e-12) << D;
  }
}

TEST(GfxMathTest, Atan2MatchesTheLibrary) {
  // Covers all four quadrants. The radii vary only the length, which should not affect the angle
  // because the function works on the ratio of the coordinates.
  for (double A = -M_PI; A <= M_PI; A += 0.01) {
    for (double R : {0.001, 1.0, 1e6}) {
      double X = R * std::cos(A), Y = R * std::sin(A);
      EXPECT_NEAR(GfxAtan2(Y, X), std::atan2(Y, X), 1e-9) << A << " " << R;
    }
  }
  EXPECT_EQ(GfxAtan2(0, 0), 0);
  // Equal magnitudes give pi/4, and the negative X turns that into pi - pi/4.
  EXPECT_NEAR(GfxAtan2(1, -1), 3 * M_PI / 4, 1e-12);
}

TEST(GfxMatrixTest, ConcatInvertAndRotation) {
  GfxMatrix T = GfxMatrix::Translation(3, 4);
  GfxMatrix S = GfxMatrix::Scaling(2, 5);
  GfxMatrix TS = GfxMatrix::Concat(T, S);  // scale first
  double X, Y;
  TS.Map(1, 1, &X, &Y);
  // 1 * 2 + 3 = 5 and 1 * 5 + 4 = 9; translating first would give 8 and 25.
  EXPECT_EQ(X, 5);
  EXPECT_EQ(Y, 9);
  GfxMatrix Inverse;
  ASSERT_TRUE(TS.Invert(&Inverse));
  Inverse.Map(5, 9, &X, &Y);
  EXPECT_DOUBLE_EQ(X, 1);
  EXPECT_DOUBLE_EQ(Y, 1);
  // A zero scale flattens the plane onto a line, so no inverse exists.
  EXPECT_FALSE(GfxMatrix::Scaling(0, 1).Invert(&Inverse));
  // Neither scale is zero, but their product, 1e-600, underflows to 0 in a double.
  EXPECT_FALSE(GfxMatrix::Scaling(1e-300, 1e-300).IsInvertible());
  // A quarter turn about (10, 10) sends (12, 10) to (10, 12).
  GfxMatrix R = GfxMatrix::RotationAbout(90, 10, 10);
  R.Map(12, 10, &X, &Y);
  // Compared without a tolerance, since quarter turns must land exactly on pixels.
  EXPECT_EQ(X, 10);
  EXPECT_EQ(Y, 12);
  EXPECT_TRUE(R.PreservesRects());
  EXPECT_FALSE(GfxMatrix::Rotation(30).PreservesRects());
  GfxRect Box = GfxMatrix::Rotation(45).MapRect(GfxRect{0, 0, 1, 1});
  // The turned unit square has corners at about (0, 0), (0.71, 0.71), (0, 1.41) and (-0.71, 0.71).
  EXPECT_NEAR(Box.Left, -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(Box.Bottom, std::sqrt(2.0), 1e-6);
}

TEST(GfxGeometryTest, RectsIntersectOnlyWhenOverlapping) {
  GfxRect A{0, 0, 10, 10};
  EXPECT_TRUE(A.Intersects(GfxRect{5, 5, 15, 15}));
  EXPECT_FALSE(A.Intersects(GfxRect{10, 0, 20, 10})) << "touching edges";
  EXPECT_FALSE(A.Intersects(GfxRect{2, 2, 2, 8})) << "empty";
  GfxIRect I{0, 0, 10, 10};
  EXPECT_TRUE(I.Intersect(GfxIRect{-5, 3, 4, 30}));
  EXPECT_EQ(I.Left, 0);
  EXPECT_EQ(I.Top, 3);
  EXPECT_EQ(I.Right, 4);
  EXPECT_EQ(I.Bottom, 10);
  EXPECT_FALSE(I.Intersect(GfxIRect{4, 0, 8, 2}));
  EXPECT_EQ(I.Right, 4) << "unchanged when disjoint";
  GfxIRect Huge = GfxIRect{0, 0, 2147483600, 10}.Outset(100);
  // 2147483600 + 100 exceeds the 32-bit maximum, so the edge must stop there instead of wrapping
  // to a negative value.
  EXPECT_EQ(Huge.Right, 0x7FFFFFFF);
  EXPECT_EQ(Huge.Left, -100);
}

}  // namespace
