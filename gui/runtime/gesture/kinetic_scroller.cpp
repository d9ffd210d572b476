// The fling scroller: stopping a fling on press, the rest position and its
// page snapping on release, and the animation that moves the view there.
#include "gui/runtime/gesture/kinetic_scroller.h"

#include "gui/runtime/view/view.h"

namespace {

double Magnitude(double Value) { return Value < 0 ? -Value : Value; }

// A velocity truncated to whole pixels per second, within the fastest fling
// (so that every position below stays in 32 bits).
INT32 TruncateVelocity(double Velocity) {
  // Clamping comes before the cast because converting a double beyond INT32's range is undefined.
  if (Velocity > kFlingMaxVelocity) {
    return (INT32)kFlingMaxVelocity;
  }
  if (Velocity < -kFlingMaxVelocity) {
    return -(INT32)kFlingMaxVelocity;
  }
  return (INT32)Velocity;
}

}  // namespace

INT32 FlingRestPosition(INT32 Start, INT32 Velocity, double Seconds, float Deceleration) {
  // The deceleration takes the velocity's sign so that it opposes the motion in either direction.
  // From 0 at 1400 pixels per second, over 1 s at 1400, the rest is 1400 - 700 = 700.
  double Signed = Velocity < 0 ? -(double)Deceleration : (double)Deceleration;
  return (INT32)((double)Velocity * Seconds + (double)Start - Signed * Seconds * Seconds / 2.0);
}

INT32 SnapToPage(INT32 Position, INT32 Page, INT32 Velocity) {
  if (Page == 0) {
    return Position;
  }
  INT32 Signed = Velocity < 0 ? -Page : Page;
  // Integer division drops the remainder after half a page is added: with Page 100 and a positive
  // Velocity, 149 gives 199 / 100 = 1, so 100, and 150 gives 200.
  return Signed * ((Position + Signed / 2) / Signed);
}

CFlingScroller::CFlingScroller(INT32 InitialMode) : Tracker(InitialMode), Mode(InitialMode) {
  // This easing holds only until the first fling, since OnRelease sets FlingEasing before each
  // start.
  Animation.SetEasing(EaseLinear);
  Animation.SetTarget(&Target);
  Animation.SetId(0);
}

VOID CFlingScroller::SetView(CView* NewView) {
  View = NewView;
  Tracker.View = NewView;
}

VOID CFlingScroller::SetBounds(INT32 NewMinX, INT32 NewMinY, INT32 NewMaxX, INT32 NewMaxY) {
  MinX = NewMinX;
  MinY = NewMinY;
  MaxX = NewMaxX;
  MaxY = NewMaxY;
  Tracker.SetBounds(NewMinX, NewMinY, NewMaxX, NewMaxY);
}

VOID CFlingScroller::OnPress() {
  // Stopped before the tracker takes its grab offset, or the fling's steps would keep moving the
  // view against the drag.
  Animation.GetRecord()->Running = FALSE;
  Tracker.OnPress();
}

VOID CFlingScroller::OnRelease() {
  // Must run first: it computes the velocities read below.
  Tracker.OnRelease();
  INT32 VelocityX = TruncateVelocity(Tracker.VelocityX);
  INT32 VelocityY = TruncateVelocity(Tracker.VelocityY);
  BOOLEAN Still = (Mode == kTrackHorizontal && VelocityX == 0) || (Mode == kTrackVertical && VelocityY == 0) ||
                  (Mode == kTrackBoth && VelocityX == 0 && VelocityY == 0);
  if (Still || View == nullptr || Deceleration <= 0) {
    return;
  }
  double SecondsX = Magnitude(VelocityX) / Deceleration;
  double SecondsY = Magnitude(VelocityY) / Deceleration;
  // Both axes share one animation, so the axis that would stop sooner is stretched to the longer
  // time. Each rest position still uses its own stopping time, so the 0.5 s minimum slows a short
  // fling without lengthening it.
  double Seconds = SecondsX > SecondsY ? SecondsX : SecondsY;
  if (Seconds < kFlingMinSeconds) {
    Seconds = kFlingMinSeconds;
  }
  StartX = View->GetX();
  StartY = View->GetY();
  // The rest position may lie outside the bounds; AnimationValue clamps each step, so the view
  // then waits at the edge until the animation ends.
  RestX = FlingRestPosition(StartX, VelocityX, SecondsX, Deceleration);
  RestY = FlingRestPosition(StartY, VelocityY, SecondsY, Deceleration);
  if (SnapToPages) {
    RestX = SnapToPage(RestX, PageWidth, VelocityX);
    RestY = SnapToPage(RestY, PageHeight, VelocityY);
  }
  Animation.GetRecord()->Running = FALSE;
  Animation.SetDuration((UINT32)(Seconds * 1000.0));
  Animation.SetEasing(FlingEasing);
  Animation.Start();
}

VOID CFlingScroller::AnimationValue(UINT32, double Value) {
  if (View == nullptr) {
    return;
  }
  // Interpolates from the stored start, not the current position, so rounding doesn't build up
  // over the steps.
  INT32 X = ClampToBounds((INT32)(StartX + (RestX - StartX) * Value), MinX, MaxX);
  INT32 Y = ClampToBounds((INT32)(StartY + (RestY - StartY) * Value), MinY, MaxY);
  if (Mode == kTrackHorizontal || Mode == kTrackBoth) {
    View->SetX(X);
  }
  if (Mode == kTrackVertical || Mode == kTrackBoth) {
    View->SetY(Y);
  }
}
