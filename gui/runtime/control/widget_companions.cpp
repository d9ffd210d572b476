// CWidget's pointer-mode companions: the velocity tracker (move), the drag
// handler (resize) and the fling scroller (both axes), created with the
// widget and aimed at its view.
#include "gui/runtime/control/widget.h"
#include "gui/runtime/gesture/drag_handler.h"
#include "gui/runtime/gesture/kinetic_scroller.h"
#include "gui/runtime/gesture/pointer_tracker.h"
#include "gui/runtime/view/view.h"

VOID CWidget::CreateCompanions() {
  Tracker = new CVelocityTracker(kTrackBoth);
  if (Tracker != nullptr) {
    Tracker->View = View;
  }
  Drag = new CDragHandler(kTrackBoth);
  if (Drag != nullptr) {
    Drag->View = View;
  }
  Fling = new CFlingScroller(kTrackBoth);
  if (Fling != nullptr) {
    Fling->SetView(View);
  }
}

// The fling's animation leaves the animation manager with the scroller
// (its destructor clears the slot that holds it).
VOID CWidget::DestroyCompanions() {
  delete Fling;
  Fling = nullptr;
  delete Drag;
  Drag = nullptr;
  delete Tracker;
  Tracker = nullptr;
}

// A press (Press TRUE) or release handed to one companion; nothing when it
// could not be created.
VOID CWidget::PassToCompanion(Companion Which, BOOLEAN Press) {
  if (Which == kCompanionTracker && Tracker != nullptr) {
    Press ? Tracker->OnPress() : Tracker->OnRelease();
  } else if (Which == kCompanionDrag && Drag != nullptr) {
    Press ? Drag->OnPress() : Drag->OnRelease();
  } else if (Which == kCompanionFling && Fling != nullptr) {
    Press ? Fling->OnPress() : Fling->OnRelease();
  }
}

CVelocityTracker* CWidget::GetDragState(CVelocityTracker* Out) {
  if (Out == nullptr || Tracker == nullptr) {
    return nullptr;
  }
  *Out = *Tracker;
  return Out;
}
