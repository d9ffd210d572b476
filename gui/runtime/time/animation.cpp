// CAnimation: construction, start, pause and resume, the observer
// operations that forward to the owner's target, the list of live
// animations that lets a dying target be forgotten, and the easing curves.
#include "gui/runtime/time/animation.h"

#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/gui_clock.h"

namespace {

// Carries each animation from Start to its target's callbacks and shapes its progress with the
// easing curves. Start resets the record and registers it with the manager, whose ticks write
// Progress and call the observer operations; these pass the id, and for a step the eased value, to
// the target. Live animations, registered or not, are linked in a list headed here: the
// constructor pushes at the front, the destructor unlinks. A dying target walks that list, so no
// animation keeps a pointer to it.
CAnimation* gFirstLiveAnimation = nullptr;

double ProgressOf(const ANIMATION_RECORD* Record) { return Record != nullptr ? Record->Progress : 0.0; }

}  // namespace

// --- Easing curves. ----------------------------------------------------------

double EaseLinear(const ANIMATION_RECORD* Record) { return ProgressOf(Record); }

double EaseInQuad(const ANIMATION_RECORD* Record) {
  double P = ProgressOf(Record);
  return P * P;
}

double EaseOutQuad(const ANIMATION_RECORD* Record) {
  double P = ProgressOf(Record);
  return P * (2.0 - P);
}

double EaseInOutQuad(const ANIMATION_RECORD* Record) {
  double P = ProgressOf(Record);
  // The halves meet at 0.5: P = 0.25 gives 0.125, and P = 0.75 gives 1 - 2 * 0.0625 = 0.875.
  if (P < 0.5) {
    return 2.0 * P * P;
  }
  double Q = 1.0 - P;
  return 1.0 - 2.0 * Q * Q;
}

double EaseInCubic(const ANIMATION_RECORD* Record) {
  double P = ProgressOf(Record);
  return P * P * P;
}

double EaseOutCubic(const ANIMATION_RECORD* Record) {
  double Q = 1.0 - ProgressOf(Record);
  return 1.0 - Q * Q * Q;
}

double EaseInOutCubic(const ANIMATION_RECORD* Record) {
  double P = ProgressOf(Record);
  if (P < 0.5) {
    return 4.0 * P * P * P;
  }
  double Q = 1.0 - P;
  return 1.0 - 4.0 * Q * Q * Q;
}

// --- The target interface. ---------------------------------------------------

CAnimationTarget::~CAnimationTarget() { CAnimation::ForgetTarget(this); }

// --- CAnimation. -------------------------------------------------------------

CAnimation::CAnimation(ANIMATION_EASING Easing, CAnimationTarget* Target, UINT32 Id)
    : Record{}, Easing(Easing), Target(Target), Id(Id) {
  Record.Observer = this;
  for (UINT32 Mark = 0; Mark < kAnimationThresholdCount; Mark++) {
    // The zeroed record would not do here: a mark of 0 counts as due on the first tick.
    Record.Thresholds[Mark] = kAnimationThresholdNone;
    Record.ThresholdMarks[Mark] = kAnimationThresholdNone;
  }
  NextLive = gFirstLiveAnimation;
  if (NextLive != nullptr) {
    NextLive->PrevLive = this;
  }
  gFirstLiveAnimation = this;
}

CAnimation::~CAnimation() {
  // Peeks, so that destroying an animation never constructs the manager.
  CAnimationManager* Manager = PeekAnimationManager();
  if (Manager != nullptr) {
    Manager->Unregister(&Record);
  }
  ManagerIndex = kAnimationNoSlot;
  if (PrevLive != nullptr) {
    PrevLive->NextLive = NextLive;
  } else if (gFirstLiveAnimation == this) {
    gFirstLiveAnimation = NextLive;
  }
  if (NextLive != nullptr) {
    NextLive->PrevLive = PrevLive;
  }
  PrevLive = nullptr;
  NextLive = nullptr;
}

// The animations found keep running with a null target, which the forwarding operations check for.
VOID CAnimation::ForgetTarget(CAnimationTarget* Dying) {
  for (CAnimation* Animation = gFirstLiveAnimation; Animation != nullptr; Animation = Animation->NextLive) {
    if (Animation->Target == Dying) {
      Animation->Target = nullptr;
    }
  }
}

VOID CAnimation::Start() {
  Record.Paused = FALSE;
  Record.PausedAtMs = 0;
  Record.StartMs = GetMilliseconds();
  // The value a tick computes for the very start of a run, so GetValue is right before the first
  // tick.
  Record.Progress = Record.Reverse != 0 ? 1.0 : 0.0;
  Record.Running = TRUE;
  // Tells a tick that is inside one of this record's callbacks that the run it was advancing has
  // been replaced.
  Record.StartCount++;
  for (UINT32 Mark = 0; Mark < kAnimationThresholdCount; Mark++) {
    // A tick erases each pending mark as it fires; the owner's copy brings it back.
    Record.Thresholds[Mark] = Record.ThresholdMarks[Mark];
  }
  if (Record.Observer != nullptr) {
    Record.Observer->OnStart(&Record);
  }
  CAnimationManager* Manager = GetAnimationManager();
  ManagerIndex = Manager->Register(&Record, ManagerIndex);
  Manager->RequestFrame();
}

// The slot is kept. If Resume comes before the next tick, no pause was stamped and the time
// between counts as run time.
VOID CAnimation::Pause() { Record.Running = FALSE; }

VOID CAnimation::Resume() {
  if (Record.Running) {
    return;
  }
  Record.Running = TRUE;
  // With nothing running the manager asks for no frames; ask again so the
  // tick that moves the start past the pause comes.
  if (ManagerIndex != kAnimationNoSlot) {
    GetAnimationManager()->RequestFrame();
  }
}

EFI_STATUS CAnimation::SetThreshold(UINT32 Mark, UINT32 Milliseconds) {
  if (Mark >= kAnimationThresholdCount) {
    return EFI_INVALID_PARAMETER;
  }
  Record.ThresholdMarks[Mark] = Milliseconds;
  // Also arms the current run: a mark already passed fires on the next running tick.
  Record.Thresholds[Mark] = Milliseconds;
  return EFI_SUCCESS;
}

double CAnimation::GetValue() const { return Easing != nullptr ? Easing(&Record) : Record.Progress; }

VOID CAnimation::OnStart(ANIMATION_RECORD* Record) {
  if (Target != nullptr) {
    Target->OnAnimationStart(Id);
  }
}

VOID CAnimation::ReservedSlot01(ANIMATION_RECORD* Record) {}
VOID CAnimation::ReservedSlot02(ANIMATION_RECORD* Record) {}
VOID CAnimation::ReservedSlot03(ANIMATION_RECORD* Record) {}
VOID CAnimation::ReservedSlot04(ANIMATION_RECORD* Record) {}

VOID CAnimation::OnFinish(ANIMATION_RECORD* Record) {
  if (Target != nullptr) {
    Target->OnAnimationEnd(Id);
  }
}

VOID CAnimation::OnRestart(ANIMATION_RECORD* Record) {}

VOID CAnimation::OnProgress(ANIMATION_RECORD* Record) {
  if (Target != nullptr) {
    // GetValue reads the member record, which the parameter hides here; they are the same one
    // while the animation is its own observer.
    Target->OnAnimationStep(Id, GetValue());
  }
}

VOID CAnimation::OnThreshold(ANIMATION_RECORD* Record, UINT32 Mark) {}
