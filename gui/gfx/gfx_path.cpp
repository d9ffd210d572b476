// Path building (growing storage, contour bookkeeping, the standard shapes
// as cubic Bezier approximations) and its replay into a Cairo context.
#include "gui/gfx/gfx_path.h"

#include <cairo/cairo.h>

#include "gui/gfx/gfx_math.h"

namespace {

// Control-point distance of a quarter ellipse drawn as one cubic segment,
// as a fraction of the radius.
constexpr float kQuarterArc = 0.5522847498f;

// Stops at the first NaN or infinity; a Count of 0 passes.
BOOLEAN Finite(const GfxPoint* Points, UINTN Count) {
  for (UINTN I = 0; I < Count; I++) {
    if (!GfxIsFinite(Points[I].X) || !GfxIsFinite(Points[I].Y)) {
      return FALSE;
    }
  }
  return TRUE;
}

template <typename T>
T* Grow(T* Old, UINTN Count, UINTN NewCapacity) {
  // Old is left alone, even on failure, so the caller still has a usable buffer and frees it only
  // after switching to the new one.
  T* New = new T[NewCapacity];
  if (New != nullptr) {
    for (UINTN I = 0; I < Count; I++) {
      New[I] = Old[I];
    }
  }
  return New;
}

}  // namespace

GfxPath::~GfxPath() { Reset(); }

VOID GfxPath::Reset() {
  // The inline arrays are members of the object and must not be deleted; only a grown buffer is
  // freed.
  if (mVerbs != mInlineVerbs) {
    delete[] mVerbs;
  }
  if (mPoints != mInlinePoints) {
    delete[] mPoints;
  }
  mVerbs = mInlineVerbs;
  mPoints = mInlinePoints;
  mVerbCapacity = kInlineVerbs;
  mPointCapacity = kInlinePoints;
  mVerbCount = 0;
  mPointCount = 0;
  mLastMove = GfxPoint{0, 0};
  mOpenContour = FALSE;
  // A path marked bad becomes usable again here. The fill type is not touched and survives the
  // reset.
  mBroken = FALSE;
}

BOOLEAN GfxPath::Reserve(UINTN MoreVerbs, UINTN MorePoints) {
  constexpr UINTN kMaxEntries = UINTN(1) << 28;
  // More than 2^28 entries counts as running out of memory, so the path is marked bad as well.
  if (mVerbCount + MoreVerbs > kMaxEntries || mPointCount + MorePoints > kMaxEntries) {
    mBroken = TRUE;
    return FALSE;
  }
  if (mVerbCount + MoreVerbs > mVerbCapacity) {
    // Doubling keeps repeated copying rare, and adding the request makes it fit: with 15 of the 16
    // inline verbs used, a request for 2 grows the capacity to 34.
    UINTN Capacity = mVerbCapacity * 2 + MoreVerbs;
    UINT8* Verbs = Grow(mVerbs, mVerbCount, Capacity);
    if (Verbs == nullptr) {
      mBroken = TRUE;
      return FALSE;
    }
    if (mVerbs != mInlineVerbs) {
      delete[] mVerbs;
    }
    mVerbs = Verbs;
    mVerbCapacity = Capacity;
  }
  // If this part fails, the verb buffer may already have grown. That is only spare capacity;
  // counts and contents are unchanged.
  if (mPointCount + MorePoints > mPointCapacity) {
    UINTN Capacity = mPointCapacity * 2 + MorePoints;
    GfxPoint* Points = Grow(mPoints, mPointCount, Capacity);
    if (Points == nullptr) {
      mBroken = TRUE;
      return FALSE;
    }
    if (mPoints != mInlinePoints) {
      delete[] mPoints;
    }
    mPoints = Points;
    mPointCapacity = Capacity;
  }
  return TRUE;
}

BOOLEAN GfxPath::Add(GfxPathVerb Verb, const GfxPoint* Points, UINTN Count) {
  // Room for the verb and its points is secured before either is stored, so the two arrays cannot
  // get out of step.
  if (!Reserve(1, Count)) {
    return FALSE;
  }
  mVerbs[mVerbCount++] = static_cast<UINT8>(Verb);
  for (UINTN I = 0; I < Count; I++) {
    mPoints[mPointCount++] = Points[I];
  }
  return TRUE;
}

BOOLEAN GfxPath::EnsureContour() {
  if (mOpenContour) {
    return TRUE;
  }
  // mLastMove outlives Close, so the next segment starts at the old contour's first point:
  // MoveTo(3, 4), LineTo, Close, LineTo stores a second Move to (3, 4).
  if (!Add(GfxPathVerb::Move, &mLastMove, 1)) {
    return FALSE;
  }
  mOpenContour = TRUE;
  return TRUE;
}

BOOLEAN GfxPath::MoveTo(float X, float Y) {
  GfxPoint P{X, Y};
  if (!Finite(&P, 1) || !Add(GfxPathVerb::Move, &P, 1)) {
    return FALSE;
  }
  mLastMove = P;
  mOpenContour = TRUE;
  return TRUE;
}

BOOLEAN GfxPath::LineTo(float X, float Y) {
  GfxPoint P{X, Y};
  // Room for a possible implied Move is reserved together with the line. Otherwise the Move could
  // be stored and the line then fail, leaving the path changed. QuadTo and CubicTo do the same
  // with one point more than their own.
  if (!Finite(&P, 1) || !Reserve(2, 2) || !EnsureContour()) {
    return FALSE;
  }
  return Add(GfxPathVerb::Line, &P, 1);
}

BOOLEAN GfxPath::QuadTo(float X1, float Y1, float X2, float Y2) {
  GfxPoint P[2] = {{X1, Y1}, {X2, Y2}};
  if (!Finite(P, 2) || !Reserve(2, 3) || !EnsureContour()) {
    return FALSE;
  }
  return Add(GfxPathVerb::Quad, P, 2);
}

BOOLEAN GfxPath::CubicTo(float X1, float Y1, float X2, float Y2, float X3, float Y3) {
  GfxPoint P[3] = {{X1, Y1}, {X2, Y2}, {X3, Y3}};
  if (!Finite(P, 3) || !Reserve(2, 4) || !EnsureContour()) {
    return FALSE;
  }
  return Add(GfxPathVerb::Cubic, P, 3);
}

BOOLEAN GfxPath::Close() {
  // Closing with no open contour succeeds and stores nothing, so repeated calls add no verbs.
  if (!mOpenContour) {
    return TRUE;
  }
  if (!Add(GfxPathVerb::Close, nullptr, 0)) {
    return FALSE;
  }
  mOpenContour = FALSE;
  return TRUE;
}

BOOLEAN GfxPath::AddRect(const GfxRect& R) {
  // One move, three lines and a close need 5 verbs and 4 points. Reserving them at once, after the
  // finite check, is why the calls below go unchecked.
  if (!R.IsFinite() || !Reserve(5, 4)) {
    return FALSE;
  }
  MoveTo(R.Left, R.Top);
  LineTo(R.Right, R.Top);
  LineTo(R.Right, R.Bottom);
  LineTo(R.Left, R.Bottom);
  return Close();
}

BOOLEAN GfxPath::AddOval(const GfxRect& R) {
  // One move, four cubics and a close: 6 verbs and 1 + 4 * 3 = 13 points.
  if (!R.IsFinite() || !Reserve(6, 13)) {
    return FALSE;
  }
  float Cx = (R.Left + R.Right) * 0.5f;
  float Cy = (R.Top + R.Bottom) * 0.5f;
  // Distance from each extreme point to its control point; a width of 20 gives a radius of 10 and
  // Kx of about 5.52.
  float Kx = (R.Right - R.Left) * 0.5f * kQuarterArc;
  float Ky = (R.Bottom - R.Top) * 0.5f * kQuarterArc;
  // Starts at the top middle; each cubic ends at the next extreme, going right, bottom, left and
  // back to the top.
  MoveTo(Cx, R.Top);
  CubicTo(Cx + Kx, R.Top, R.Right, Cy - Ky, R.Right, Cy);
  CubicTo(R.Right, Cy + Ky, Cx + Kx, R.Bottom, Cx, R.Bottom);
  CubicTo(Cx - Kx, R.Bottom, R.Left, Cy + Ky, R.Left, Cy);
  CubicTo(R.Left, Cy - Ky, Cx - Kx, R.Top, Cx, R.Top);
  return Close();
}

BOOLEAN GfxPath::AddCircle(float Cx, float Cy, float Radius) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(Radius > 0) || !GfxIsFinite(Radius)) {
    return FALSE;
  }
  return AddOval(GfxRect{Cx - Radius, Cy - Radius, Cx + Radius, Cy + Radius});
}

BOOLEAN GfxPath::AddRoundRect(const GfxRect& R, float Rx, float Ry) {
  if (!R.IsFinite() || !GfxIsFinite(Rx) || !GfxIsFinite(Ry)) {
    return FALSE;
  }
  float HalfW = GfxAbs(R.Width()) * 0.5f;
  float HalfH = GfxAbs(R.Height()) * 0.5f;
  // Each radius is cut on its own axis: 8 and 8 in a 10 by 4 rectangle become 5 and 2.
  Rx = Rx < 0 ? 0 : (Rx > HalfW ? HalfW : Rx);
  Ry = Ry < 0 ? 0 : (Ry > HalfH ? HalfH : Ry);
  if (Rx == 0 || Ry == 0) {
    return AddRect(R);
  }
  if (!Reserve(10, 17)) {
    return FALSE;
  }
  float L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom;
  float Kx = Rx * kQuarterArc;
  float Ky = Ry * kQuarterArc;
  MoveTo(L + Rx, T);
  LineTo(Rt - Rx, T);
  CubicTo(Rt - Rx + Kx, T, Rt, T + Ry - Ky, Rt, T + Ry);
  LineTo(Rt, B - Ry);
  CubicTo(Rt, B - Ry + Ky, Rt - Rx + Kx, B, Rt - Rx, B);
  LineTo(L + Rx, B);
  CubicTo(L + Rx - Kx, B, L, B - Ry + Ky, L, B - Ry);
  LineTo(L, T + Ry);
  CubicTo(L, T + Ry - Ky, L + Rx - Kx, T, L + Rx, T);
  return Close();
}

BOOLEAN GfxPath::AddPolygon(const GfxPoint* Points, UINTN Count, BOOLEAN CloseIt) {
  // One verb for each point, plus one for the Close, which is reserved even if the polygon stays
  // open.
  if (Points == nullptr || Count == 0 || !Finite(Points, Count) || !Reserve(Count + 1, Count)) {
    return FALSE;
  }
  MoveTo(Points[0].X, Points[0].Y);
  for (UINTN I = 1; I < Count; I++) {
    LineTo(Points[I].X, Points[I].Y);
  }
  // An open polygon leaves its contour current, so a following LineTo continues from the last
  // point.
  return CloseIt ? Close() : TRUE;
}

BOOLEAN GfxPath::GetBounds(GfxRect* Bounds) const {
  if (mPointCount == 0) {
    return FALSE;
  }
  // Seeded from the first point, not from zero, or a path away from the origin would have its
  // bounds stretched to it.
  GfxRect B{mPoints[0].X, mPoints[0].Y, mPoints[0].X, mPoints[0].Y};
  for (UINTN I = 1; I < mPointCount; I++) {
    B.Left = mPoints[I].X < B.Left ? mPoints[I].X : B.Left;
    B.Right = mPoints[I].X > B.Right ? mPoints[I].X : B.Right;
    B.Top = mPoints[I].Y < B.Top ? mPoints[I].Y : B.Top;
    B.Bottom = mPoints[I].Y > B.Bottom ? mPoints[I].Y : B.Bottom;
  }
  *Bounds = B;
  return TRUE;
}

VOID GfxPath::AppendTo(cairo_t* Cr) const {
  cairo_new_path(Cr);
  double LastX = 0;
  double LastY = 0;
  UINTN P = 0;
  for (UINTN V = 0; V < mVerbCount; V++) {
    const GfxPoint* Pt = mPoints + P;
    switch (Verb(V)) {
      case GfxPathVerb::Move:
        cairo_move_to(Cr, Pt[0].X, Pt[0].Y);
        P += 1;
        break;
      case GfxPathVerb::Line:
        cairo_line_to(Cr, Pt[0].X, Pt[0].Y);
        P += 1;
        break;
      case GfxPathVerb::Quad: {
        // A cubic matches the quadratic when its controls lie two thirds of the way from each end
        // to the quadratic's control. From (0, 0) with control (3, 3) and end (6, 0) they are (2,
        // 2) and (4, 2).
        double C1x = LastX + (Pt[0].X - LastX) * (2.0 / 3.0);
        double C1y = LastY + (Pt[0].Y - LastY) * (2.0 / 3.0);
        double C2x = Pt[1].X + (Pt[0].X - Pt[1].X) * (2.0 / 3.0);
        double C2y = Pt[1].Y + (Pt[0].Y - Pt[1].Y) * (2.0 / 3.0);
        cairo_curve_to(Cr, C1x, C1y, C2x, C2y, Pt[1].X, Pt[1].Y);
        P += 2;
        break;
      }
      case GfxPathVerb::Cubic:
        cairo_curve_to(Cr, Pt[0].X, Pt[0].Y, Pt[1].X, Pt[1].Y, Pt[2].X, Pt[2].Y);
        P += 3;
        break;
      case GfxPathVerb::Close:
        cairo_close_path(Cr);
        break;
    }
    // Close stores no point, so the last position stays at the point before it. That is enough,
    // since EnsureContour puts a Move ahead of any segment that follows a Close.
    if (P > 0) {
      LastX = mPoints[P - 1].X;
      LastY = mPoints[P - 1].Y;
    }
  }
}
