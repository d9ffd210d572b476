// GfxPath: an outline of contours (move, line, quadratic and cubic Bezier
// segments, close) with its fill rule, and the shapes built from them
// (rectangles, rounded rectangles, ovals, circles, polygons). Small paths
// live inside the object; longer ones grow into pool buffers.
#pragma once

#include "gui/gfx/gfx_geometry.h"

typedef struct _cairo cairo_t;

enum class GfxPathVerb : UINT8 { Move, Line, Quad, Cubic, Close };
enum class GfxFillType : UINT8 { Winding, EvenOdd };

class GfxPath {
 public:
  GfxPath() = default;
  ~GfxPath();
  GfxPath(const GfxPath&) = delete;
  GfxPath& operator=(const GfxPath&) = delete;

  VOID Reset();
  GfxFillType FillType() const { return mFillType; }
  VOID SetFillType(GfxFillType Type) { mFillType = Type; }

  // Each returns FALSE (and leaves the path unchanged) for a coordinate that
  // is not finite, or when memory runs out; the latter also marks the path
  // bad (IsValid), so that drawing it reports the failure. A segment without
  // a current contour starts one at the last move point (the origin at
  // first).
  BOOLEAN MoveTo(float X, float Y);
  BOOLEAN LineTo(float X, float Y);
  BOOLEAN QuadTo(float X1, float Y1, float X2, float Y2);
  BOOLEAN CubicTo(float X1, float Y1, float X2, float Y2, float X3, float Y3);
  BOOLEAN Close();

  // Closed contours, clockwise on the screen, starting at the top-left.
  BOOLEAN AddRect(const GfxRect& R);
  BOOLEAN AddOval(const GfxRect& R);
  BOOLEAN AddCircle(float Cx, float Cy, float Radius);
  // Corners of radii Rx, Ry (cut to half the width and height); a radius of
  // 0 gives square corners.
  BOOLEAN AddRoundRect(const GfxRect& R, float Rx, float Ry);
  // Count points joined by lines; closed when Close is set.
  BOOLEAN AddPolygon(const GfxPoint* Points, UINTN Count, BOOLEAN Close);

  BOOLEAN IsValid() const { return !mBroken; }
  BOOLEAN IsEmpty() const { return mVerbCount == 0; }
  UINTN VerbCount() const { return mVerbCount; }
  UINTN PointCount() const { return mPointCount; }
  GfxPathVerb Verb(UINTN Index) const { return static_cast<GfxPathVerb>(mVerbs[Index]); }
  const GfxPoint* Points() const { return mPoints; }
  // Bounds of all points (control points included); FALSE for no points.
  BOOLEAN GetBounds(GfxRect* Bounds) const;

  // Replaces Cr's current path with this one (coordinates through Cr's
  // current matrix); quadratic segments become the equivalent cubics.
  VOID AppendTo(cairo_t* Cr) const;

 private:
  static constexpr UINTN kInlineVerbs = 16;
  static constexpr UINTN kInlinePoints = 32;

  BOOLEAN Reserve(UINTN MoreVerbs, UINTN MorePoints);
  BOOLEAN Add(GfxPathVerb Verb, const GfxPoint* Points, UINTN Count);
  BOOLEAN EnsureContour();

  UINT8 mInlineVerbs[kInlineVerbs];
  GfxPoint mInlinePoints[kInlinePoints];
  UINT8* mVerbs = mInlineVerbs;
  GfxPoint* mPoints = mInlinePoints;
  UINTN mVerbCount = 0;
  UINTN mPointCount = 0;
  UINTN mVerbCapacity = kInlineVerbs;
  UINTN mPointCapacity = kInlinePoints;
  GfxPoint mLastMove = {0, 0};
  BOOLEAN mOpenContour = FALSE;
  BOOLEAN mBroken = FALSE;
  GfxFillType mFillType = GfxFillType::Winding;
};
