// The links between the application and the runtime's managers: listener
// and periodic objects that forward to the render, animation and timer
// managers, and the managers' requests that raise the pending events.
#include "engine/core/cxx_runtime.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/timer_manager.h"

namespace {

// Ties the managers to the application's pending flags in both directions. A manager's request
// sets a flag through one of the two Raise functions; a pass that finds the flag set notifies the
// registered listener, which calls back into the manager. The timer manager is driven by a
// periodic slot instead. ConnectGuiRuntimeManagers sets this up and may be called again: it builds
// the adapters once and looks for existing registrations before adding new ones.
constexpr INT32 kTimerPeriodMs = static_cast<INT32>(kTimerTickMs);

class CRenderListener : public CEventListener {
 public:
  VOID OnListenerEvent(UINT32 Event, UINT32 Param) override { GetRenderManager()->OnEvent(Event, Param); }
};

class CAnimationListener : public CEventListener {
 public:
  VOID OnListenerEvent(UINT32 Event, UINT32 Param) override { GetAnimationManager()->Tick(); }
};

class CTimerPeriodic : public CPeriodicHandler {
 public:
  VOID OnPeriod() override { GetTimerManager()->Tick(); }
};

// Built in place once and never destroyed, like the managers themselves.
alignas(CRenderListener) UINT8 gRenderListenerStorage[sizeof(CRenderListener)];
alignas(CAnimationListener) UINT8 gAnimationListenerStorage[sizeof(CAnimationListener)];
alignas(CTimerPeriodic) UINT8 gTimerPeriodicStorage[sizeof(CTimerPeriodic)];
CRenderListener* gRenderListener = nullptr;
CAnimationListener* gAnimationListener = nullptr;
CTimerPeriodic* gTimerPeriodic = nullptr;

// Does no layout or painting itself: it marks the event so that a pass can deliver it. Other event
// codes change nothing.
VOID RaiseRenderEvent(UINT32 Event) {
  CGuiApplication* App = GetGuiApplication();
  if (Event == kRenderEventLayout) {
    App->LayoutEventPending = TRUE;
  } else if (Event == kRenderEventPaint) {
    App->PaintEventPending = TRUE;
  }
}

VOID RaiseAnimationFrame() { GetGuiApplication()->AnimationEventPending = TRUE; }

// The index of the slot that holds Object for Event, or kGuiListenerNone.
UINT32 FindListener(CGuiApplication* App, CEventListener* Object, UINT32 Event) {
  for (UINT32 Index = 0; Index < kGuiListenerSlotCount; Index++) {
    const LISTENER_SLOT* Slot = App->GetListener(Index);
    if (Slot->Object == Object && Slot->Event == Event) {
      return Index;
    }
  }
  return kGuiListenerNone;
}

// The search is on the pair of object and event, so the render listener can hold one slot for
// layout and another for paint. A slot that is found keeps its old Param.
UINT32 EnsureListener(CGuiApplication* App, CEventListener* Object, UINT32 Event, UINT32 Param) {
  UINT32 Index = FindListener(App, Object, Event);
  return Index != kGuiListenerNone ? Index : App->AddListener(Object, Event, Param);
}

BOOLEAN HasPeriodic(CGuiApplication* App, CPeriodicHandler* Object) {
  for (UINT32 Index = 0; Index < kGuiPeriodicSlotCount; Index++) {
    if (App->GetPeriodic(Index)->Object == Object) {
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

EFI_STATUS ConnectGuiRuntimeManagers() {
  // One pointer stands for all three, since they are set together.
  if (gRenderListener == nullptr) {
    gRenderListener = new (gRenderListenerStorage, CxxPlacement{}) CRenderListener();
    gAnimationListener = new (gAnimationListenerStorage, CxxPlacement{}) CAnimationListener();
    gTimerPeriodic = new (gTimerPeriodicStorage, CxxPlacement{}) CTimerPeriodic();
  }
  CGuiApplication* App = GetGuiApplication();
  CRenderManager* Render = GetRenderManager();
  UINT32 Layout = EnsureListener(App, gRenderListener, kGuiEventLayout, 0);
  UINT32 Paint = EnsureListener(App, gRenderListener, kGuiEventPaint, 1);
  Render->SetListenerIndexes(static_cast<INT32>(Layout), static_cast<INT32>(Paint));
  Render->SetEventRequestHandler(RaiseRenderEvent);
  UINT32 Frame = EnsureListener(App, gAnimationListener, kGuiEventAnimationFrame, 0);
  GetAnimationManager()->SetFrameRequestHandler(RaiseAnimationFrame);
  // AddPeriodic accepts an object that is already registered, so the search comes first; a second
  // slot would double the timer rate. Slot 0 is a valid result, hence >= 0.
  BOOLEAN Ticking = HasPeriodic(App, gTimerPeriodic) || App->AddPeriodic(gTimerPeriodic, kTimerPeriodMs) >= 0;
  // Requests raised before the connection are not lost.
  if (Render->IsLayoutRequested()) App->LayoutEventPending = TRUE;
  if (Render->IsPaintRequested()) App->PaintEventPending = TRUE;
  if (GetAnimationManager()->IsFrameRequested()) App->AnimationEventPending = TRUE;
  // Nothing is rolled back when a table is full: the slots that were obtained stay registered, and
  // a later call finds them and tries only for the rest.
  if (Layout == kGuiListenerNone || Paint == kGuiListenerNone || Frame == kGuiListenerNone || !Ticking) {
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}
