// CInputDispatcher: turns the application's pointer calls into view
// events: hit tests from the root view, the hover view with its enter and
// leave, the pressed view that gets drags and the release, click
// recognition, and the focus move on click. It is the application's first
// pointer handler and owns the focus manager.
#pragma once

#include "gui/runtime/app/gui_application_handlers.h"

class CFocusManager;

// A pointer operation of a view: local x, y, the value, the view hit.
typedef VOID (CView::*VIEW_POINTER_OPERATION)(INT32 X, INT32 Y, UINT32 Value, CView* Hit);

// A release no farther than this from the press, in both axes and with no
// move between, is a click.
constexpr INT32 kClickSlopPixels = 20;

class CInputDispatcher : public CPointerHandler {
 public:
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Value) override;    // slot 0
  VOID OnLeftDown(INT32 X, INT32 Y, UINT32 Value) override;       // slot 1
  VOID OnLeftUp(INT32 X, INT32 Y, UINT32 Value) override;         // slot 2
  VOID OnRightDown(INT32 X, INT32 Y, UINT32 Value) override;      // slot 3
  VOID OnRightUp(INT32 X, INT32 Y, UINT32 Value) override;        // slot 4
  VOID OnThirdButton(INT32 X, INT32 Y, UINT32 Value) override;    // slot 5
  VOID OnPointerEvent6(INT32 X, INT32 Y, UINT32 Value) override;  // slot 6
  VOID OnPointerEvent7(INT32 X, INT32 Y, UINT32 Value) override;  // slot 7
  VOID OnPointerEvent8(INT32 X, INT32 Y, UINT32 Value) override;  // slot 8
  VOID Reset() override;                                          // slot 9: forgets the hover view

  // Where hit tests start; null makes every pointer operation do nothing.
  VOID SetRootView(CView* Root) { RootView = Root; }
  CView* GetRootView() const { return RootView; }
  CView* GetPressedView() const { return PressedView; }
  CView* GetHoverView() const { return HoverView; }
  INT32 GetPressX() const { return PressX; }
  INT32 GetPressY() const { return PressY; }
  // The remembered press; (-1, -1) forgets it.
  VOID SetPressPosition(INT32 X, INT32 Y) {
    PressX = X;
    PressY = Y;
  }
  INT32 GetPointerHandlerIndex() const { return PointerHandlerIndex; }
  CFocusManager* GetFocusManager() const { return FocusManager; }

  // Root, pressed and hover view cleared, no press remembered, the focus
  // list emptied (tests, and a new session); the registrations stay.
  VOID ResetState();

  CInputDispatcher(const CInputDispatcher&) = delete;
  CInputDispatcher& operator=(const CInputDispatcher&) = delete;

 private:
  friend CInputDispatcher* GetInputDispatcher();
  CInputDispatcher() = default;
  ~CInputDispatcher() override = default;

  CView* Hit(INT32 X, INT32 Y);
  VOID SendToHit(INT32 HitX, INT32 HitY, INT32 X, INT32 Y, UINT32 Value, VIEW_POINTER_OPERATION Operation,
                 BOOLEAN Press);
  static VOID ForgetDyingView(CView* View);

  CView* RootView = nullptr;
  CView* PressedView = nullptr;
  INT32 PointerHandlerIndex = -1;
  CView* HoverView = nullptr;
  INT32 PressX = -1;
  INT32 PressY = -1;
  CFocusManager* FocusManager = nullptr;
};

// The singleton: on first use created, registered as a pointer handler of
// the application, with its focus manager created and registered as a key
// handler. Never freed, never null.
CInputDispatcher* GetInputDispatcher();
// The singleton when it has been created, else null.
CInputDispatcher* PeekInputDispatcher();
