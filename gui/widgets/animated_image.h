// CAnimatedImage: an image animated by a repeating timer: a sequence of
// six or ten built-in frames, a still image, or a spinner turned 24 degrees
// a period. The dashboard's fans and the tuning wizard's busy marks.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/runtime/time/animation.h"

class CAnimatedImage : public CControl {
 public:
  // Frame ids of the normal image set: ten-frame mode shows 1854 down to
  // 1845, six-frame mode 1844 down to 1839.
  static constexpr UINT16 kTenFrameFirst = 1854;
  static constexpr UINT16 kSixFrameFirst = 1844;
  static constexpr UINT32 kDefaultPeriodMs = 50;
  static constexpr UINT16 kSpinStep = 24;

  // The frame timer (linear, 50 ms), not running.
  explicit CAnimatedImage(CView* Parent);
  // The frame timer leaves the animation manager and is freed.
  ~CAnimatedImage() override;

  // The widget's drawing, then the current image scaled into the view (the
  // spinner turned about the middle).
  VOID OnDraw(GfxCanvas* Canvas) override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  VOID SetState(UINT32 NewState) override;
  // The control's own view.
  CView* Reserved53() override;

  // 0: 33 ms, six frames; 1: 33 ms, ten frames; 2, 3: 33 ms; 4: 500 ms;
  // 5: 62 ms; any other mode changes nothing. A new period takes effect at
  // the timer's next restart.
  VOID SetMode(UINT8 Mode);
  // Clears the tick count; on starts the timer, off stops it and puts the
  // spinner back at 0 degrees. Either way the view is drawn again.
  VOID Run(UINT8 On);
  // The id OnDraw shows now.
  UINT16 CurrentImageId() const;

  CAnimation* GetFrameTimer() const { return FrameTimer; }
  UINT32 GetPeriodMs() const { return PeriodMs; }

  UINT16 Angle = 0;
  UINT16 SpinnerImageId = 0;  // set by its users
  UINT16 StillImageId = 0;    // set by its users
  UINT8 Running = 0;
  VOID (*TickCallback)(UINT64 TickCount) = nullptr;  // set by its users
  UINT64 TickCount = 0;
  INT32 FrameIndex = 0;
  UINT32 TenFrameMode = 0;
  UINT8 Rotate = 1;

 private:
  class CFrameTarget : public CAnimationTarget {
   public:
    explicit CFrameTarget(CAnimatedImage* Owner) : Owner(Owner) {}
    VOID OnAnimationStart(UINT32 Id) override {}
    VOID OnAnimationEnd(UINT32 Id) override { Owner->PeriodStep(); }
    VOID OnAnimationStep(UINT32 Id, double Value) override {}

   private:
    CAnimatedImage* Owner;
  };
  // Once a period: the tick callback, the next angle and frame, a repaint,
  // and the timer started again.
  VOID PeriodStep();

  CFrameTarget FrameTarget{this};
  CAnimation* FrameTimer = nullptr;  // owned
  UINT32 PeriodMs = kDefaultPeriodMs;
};
