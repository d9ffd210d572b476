// CTimerManager: the GUI's coarse timers in ticks of 100 ms on the
// millisecond clock: 64 view timers that call a view's FireTimer with an id,
// and 64 callback slots that call an object. Handles are 32-bit: below
// 0x80000000 a view-timer index, 0x80000000 + i callback slot i, 0xFFFFFFFF
// none.
#pragma once

#include "uefi/uefi_base.h"

class CView;

constexpr UINT32 kTimerTickMs = 100;
constexpr UINT32 kTimerViewSlotCount = 64;
constexpr UINT32 kTimerCallbackSlotCount = 64;
constexpr UINT32 kTimerCallbackHandleBase = 0x80000000;
constexpr UINT32 kTimerHandleNone = 0xFFFFFFFF;

// An object that a callback slot calls. Destroying it clears every callback
// slot that names it.
class CTimerCallback {
 public:
  virtual VOID OnTimerCallback() = 0;  // slot 0
  virtual ~CTimerCallback();           // slot 1

 protected:
  CTimerCallback() = default;
};

// A view timer: every Period ticks the target view's FireTimer (Id).
struct VIEW_TIMER {
  BOOLEAN Active;
  CView* Target;
  UINT32 Period;     // ticks of 100 ms
  UINT32 Countdown;  // ticks left until it fires
  UINT32 Id;         // passed to the view
};

// A callback slot: every Period ticks the object's OnTimerCallback.
struct TIMER_CALLBACK {
  BOOLEAN Active;
  CTimerCallback* Object;
  UINT32 Period;
  UINT32 Countdown;
};

class CTimerManager {
 public:
  // One tick of 100 ms: every active view timer, then every active callback
  // slot, in index order, counts down by one; one that reaches 0 is reloaded
  // from its period and then fired. The walk reads each slot afresh, so a
  // handler may add and remove timers (a slot cleared during the tick is
  // skipped, one added at a higher index is visited in the same tick) and
  // may destroy views and callback objects, which clears their slots. A
  // period of 0 wraps the countdown and in practice never fires.
  virtual VOID Tick();  // slot 0

  // Runs Tick once for each whole 100 ms since the last served time and
  // moves that time on by as many periods, so that ticks missed during a
  // slow pass are caught up in one burst and the remainder is kept. The loop
  // calls it once per pass. The served time is moved before the ticks run,
  // so a nested loop inside a handler does not run them twice; a clock that
  // went back restarts the count from now. Returns the number of ticks run.
  UINT32 RunDueTicks();

  // Claims the first inactive callback slot for Object with Period = the
  // countdown = PeriodTicks. Returns 0x80000000 + the slot, or
  // kTimerHandleNone when Object is null or all 64 slots are active.
  UINT32 AddCallback(CTimerCallback* Object, UINT32 PeriodTicks);

  // Claims the first inactive view timer for Target: it fires Target's
  // FireTimer (Id) every PeriodTicks ticks, the first time PeriodTicks
  // ticks from now. Returns the slot index, or kTimerHandleNone when Target
  // is null, all 64 are active, or views cannot be watched (a destroyed
  // view clears its timers).
  UINT32 AddViewTimer(CView* Target, UINT32 PeriodTicks, UINT32 Id);

  // Replaces the target of an active view timer in place.
  // @retval EFI_SUCCESS           the timer now fires Target
  // @retval EFI_INVALID_PARAMETER Target is null, or Handle names no active view timer
  EFI_STATUS SetViewTimerTarget(UINT32 Handle, CView* Target);

  // Clears the slot the handle names (a callback slot when bit 31 is set,
  // else a view timer). kTimerHandleNone and handles out of range do nothing.
  VOID RemoveTimer(UINT32 Handle);

  // Whether the handle names an active slot.
  BOOLEAN IsActive(UINT32 Handle) const;

  // The slots, for owners that look at their timer (null out of range).
  const VIEW_TIMER* GetViewTimer(UINT32 Index) const;
  const TIMER_CALLBACK* GetCallback(UINT32 Index) const;

  // The clock time (ms) up to which ticks have been run.
  UINT64 GetLastServedMs() const { return LastServedMs; }

  // Clears every slot that names the view or the object.
  VOID ForgetView(CView* View);
  VOID ForgetCallback(CTimerCallback* Object);

  // Clears every slot and restarts the 100 ms count from now (tests, and a
  // new session that starts with no timers).
  VOID Reset();

 private:
  friend CTimerManager* GetTimerManager();
  CTimerManager() = default;
  ~CTimerManager() = default;
  static VOID ForgetDyingView(CView* View);

  VIEW_TIMER Timers[kTimerViewSlotCount] = {};
  TIMER_CALLBACK Callbacks[kTimerCallbackSlotCount] = {};
  UINT64 LastServedMs = 0;       // the 100 ms schedule's last served time
  BOOLEAN WatchingViews = FALSE;  // the view release hook is installed
};

// The singleton, created on first use with every slot inactive and the
// 100 ms schedule starting now; never freed, never null.
CTimerManager* GetTimerManager();

// The singleton when it has been created, else null (for code that must
// not create it, such as destructors).
CTimerManager* PeekTimerManager();
