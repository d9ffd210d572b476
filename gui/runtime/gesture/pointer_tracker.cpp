// The velocity tracker: press and release with the application's pointer
// handler table, the view following the pointer within its bounds, and the
// ring of the last five sample velocities on the GUI clock's counter.
#include "gui/runtime/gesture/pointer_tracker.h"

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/time/gui_clock.h"
#include "gui/runtime/view/view.h"

namespace {

INT32 ParentAbsX(CView* View) { return View->GetParent() != nullptr ? View->GetParent()->GetAbsX() : 0; }
INT32 ParentAbsY(CView* View) { return View->GetParent() != nullptr ? View->GetParent()->GetAbsY() : 0; }

INT32 Distance(INT32 A, INT32 B) { return A > B ? A - B : B - A; }

}  // namespace

INT32 ClampToBounds(INT32 Value, INT32 Min, INT32 Max) {
  // kTrackUnbounded switches a side off, so that value can't serve as a real bound. Max is tested
  // last and wins if the two cross.
  if (Min != kTrackUnbounded && Value < Min) {
    Value = Min;
  }
  if (Max != kTrackUnbounded && Value > Max) {
    Value = Max;
  }
  return Value;
}

CVelocityTracker::CVelocityTracker(INT32 InitialMode) { Mode = InitialMode; }

// Only the VELOCITY_TRACKER_FIELDS base is taken from Other; members declared in the derived class
// get their own initialization.
CVelocityTracker::CVelocityTracker(const CVelocityTracker& Other) : VELOCITY_TRACKER_FIELDS(Other) {}

CVelocityTracker& CVelocityTracker::operator=(const CVelocityTracker& Other) {
  static_cast<VELOCITY_TRACKER_FIELDS&>(*this) = Other;
  return *this;
}

VOID CVelocityTracker::SetBounds(INT32 NewMinX, INT32 NewMinY, INT32 NewMaxX, INT32 NewMaxY) {
  MinX = NewMinX;
  MinY = NewMinY;
  MaxX = NewMaxX;
  MaxY = NewMaxY;
}

VOID CVelocityTracker::OnPress() {
  if (View != nullptr) {
    CGuiApplication* Application = GetGuiApplication();
    PressX = (INT32)Application->PointerX;
    PressY = (INT32)Application->PointerY;
    // The offset from pointer to view keeps the grabbed point under the pointer. A view at 100
    // pressed at 130 gives -30, so a pointer at 150 puts it at 120 in absolute coordinates.
    GrabX = View->GetAbsX() - PressX;
    GrabY = View->GetAbsY() - PressY;
    // A second press without a release reuses the entry. Comparing addresses catches an index
    // whose slot no longer holds this handler.
    if (HandlerIndex < 0 || Application->GetPointerHandler((UINT32)HandlerIndex) != &Handler) {
      HandlerIndex = Application->AddPointerHandler(&Handler);
    }
    Active = TRUE;
  }
  // The old speeds stay in the ring; resetting the count is what keeps OnRelease from averaging
  // them before they are overwritten.
  SampleIndex = 0;
  SampleCount = 0;
}

VOID CVelocityTracker::OnRelease() {
  CGuiApplication* Application = GetGuiApplication();
  if (View != nullptr) {
    // Only our own entry is cleared, and only once.
    if (HandlerIndex >= 0 && Application->GetPointerHandler((UINT32)HandlerIndex) == &Handler) {
      Application->ClearPointerHandler(HandlerIndex);
    }
    HandlerIndex = -1;
    Active = FALSE;
  }
  // Zeroed before the early return below, so a tap or a drag with too few samples reports no speed
  // and starts no fling.
  VelocityX = 0;
  VelocityY = 0;
  INT32 X = (INT32)Application->PointerX;
  INT32 Y = (INT32)Application->PointerY;
  if (SampleCount < (INT32)kVelocitySamples ||
      (Distance(X, PressX) <= kVelocityMinDistance && Distance(Y, PressY) <= kVelocityMinDistance)) {
    return;
  }
  // The count restarts at each press, so a full ring holds only speeds taken since then. Their
  // order doesn't matter to the average.
  for (UINT32 Index = 0; Index < kVelocitySamples; Index++) {
    VelocityX += SpeedX[Index];
    VelocityY += SpeedY[Index];
  }
  VelocityX /= kVelocitySamples;
  VelocityY /= kVelocitySamples;
}

VOID CVelocityTracker::OnPointerMove(INT32 X, INT32 Y) {
  if (Active && View != nullptr) {
    MoveView(X, Y);
  }
  // Sampled even when no view is moved, which keeps the previous position and time current.
  TakeSample(X, Y);
}

VOID CVelocityTracker::MoveView(INT32 X, INT32 Y) {
  // SetX takes a position relative to the parent, so the parent's absolute position is subtracted
  // before clamping; the bounds are therefore in the parent's coordinates too.
  INT32 NewX = ClampToBounds(X + GrabX - ParentAbsX(View), MinX, MaxX);
  INT32 NewY = ClampToBounds(Y + GrabY - ParentAbsY(View), MinY, MaxY);
  if (Mode == kTrackHorizontal || Mode == kTrackBoth) {
    View->SetX(NewX);
  }
  if (Mode == kTrackVertical || Mode == kTrackBoth) {
    View->SetY(NewY);
  }
}

// The latest sample becomes the previous one, so the first sample after a
// press measures from the last move seen before it.
VOID CVelocityTracker::TakeSample(INT32 X, INT32 Y) {
  PrevTicks = CurTicks;
  PrevX = CurX;
  PrevY = CurY;
  CurTicks = ReadGuiClockCounter();
  CurX = X;
  CurY = Y;
  double Milliseconds = (double)TicksToNanoseconds(CurTicks - PrevTicks) / 1000000.0;
  // Two moves on the same clock reading would divide by zero, so they count as 1 ms apart.
  if (Milliseconds == 0) {
    Milliseconds = 1;
  }
  // Pixels per second: 8 pixels in 16 ms give 500.
  SpeedX[SampleIndex] = (double)(CurX - PrevX) * 1000.0 / Milliseconds;
  SpeedY[SampleIndex] = (double)(CurY - PrevY) * 1000.0 / Milliseconds;
  // Unlike the index, the count doesn't wrap, so it stays at or above kVelocitySamples once the
  // ring has filled.
  SampleCount++;
  SampleIndex = (SampleIndex + 1) % (INT32)kVelocitySamples;
}

VOID CVelocityTracker::CMoveHandler::OnPointerMove(INT32 X, INT32 Y, UINT32) { Owner->OnPointerMove(X, Y); }
