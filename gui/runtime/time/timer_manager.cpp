// CTimerManager: the 100 ms ticks, the catch-up of missed ticks, the view
// and callback slots, and forgetting views and objects that go away.
#include "gui/runtime/time/timer_manager.h"

#include "engine/core/cxx_runtime.h"
#include "gui/runtime/time/gui_clock.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"

namespace {

// Turns elapsed clock time into whole ticks and counts two fixed slot tables down on each.
// RunDueTicks works out how many ticks are due and calls Tick for each, which walks the slots that
// the Add methods claimed. A slot is free when its Active flag is clear, and freeing one zeroes
// the whole record. Dying targets leave the tables by two routes: a release hook for views and the
// base destructor for callback objects.
alignas(CTimerManager) UINT8 gTimerManagerStorage[sizeof(CTimerManager)];
CTimerManager* gTimerManager = nullptr;

}  // namespace

CTimerManager* GetTimerManager() {
  if (gTimerManager == nullptr) {
    CTimerManager* Manager = new (gTimerManagerStorage, CxxPlacement{}) CTimerManager();
    // Without this the count would start at 0, and a first pass at 5000 ms would run 50 ticks at
    // once.
    Manager->LastServedMs = GetMilliseconds();
    gTimerManager = Manager;
  }
  return gTimerManager;
}

CTimerManager* PeekTimerManager() { return gTimerManager; }

CTimerCallback::~CTimerCallback() {
  CTimerManager* Manager = PeekTimerManager();
  if (Manager != nullptr) {
    Manager->ForgetCallback(this);
  }
}

VOID CTimerManager::Tick() {
  for (UINT32 Index = 0; Index < kTimerViewSlotCount; Index++) {
    VIEW_TIMER* Timer = &Timers[Index];
    if (!Timer->Active || Timer->Target == nullptr) {
      continue;
    }
    // A period of 0 wraps here to 0xFFFFFFFF, about 13.6 years of ticks away from firing.
    Timer->Countdown--;
    if (Timer->Countdown == 0) {
      // Reloaded before the call: the handler may clear or reclaim the
      // slot, and nothing here touches it afterwards.
      Timer->Countdown = Timer->Period;
      Timer->Target->FireTimer(Timer->Id);
    }
  }
  for (UINT32 Index = 0; Index < kTimerCallbackSlotCount; Index++) {
    TIMER_CALLBACK* Callback = &Callbacks[Index];
    if (!Callback->Active || Callback->Object == nullptr) {
      continue;
    }
    Callback->Countdown--;
    if (Callback->Countdown == 0) {
      // The handler may delete its own object, which clears this slot, so a reload after the call
      // could write into a free or reclaimed one.
      Callback->Countdown = Callback->Period;
      Callback->Object->OnTimerCallback();
    }
  }
}

UINT32 CTimerManager::RunDueTicks() {
  UINT64 Now = GetMilliseconds();
  // Subtracting the low 32 bits keeps the difference right across their wrap: from 2^32 - 50 to
  // 2^32 + 200 gives 250. A gap of 2^31 ms, about 24.8 days, turns negative and takes the restart
  // path.
  INT32 Elapsed = static_cast<INT32>(static_cast<UINT32>(Now) - static_cast<UINT32>(LastServedMs));
  if (Elapsed < 0) {
    LastServedMs = Now;  // the clock went back (a new platform start): count from now
    return 0;
  }
  UINT32 Due = static_cast<UINT32>(Elapsed) / kTimerTickMs;
  // Moving to Now instead would lose the remainder: passes 150 ms apart would run one tick each,
  // two thirds of the proper pace.
  LastServedMs += static_cast<UINT64>(Due) * kTimerTickMs;
  // Due is fixed before the burst, so a handler that calls Reset does not shorten it.
  for (UINT32 Count = 0; Count < Due; Count++) {
    Tick();
  }
  return Due;
}

// One object may hold several slots. When called from a handler during Tick, a slot further on is
// counted down in that same tick, so a period of 1 fires at once.
UINT32 CTimerManager::AddCallback(CTimerCallback* Object, UINT32 PeriodTicks) {
  if (Object == nullptr) {
    return kTimerHandleNone;
  }
  for (UINT32 Index = 0; Index < kTimerCallbackSlotCount; Index++) {
    TIMER_CALLBACK* Callback = &Callbacks[Index];
    if (!Callback->Active) {
      Callback->Object = Object;
      Callback->Period = PeriodTicks;
      Callback->Countdown = PeriodTicks;
      Callback->Active = TRUE;
      return kTimerCallbackHandleBase + Index;
    }
  }
  return kTimerHandleNone;
}

UINT32 CTimerManager::AddViewTimer(CView* Target, UINT32 PeriodTicks, UINT32 Id) {
  if (Target == nullptr) {
    return kTimerHandleNone;
  }
  if (!WatchingViews) {
    // Installed once, on the first view timer. A failure leaves the flag clear, so the next call
    // tries again.
    if (AddViewReleaseHook(&CTimerManager::ForgetDyingView) != EFI_SUCCESS) {
      return kTimerHandleNone;  // a timer on a view that could die unseen is refused
    }
    WatchingViews = TRUE;
  }
  for (UINT32 Index = 0; Index < kTimerViewSlotCount; Index++) {
    VIEW_TIMER* Timer = &Timers[Index];
    if (!Timer->Active) {
      Timer->Target = Target;
      Timer->Period = PeriodTicks;
      Timer->Countdown = PeriodTicks;
      Timer->Id = Id;
      Timer->Active = TRUE;
      return Index;
    }
  }
  return kTimerHandleNone;
}

// Period, countdown and id stay as they are: a period of 2 switched after one tick fires the new
// target on the next. Callback handles fail the range check.
EFI_STATUS CTimerManager::SetViewTimerTarget(UINT32 Handle, CView* Target) {
  if (Target == nullptr || Handle >= kTimerViewSlotCount || !Timers[Handle].Active) {
    return EFI_INVALID_PARAMETER;
  }
  Timers[Handle].Target = Target;
  return EFI_SUCCESS;
}

VOID CTimerManager::RemoveTimer(UINT32 Handle) {
  if (Handle == kTimerHandleNone) {
    return;
  }
  if ((Handle & kTimerCallbackHandleBase) != 0) {
    UINT32 Index = Handle - kTimerCallbackHandleBase;
    if (Index < kTimerCallbackSlotCount) {
      Callbacks[Index] = TIMER_CALLBACK{};
    }
  } else if (Handle < kTimerViewSlotCount) {
    Timers[Handle] = VIEW_TIMER{};
  }
}

BOOLEAN CTimerManager::IsActive(UINT32 Handle) const {
  if (Handle == kTimerHandleNone) {
    return FALSE;
  }
  if ((Handle & kTimerCallbackHandleBase) != 0) {
    UINT32 Index = Handle - kTimerCallbackHandleBase;
    return Index < kTimerCallbackSlotCount && Callbacks[Index].Active;
  }
  return Handle < kTimerViewSlotCount && Timers[Handle].Active;
}

const VIEW_TIMER* CTimerManager::GetViewTimer(UINT32 Index) const {
  return Index < kTimerViewSlotCount ? &Timers[Index] : nullptr;
}

// Takes a slot index, not a handle, so callers subtract kTimerCallbackHandleBase first. The
// pointer stays on the slot even after another owner claims it.
const TIMER_CALLBACK* CTimerManager::GetCallback(UINT32 Index) const {
  return Index < kTimerCallbackSlotCount ? &Callbacks[Index] : nullptr;
}

// Scans the whole table, since one view may own several timers.
VOID CTimerManager::ForgetView(CView* View) {
  for (UINT32 Index = 0; Index < kTimerViewSlotCount; Index++) {
    if (Timers[Index].Target == View) {
      Timers[Index] = VIEW_TIMER{};
    }
  }
}

VOID CTimerManager::ForgetCallback(CTimerCallback* Object) {
  for (UINT32 Index = 0; Index < kTimerCallbackSlotCount; Index++) {
    if (Callbacks[Index].Object == Object) {
      Callbacks[Index] = TIMER_CALLBACK{};
    }
  }
}

VOID CTimerManager::ForgetDyingView(CView* View) {
  if (gTimerManager != nullptr && View != nullptr) {
    gTimerManager->ForgetView(View);
  }
}

// WatchingViews is left set, because the hook stays installed and must not be added again.
VOID CTimerManager::Reset() {
  for (UINT32 Index = 0; Index < kTimerViewSlotCount; Index++) {
    Timers[Index] = VIEW_TIMER{};
  }
  for (UINT32 Index = 0; Index < kTimerCallbackSlotCount; Index++) {
    Callbacks[Index] = TIMER_CALLBACK{};
  }
  LastServedMs = GetMilliseconds();
}
