// CFlingScroller: kinetic scrolling. While the left button is held the view
// follows the pointer through the scroller's own velocity tracker; on
// release it glides on from the release speed and decelerates to rest,
// optionally on a whole page, as an animation.
#pragma once

#include "gui/runtime/gesture/pointer_tracker.h"
#include "gui/runtime/time/animation.h"

constexpr float kFlingDeceleration = 1400.0f;  // pixels per second squared
constexpr double kFlingMinSeconds = 0.5;
// Release speeds beyond this many pixels per second fling as fast as this.
constexpr double kFlingMaxVelocity = 100000.0;

class CFlingScroller {
 public:
  // Mode kTrackHorizontal, kTrackVertical or kTrackBoth; snapping on, no
  // page sizes, no bounds, EaseOutQuad.
  explicit CFlingScroller(INT32 InitialMode = kTrackBoth);
  virtual ~CFlingScroller() = default;
  CFlingScroller(const CFlingScroller&) = delete;
  CFlingScroller& operator=(const CFlingScroller&) = delete;

  // Stops a running fling where it is, then the tracker's press.
  virtual VOID OnPress();
  // The tracker's release, then the fling: when there is a velocity along
  // the scroller's axes, the view glides from where it is to where a
  // uniform deceleration would stop it (rounded to the nearest page when
  // snapping), over the longer axis's stopping time and at least 0.5 s.
  virtual VOID OnRelease();
  // One animation value (0 to 1): the view at that fraction of the way from
  // the start to the rest position, within the bounds.
  VOID AnimationValue(UINT32 Id, double Value);

  // The view of the scroller and of its tracker.
  VOID SetView(CView* NewView);
  // The bounds of the scroller and of its tracker.
  VOID SetBounds(INT32 NewMinX, INT32 NewMinY, INT32 NewMaxX, INT32 NewMaxY);

  CVelocityTracker Tracker;
  CAnimation Animation;
  CView* View = nullptr;
  INT32 Mode;
  float Deceleration = kFlingDeceleration;
  INT32 MinX = kTrackUnbounded;
  INT32 MaxX = kTrackUnbounded;
  INT32 MinY = kTrackUnbounded;
  INT32 MaxY = kTrackUnbounded;
  INT32 StartX = 0;
  INT32 StartY = 0;
  INT32 RestX = 0;
  INT32 RestY = 0;
  BOOLEAN SnapToPages = TRUE;
  INT32 PageWidth = 0;   // 0: no snapping on that axis
  INT32 PageHeight = 0;
  ANIMATION_EASING FlingEasing = EaseOutQuad;

 private:
  // The animation's target: only its step does something.
  class CFlingTarget : public CAnimationTarget {
   public:
    explicit CFlingTarget(CFlingScroller* Scroller) : Owner(Scroller) {}
    VOID OnAnimationStart(UINT32 Id) override {}
    VOID OnAnimationEnd(UINT32 Id) override {}
    VOID OnAnimationStep(UINT32 Id, double Value) override { Owner->AnimationValue(Id, Value); }
    CFlingScroller* Owner;
  };

  CFlingTarget Target{this};
};

// Where a uniform deceleration of Deceleration from Velocity stops, Start
// being where it begins, over Seconds (|Velocity| / Deceleration).
INT32 FlingRestPosition(INT32 Start, INT32 Velocity, double Seconds, float Deceleration);
// Position rounded to the nearest multiple of Page, halves rounding in the
// direction of Velocity; Position itself when Page is 0.
INT32 SnapToPage(INT32 Position, INT32 Page, INT32 Velocity);
