// CVelocityTracker: moves a view with the pointer while the left button is
// held, keeping the offset at which the view was grabbed, and measures the
// pointer's velocity over its last five moves. Between press and release
// it is a pointer handler of the application, so every move reaches it.
#pragma once

#include "gui/runtime/app/gui_application_handlers.h"
#include "uefi/uefi_base.h"

class CView;

// Which coordinates a companion changes.
enum : INT32 {
  kTrackHorizontal = 0,  // x (or width) only
  kTrackVertical = 1,    // y (or height) only
  kTrackBoth = 2,
};

constexpr INT32 kTrackUnbounded = -1;
constexpr UINT32 kVelocitySamples = 5;
// A release this close to the press (in x and in y) has no velocity.
constexpr INT32 kVelocityMinDistance = 10;

// Clamps Value to Min, then to Max, each unless it is kTrackUnbounded.
INT32 ClampToBounds(INT32 Value, INT32 Min, INT32 Max);

// The tracker's state, in a base of its own so that copies take it whole.
struct VELOCITY_TRACKER_FIELDS {
  BOOLEAN Active = FALSE;
  CView* View = nullptr;
  INT32 Mode = kTrackBoth;
  INT32 MinX = kTrackUnbounded;
  INT32 MinY = kTrackUnbounded;
  INT32 MaxX = kTrackUnbounded;
  INT32 MaxY = kTrackUnbounded;
  INT32 PressX = 0;
  INT32 PressY = 0;
  INT32 GrabX = 0;
  INT32 GrabY = 0;
  INT32 HandlerIndex = -1;
  UINT64 PrevTicks = 0;
  INT32 PrevX = 0;
  INT32 PrevY = 0;
  UINT64 CurTicks = 0;
  INT32 CurX = 0;
  INT32 CurY = 0;
  double SpeedX[kVelocitySamples] = {};
  double SpeedY[kVelocitySamples] = {};
  INT32 SampleIndex = 0;
  INT32 SampleCount = 0;
  double VelocityX = 0;  // pixels per second, from the last release
  double VelocityY = 0;
};

class CVelocityTracker : public VELOCITY_TRACKER_FIELDS {
 public:
  // Inert until View is set: Mode kTrackBoth, no bounds, no slot.
  explicit CVelocityTracker(INT32 InitialMode = kTrackBoth);
  // A copy holds the same state; it is never registered.
  CVelocityTracker(const CVelocityTracker& Other);
  CVelocityTracker& operator=(const CVelocityTracker& Other);
  virtual ~CVelocityTracker() = default;

  // With a view: remembers the press position and the grab offset,
  // registers as pointer handler (HandlerIndex, -1 when the table is full)
  // and becomes active. Always: the velocity samples restart.
  virtual VOID OnPress();
  // With a view: leaves the handler table and becomes inactive. Then the
  // velocity: the mean of the last five samples when at least five were
  // taken since the press and the pointer is more than 10 pixels from the
  // press in x or y; else 0.
  virtual VOID OnRelease();
  // A move to (X, Y) in screen pixels: while active, the view follows
  // (clamped to the bounds, on the axes of Mode); always, a velocity sample.
  VOID OnPointerMove(INT32 X, INT32 Y);

  VOID SetBounds(INT32 NewMinX, INT32 NewMinY, INT32 NewMaxX, INT32 NewMaxY);
  // The pointer-handler interface this tracker registers.
  CPointerHandler* GetPointerHandler() { return &Handler; }

 private:
  // The pointer-handler interface: only its move slot does something.
  class CMoveHandler : public CPointerHandler {
   public:
    explicit CMoveHandler(CVelocityTracker* Tracker) : Owner(Tracker) {}
    VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Value) override;
    CVelocityTracker* Owner;
  };

  VOID MoveView(INT32 X, INT32 Y);
  VOID TakeSample(INT32 X, INT32 Y);

  CMoveHandler Handler{this};
};
