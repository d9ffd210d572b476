// CAnimationManager: the 400 record slots, the frame tick and the frame
// requests to the loop.
#include "gui/runtime/time/animation_manager.h"

#include "engine/core/cxx_runtime.h"
#include "gui/runtime/time/gui_clock.h"

namespace {

// Advances the registered records by the clock and asks the loop for frames while one of them is
// running. Tick hands each filled slot to Advance, which fires due thresholds and reports
// progress, and passes a run whose time is up to EndRun. Slots hold plain pointers to records
// owned by their animations, so a record has to be unregistered before it goes away. Callbacks may
// restart, unregister or destroy the animation being advanced; slot serials and StartCount are
// compared after them to notice it.
alignas(CAnimationManager) UINT8 gAnimationManagerStorage[sizeof(CAnimationManager)];
CAnimationManager* gAnimationManager = nullptr;

}  // namespace

CAnimationManager* GetAnimationManager() {
  // Built on first use in static storage, so it needs no allocation; the peek below returns null
  // until then.
  if (gAnimationManager == nullptr) {
    gAnimationManager = new (gAnimationManagerStorage, CxxPlacement{}) CAnimationManager();
  }
  return gAnimationManager;
}

CAnimationManager* PeekAnimationManager() { return gAnimationManager; }

INT32 CAnimationManager::Register(ANIMATION_RECORD* Record, INT32 Current) {
  if (Record == nullptr) {
    return kAnimationNoSlot;
  }
  if (Current >= 0 && static_cast<UINT32>(Current) < kAnimationSlotCount && Slots[Current] == Record) {
    return Current;
  }
  INT32 Free = kAnimationNoSlot;
  for (UINT32 Index = 0; Index < kAnimationSlotCount; Index++) {
    if (Slots[Index] == Record) {
      // The search runs on past a free slot for this reason: with slot 2 free and the record in
      // slot 5, the answer is 5.
      return static_cast<INT32>(Index);  // never in two slots
    }
    if (Slots[Index] == nullptr && Free == kAnimationNoSlot) {
      Free = static_cast<INT32>(Index);
    }
  }
  if (Free != kAnimationNoSlot) {
    Slots[Free] = Record;
    // Changes on filling and on emptying, so a record removed and put back in the same slot during
    // a callback is told apart from one that stayed.
    SlotSerials[Free]++;
  }
  return Free;
}

VOID CAnimationManager::Unregister(ANIMATION_RECORD* Record) {
  if (Record == nullptr) {
    return;
  }
  for (UINT32 Index = 0; Index < kAnimationSlotCount; Index++) {
    if (Slots[Index] == Record) {
      Slots[Index] = nullptr;
      SlotSerials[Index]++;
    }
  }
  // The record is written to here, so it must still be alive when it is unregistered.
  Record->Busy = FALSE;  // a walk that was inside its callback will not come back to it
}

VOID CAnimationManager::RequestFrame() {
  if (!FrameRequested) {
    // Set before the call, so a request made from inside the handler does not call it again.
    // Further requests are absorbed until a tick finds nothing running or Reset clears the flag.
    FrameRequested = TRUE;
    if (FrameHandler != nullptr) {
      FrameHandler();
    }
  }
}

ANIMATION_RECORD* CAnimationManager::GetSlot(UINT32 Index) const {
  return Index < kAnimationSlotCount ? Slots[Index] : nullptr;
}

UINT32 CAnimationManager::GetRegisteredCount() const {
  UINT32 Count = 0;
  for (UINT32 Index = 0; Index < kAnimationSlotCount; Index++) {
    Count += Slots[Index] != nullptr ? 1 : 0;
  }
  return Count;
}

VOID CAnimationManager::Reset() {
  for (UINT32 Index = 0; Index < kAnimationSlotCount; Index++) {
    ANIMATION_RECORD* Record = Slots[Index];
    if (Record == nullptr) {
      continue;
    }
    Slots[Index] = nullptr;
    SlotSerials[Index]++;
    Record->Busy = FALSE;
    if (Record->Observer != nullptr) {
      // Makes Resume ask for no frame and the next Start look for a slot afresh. Running is left
      // as it was.
      Record->Observer->ManagerIndex = kAnimationNoSlot;
    }
  }
  FrameRequested = FALSE;
}

BOOLEAN CAnimationManager::StillHolds(UINT32 Index, ANIMATION_RECORD* Record, UINT32 Serial) const {
  // Compares the pointer without following it, since the callback may have destroyed the record.
  return Slots[Index] == Record && SlotSerials[Index] == Serial;
}

VOID CAnimationManager::Tick() {
  // One reading serves the whole walk, so records are advanced to the same moment.
  UINT64 Now = GetMilliseconds();
  for (UINT32 Index = 0; Index < kAnimationSlotCount; Index++) {
    ANIMATION_RECORD* Record = Slots[Index];
    if (Record != nullptr) {
      Advance(Index, Record, Now);
    }
  }
  // Decided after the walk: a callback may have started an animation in a
  // slot the walk had already passed.
  BOOLEAN AnyRunning = FALSE;
  for (UINT32 Index = 0; Index < kAnimationSlotCount && !AnyRunning; Index++) {
    AnyRunning = Slots[Index] != nullptr && Slots[Index]->Running;
  }
  if (AnyRunning) {
    FrameRequested = TRUE;
    // Calls the handler directly: the flag is usually still set from the last request, and
    // RequestFrame would then do nothing.
    if (FrameHandler != nullptr) {
      FrameHandler();
    }
  } else {
    FrameRequested = FALSE;
  }
}

VOID CAnimationManager::Advance(UINT32 Index, ANIMATION_RECORD* Record, UINT64 Now) {
  Record->LastTickMs = Now;
  if (Record->Busy) {
    return;  // a nested tick inside this record's own callback
  }
  if (!Record->Running) {
    // Only the first tick after the stop stamps the time; later ones must not move it.
    if (!Record->Paused) {
      Record->PausedAtMs = Now;
      Record->Paused = TRUE;
    }
    return;
  }
  if (Record->Paused) {
    // Started at 1000, stamped at 1400 and resumed by a tick at 2000, the start moves to 1600 and
    // 400 ms have elapsed, as at the stamp.
    Record->StartMs += Now - Record->PausedAtMs;
    Record->PausedAtMs = 0;
    Record->Paused = FALSE;
  }
  UINT32 Elapsed = static_cast<UINT32>(Now) - static_cast<UINT32>(Record->StartMs);
  // Taken before any callback, to compare with afterwards.
  UINT32 Serial = SlotSerials[Index];
  UINT32 Starts = Record->StartCount;
  CAnimation* Observer = Record->Observer;
  Record->Busy = TRUE;

  for (UINT32 Mark = 0; Mark < kAnimationThresholdCount; Mark++) {
    UINT32 At = Record->Thresholds[Mark];
    if (At == kAnimationThresholdNone || At > Elapsed) {
      continue;
    }
    Record->Thresholds[Mark] = kAnimationThresholdNone;  // once per start, even when re-entered
    if (Observer != nullptr) {
      Observer->OnThreshold(Record, Mark);
      if (!StillHolds(Index, Record, Serial)) {
        // Leaves without touching the record, which may be gone; Busy was already cleared when it
        // left the slot.
        return;
      }
      if (Record->StartCount != Starts) {
        Record->Busy = FALSE;
        return;  // restarted from the callback: the new run counts from its start
      }
    }
  }

  // Summed in 64 bits, so a long delay plus a long duration cannot wrap.
  UINT64 RunEnd = static_cast<UINT64>(Record->DelayMs) + Record->DurationMs;
  if (Elapsed < RunEnd) {
    // Before the delay has passed the run stands at its start.
    double P = Elapsed <= Record->DelayMs
                   ? 0.0
                   : static_cast<double>(Elapsed - Record->DelayMs) / static_cast<double>(Record->DurationMs);
    // With a delay of 200 and a duration of 400, 300 ms elapsed gives P = 0.25, or 0.75 in
    // reverse. A duration of 0 never reaches the division, as then only times below the delay get
    // here.
    Record->Progress = Record->Reverse != 0 ? 1.0 - P : P;
    if (Observer != nullptr) {
      Observer->OnProgress(Record);
      if (!StillHolds(Index, Record, Serial)) {
        return;
      }
    }
    Record->Busy = FALSE;
    return;
  }
  EndRun(Index, Record, Serial);
}

// The run has ended: the final value, the finish, then the next run or the
// stop. A callback that restarts the animation (Start) keeps the new run.
VOID CAnimationManager::EndRun(UINT32 Index, ANIMATION_RECORD* Record, UINT32 Serial) {
  UINT32 Starts = Record->StartCount;
  CAnimation* Observer = Record->Observer;
  // Set exactly, because the tick that ends a run usually comes somewhat after its end.
  Record->Progress = Record->Reverse != 0 ? 0.0 : 1.0;
  if (Observer != nullptr) {
    Observer->OnProgress(Record);
    if (!StillHolds(Index, Record, Serial)) {
      return;
    }
    // A restart from the last progress call suppresses the finish of the old run. Otherwise the
    // finish is reported for every run, repeated ones included.
    if (Record->StartCount == Starts) {
      Observer->OnFinish(Record);
      if (!StillHolds(Index, Record, Serial)) {
        return;
      }
    }
  }
  if (Record->StartCount != Starts) {
    Record->Busy = FALSE;
    return;
  }
  if (Record->PingPong) {
    // Ping-pong takes precedence over Repeat. The next run counts from now, its delay applies
    // again, and thresholds already fired stay off because only Start re-arms them.
    Record->Reverse = Record->Reverse != 0 ? 0 : 1;
    Record->StartMs = GetMilliseconds();
    if (Observer != nullptr) {
      Observer->OnRestart(Record);
      if (!StillHolds(Index, Record, Serial)) {
        return;
      }
    }
  } else if (Record->Repeat) {
    Record->StartMs = GetMilliseconds();
  } else {
    // The slot stays taken, so a later Start reuses it.
    Record->Running = FALSE;
  }
  Record->Busy = FALSE;
}
