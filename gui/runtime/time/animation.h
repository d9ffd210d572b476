// CAnimation: a time-based animation on the GUI clock (start time,
// duration, delay, repeat, ping-pong, pause) that reports its start, every
// eased value and its finish to a CAnimationTarget of its owner with the
// animation's id; the record the animation manager advances; and the easing
// curves.
#pragma once

#include "uefi/uefi_base.h"

class CAnimation;

constexpr UINT32 kAnimationThresholdCount = 5;
constexpr UINT32 kAnimationThresholdNone = 0xFFFFFFFF;
constexpr INT32 kAnimationNoSlot = -1;

// The state the animation manager works on. The fields after Thresholds
// are this runtime's own bookkeeping.
struct ANIMATION_RECORD {
  UINT64 StartMs;       // clock time of the start of the current run
  UINT64 LastTickMs;    // clock time of the last tick
  UINT64 PausedAtMs;    // clock time at which the record was found not running
  UINT32 DurationMs;    // length of one run
  BOOLEAN Repeat;       // restart at the end of every run
  UINT32 DelayMs;       // time from StartMs before progress begins
  UINT32 Reverse;       // progress runs from 1 down to 0
  BOOLEAN PingPong;     // at the end of every run flip Reverse and restart
  BOOLEAN Running;      // advanced by the manager; cleared at the end of a plain run
  double Progress;      // last linear progress, 0 to 1
  CAnimation* Observer; // whose operations the manager calls (the animation itself)
  UINT32 Thresholds[kAnimationThresholdCount];  // pending marks, ms after StartMs
  BOOLEAN Paused;       // PausedAtMs holds the time the record was found stopped
  BOOLEAN Busy;         // the manager is inside one of its callbacks
  UINT32 StartCount;    // counts Start calls, so a tick sees a restart from a callback
  UINT32 ThresholdMarks[kAnimationThresholdCount];  // the owner's marks, re-armed by Start
};

// An easing curve: the shaped value of the record's Progress.
typedef double (*ANIMATION_EASING)(const ANIMATION_RECORD* Record);

double EaseLinear(const ANIMATION_RECORD* Record);      // p
double EaseInQuad(const ANIMATION_RECORD* Record);      // p^2
double EaseOutQuad(const ANIMATION_RECORD* Record);     // p(2 - p)
double EaseInOutQuad(const ANIMATION_RECORD* Record);   // 2p^2, then 1 - 2(1-p)^2
double EaseInCubic(const ANIMATION_RECORD* Record);     // p^3
double EaseOutCubic(const ANIMATION_RECORD* Record);    // 1 - (1-p)^3
double EaseInOutCubic(const ANIMATION_RECORD* Record);  // 4p^3, then 1 - 4(1-p)^3

// The owner's side of its animations. A target that goes away first makes
// every animation that points at it forget it.
class CAnimationTarget {
 public:
  virtual VOID OnAnimationStart(UINT32 Id) = 0;                   // slot 0
  virtual VOID OnAnimationEnd(UINT32 Id) = 0;                     // slot 1
  virtual VOID OnAnimationStep(UINT32 Id, double Value) = 0;      // slot 2: eased, 0.0 to 1.0
  virtual ~CAnimationTarget();                                    // slot 3

 protected:
  CAnimationTarget() = default;
};
typedef CAnimationTarget ANIMATION_TARGET;

class CAnimation {
 public:
  // Zero state, no slot, no thresholds, its own observer; Easing null
  // stands for EaseLinear.
  explicit CAnimation(ANIMATION_EASING Easing = EaseLinear, CAnimationTarget* Target = nullptr, UINT32 Id = 0);

  // The observer operations the manager calls, each with the record.
  virtual VOID OnStart(ANIMATION_RECORD* Record);     // slot 0: target's OnAnimationStart (Id)
  virtual VOID ReservedSlot01(ANIMATION_RECORD* Record);
  virtual VOID ReservedSlot02(ANIMATION_RECORD* Record);
  virtual VOID ReservedSlot03(ANIMATION_RECORD* Record);
  virtual VOID ReservedSlot04(ANIMATION_RECORD* Record);
  virtual VOID OnFinish(ANIMATION_RECORD* Record);    // slot 5: target's OnAnimationEnd (Id)
  virtual VOID OnRestart(ANIMATION_RECORD* Record);   // slot 6: empty
  virtual VOID OnProgress(ANIMATION_RECORD* Record);  // slot 7: target's OnAnimationStep (Id, eased)
  virtual VOID OnThreshold(ANIMATION_RECORD* Record, UINT32 Mark);  // slot 8: empty
  // Slot 9: clears the manager slot (every slot) that holds the record.
  virtual ~CAnimation();

  // (Re)starts: not paused, StartMs = now, progress 0, running, thresholds
  // re-armed, OnStart; then the record keeps its manager slot or takes the
  // first free one (none: ManagerIndex -1 and it never advances), and the
  // manager asks for an animation frame.
  VOID Start();
  // Stops advancing; the next tick stamps the pause. Resume continues where
  // it stopped, the pause not counted.
  VOID Pause();
  VOID Resume();
  BOOLEAN IsRunning() const { return Record.Running; }

  VOID SetDuration(UINT32 Milliseconds) { Record.DurationMs = Milliseconds; }
  VOID SetDelay(UINT32 Milliseconds) { Record.DelayMs = Milliseconds; }
  VOID SetRepeat(BOOLEAN Repeat) { Record.Repeat = Repeat; }
  VOID SetPingPong(BOOLEAN PingPong) { Record.PingPong = PingPong; }
  VOID SetReverse(BOOLEAN Reverse) { Record.Reverse = Reverse ? 1 : 0; }
  BOOLEAN GetReverse() const { return Record.Reverse != 0; }
  VOID SetEasing(ANIMATION_EASING NewEasing) { Easing = NewEasing; }
  VOID SetTarget(CAnimationTarget* NewTarget) { Target = NewTarget; }
  CAnimationTarget* GetTarget() const { return Target; }
  VOID SetId(UINT32 NewId) { Id = NewId; }
  UINT32 GetId() const { return Id; }
  // A mark Milliseconds after the start of a run that calls OnThreshold
  // once per Start (kAnimationThresholdNone clears it).
  // @retval EFI_SUCCESS           the mark is set
  // @retval EFI_INVALID_PARAMETER Mark is not below kAnimationThresholdCount
  EFI_STATUS SetThreshold(UINT32 Mark, UINT32 Milliseconds);

  double GetProgress() const { return Record.Progress; }
  // The eased value of the current progress.
  double GetValue() const;
  INT32 GetManagerIndex() const { return ManagerIndex; }
  ANIMATION_RECORD* GetRecord() { return &Record; }

  // Every target that points at Dying forgets it (CAnimationTarget's
  // destructor calls it).
  static VOID ForgetTarget(CAnimationTarget* Dying);

  CAnimation(const CAnimation&) = delete;
  CAnimation& operator=(const CAnimation&) = delete;

 private:
  friend class CAnimationManager;

  ANIMATION_RECORD Record;
  INT32 ManagerIndex = kAnimationNoSlot;
  ANIMATION_EASING Easing;
  CAnimationTarget* Target;
  UINT32 Id;
  // Every live animation, for ForgetTarget.
  CAnimation* PrevLive = nullptr;
  CAnimation* NextLive = nullptr;
};
