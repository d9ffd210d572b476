// CAnimationManager: the registry of animation records (400 slots, filled
// at the first free one) and the frame tick that advances every registered
// record once per pass of the loop while at least one runs.
#pragma once

#include "gui/runtime/time/animation.h"

constexpr UINT32 kAnimationSlotCount = 400;

// The loop's side: raises the animation-frame event of the next pass (the
// application's pending animation event). Without one installed, the loop
// asks IsFrameRequested each pass.
typedef VOID (*ANIMATION_FRAME_REQUEST)(VOID);

class CAnimationManager {
 public:
  // One frame: the clock is read once; every registered record is advanced
  // in slot order (pause stamping and resuming, thresholds, progress, the
  // end of a run with its ping-pong flip, repeat or stop); then a frame is
  // requested again when any record still runs, else the request is
  // cleared. The walk reads each slot afresh and touches a record after one
  // of its callbacks only when the slot still holds it, so a callback may
  // start, stop or destroy its own or any other animation. A tick run from
  // inside a callback (a nested loop) skips the record whose callback is
  // running.
  virtual VOID Tick();  // slot 0

  // Places the record in Current when that slot holds it, else in the first
  // free slot. Returns the slot, or kAnimationNoSlot when all are taken.
  INT32 Register(ANIMATION_RECORD* Record, INT32 Current);
  // Clears every slot that holds the record.
  VOID Unregister(ANIMATION_RECORD* Record);

  // Asks for a tick in the next pass: the frame handler runs when no frame
  // was requested yet.
  VOID RequestFrame();
  BOOLEAN IsFrameRequested() const { return FrameRequested; }
  VOID SetFrameRequestHandler(ANIMATION_FRAME_REQUEST Handler) { FrameHandler = Handler; }

  // The record in a slot (null when free or out of range) and the number of
  // slots taken.
  ANIMATION_RECORD* GetSlot(UINT32 Index) const;
  UINT32 GetRegisteredCount() const;

  // Frees every slot (the animations in them learn they have none) and
  // clears the frame request (tests, and a new session).
  VOID Reset();

 private:
  friend CAnimationManager* GetAnimationManager();
  CAnimationManager() = default;
  ~CAnimationManager() = default;

  // Advances the record of one slot.
  VOID Advance(UINT32 Index, ANIMATION_RECORD* Record, UINT64 Now);
  BOOLEAN StillHolds(UINT32 Index, ANIMATION_RECORD* Record, UINT32 Serial) const;
  VOID EndRun(UINT32 Index, ANIMATION_RECORD* Record, UINT32 Serial);

  BOOLEAN FrameRequested = FALSE;
  ANIMATION_FRAME_REQUEST FrameHandler = nullptr;
  ANIMATION_RECORD* Slots[kAnimationSlotCount] = {};
  // Bumped whenever a slot changes hands, so a walk can tell that a record
  // it called out to is gone even when another one took its place.
  UINT32 SlotSerials[kAnimationSlotCount] = {};
};

// The singleton, created on first use with all slots free; never freed,
// never null.
CAnimationManager* GetAnimationManager();

// The singleton when it has been created, else null.
CAnimationManager* PeekAnimationManager();
