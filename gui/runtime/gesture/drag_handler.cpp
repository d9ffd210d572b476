// The drag handler: press and release with the application's pointer
// handler table, and the view's size following the pointer.
#include "gui/runtime/gesture/drag_handler.h"

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/view/view.h"

VOID CDragHandler::OnPress() {
  if (View == nullptr) {
    return;
  }
  CGuiApplication* Application = GetGuiApplication();
  PressX = (INT32)Application->PointerX;
  PressY = (INT32)Application->PointerY;
  StartWidth = View->GetWidth();
  StartHeight = View->GetHeight();
  if (HandlerIndex < 0 || Application->GetPointerHandler((UINT32)HandlerIndex) != &Handler) {
    HandlerIndex = Application->AddPointerHandler(&Handler);
  }
  Active = TRUE;
}

VOID CDragHandler::OnRelease() {
  if (View == nullptr) {
    return;
  }
  CGuiApplication* Application = GetGuiApplication();
  // Only our own entry is cleared, and only once.
  if (HandlerIndex >= 0 && Application->GetPointerHandler((UINT32)HandlerIndex) == &Handler) {
    Application->ClearPointerHandler(HandlerIndex);
  }
  HandlerIndex = -1;
  Active = FALSE;
}

VOID CDragHandler::OnPointerMove(INT32 X, INT32 Y) {
  if (!Active || View == nullptr) {
    return;
  }
  INT32 Width = ClampToBounds(StartWidth + X - PressX, MinWidth, MaxWidth);
  INT32 Height = ClampToBounds(StartHeight + Y - PressY, MinHeight, MaxHeight);
  if (Mode == kTrackHorizontal || Mode == kTrackBoth) {
    View->SetWidth(Width);
  }
  if (Mode == kTrackVertical || Mode == kTrackBoth) {
    View->SetHeight(Height);
  }
}
