// CDragHandler: drag resizing. While the left button is held the view's
// width and height follow the pointer's displacement since the press,
// within the handler's bounds.
#pragma once

#include "gui/runtime/app/gui_application_handlers.h"
#include "gui/runtime/gesture/pointer_tracker.h"

class CDragHandler {
 public:
  // Mode kTrackHorizontal (width), kTrackVertical (height) or kTrackBoth.
  explicit CDragHandler(INT32 InitialMode = kTrackBoth) : Mode(InitialMode) {}
  virtual ~CDragHandler() = default;
  CDragHandler(const CDragHandler&) = delete;
  CDragHandler& operator=(const CDragHandler&) = delete;

  // With a view: remembers the press position and the view's size,
  // registers as pointer handler (HandlerIndex, -1 when the table is full)
  // and becomes active.
  virtual VOID OnPress();
  // With a view: leaves the handler table and becomes inactive.
  virtual VOID OnRelease();
  // A move to (X, Y): while active, the size grows by the displacement
  // since the press, clamped to the bounds, on the axes of Mode.
  VOID OnPointerMove(INT32 X, INT32 Y);

  CPointerHandler* GetPointerHandler() { return &Handler; }

  CView* View = nullptr;
  INT32 Mode;
  INT32 MinWidth = kTrackUnbounded;
  INT32 MinHeight = kTrackUnbounded;
  INT32 MaxWidth = kTrackUnbounded;
  INT32 MaxHeight = kTrackUnbounded;
  BOOLEAN Active = FALSE;
  INT32 PressX = 0;
  INT32 PressY = 0;
  INT32 StartWidth = 0;
  INT32 StartHeight = 0;
  INT32 HandlerIndex = -1;

 private:
  class CResizeHandler : public CPointerHandler {
   public:
    explicit CResizeHandler(CDragHandler* Drag) : Owner(Drag) {}
    VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Value) override { Owner->OnPointerMove(X, Y); }
    CDragHandler* Owner;
  };

  CResizeHandler Handler{this};
};
