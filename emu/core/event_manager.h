// Events, timers and task priority levels of the boot services, on the
// platform clock. Single-threaded and cooperative: timers fire when the
// driver calls into the platform (Tick), while it stalls, and while it waits.
// Notification functions are queued per TPL and run, highest TPL first and
// in order within a TPL, whenever the current TPL drops below theirs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_set>
#include <vector>

#include "emu/core/clock.h"
#include "emu/core/recorder.h"
#include "uefi/boot_services.h"

namespace emu {

class EventManager {
 public:
  // The platform timer's tick: a periodic timer of period 0 fires once per tick.
  static constexpr uint64_t kTimerTickNs = 1000000;
  // Real clock: the sleep step of idle waits and stalls.
  static constexpr uint64_t kRealSleepStepNs = 1000000;
  // Real clock: the longest sleep of one idle poll (PollIdle).
  static constexpr uint64_t kPollSleepMaxNs = 10000000;
  // Virtual clock: the longest step of one idle poll, and how far ahead of
  // the next deadline idle polls stop stepping (see PollIdle).
  static constexpr uint64_t kIdleStepNs = kTimerTickNs;
  static constexpr uint64_t kIdleGuardNs = 200000;

  EventManager(Clock& clock, Recorder& rec);
  ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // Called when a wait can never end (virtual clock, nothing scheduled).
  std::function<void()> OnIdle;
  // Called as an event is closed (the handle database drops its registrations).
  std::function<void(EFI_EVENT)> OnClose;

  /// @retval EFI_INVALID_PARAMETER  Event is NULL, Type is not a valid combination, a notify type
  ///                                lacks NotifyFunction or has an unsupported NotifyTpl, or a special
  ///                                exit-boot-services/virtual-address-change type comes with a group.
  EFI_STATUS CreateEventEx(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notifyFunction,
                           const VOID* notifyContext, const EFI_GUID* eventGroup, EFI_EVENT* event);
  /// @retval EFI_INVALID_PARAMETER  Event is not a timer event or Type is not a timer delay type.
  EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime);
  /// Signals the event, or every member of its group.
  /// @retval EFI_INVALID_PARAMETER  Event is not an event.
  EFI_STATUS SignalEvent(EFI_EVENT event);
  // Signals every member of a group (InstallConfigurationTable, ExitBootServices).
  void SignalGroup(const EFI_GUID& group);
  /// @retval EFI_SUCCESS            The event was signaled; its state is now cleared.
  /// @retval EFI_NOT_READY          Not signaled.
  /// @retval EFI_INVALID_PARAMETER  Not an event, or an EVT_NOTIFY_SIGNAL event.
  EFI_STATUS CheckEvent(EFI_EVENT event);
  /// @retval EFI_UNSUPPORTED        The current TPL is not TPL_APPLICATION.
  /// @retval EFI_INVALID_PARAMETER  No events, NULL arguments, or Event[*Index] is an
  ///                                EVT_NOTIFY_SIGNAL event or not an event.
  EFI_STATUS WaitForEvent(UINTN numberOfEvents, EFI_EVENT* events, UINTN* index);
  /// @retval EFI_INVALID_PARAMETER  Event is not an event.
  EFI_STATUS CloseEvent(EFI_EVENT event);
  bool IsEvent(EFI_EVENT event) const;

  EFI_TPL RaiseTpl(EFI_TPL newTpl);
  void RestoreTpl(EFI_TPL oldTpl);
  EFI_TPL CurrentTpl() const { return Tpl_; }
  // After a longjmp lands: the TPL of the landing frame, nothing half-run.
  void ResetAfterJump(EFI_TPL tpl);

  // Advances the virtual clock one call step and fires what is due. Inline:
  // every platform call runs it, and mostly nothing is due.
  void Tick() {
    if (Clk_.Mode() == ClockMode::Virtual) Clk_.Advance(Clock::kCallStepNs);
    FireDue();
  }
  // Moves platform time forward by ns, firing timers in between, in order.
  void Stall(uint64_t ns);
  // The firmware polled for input again and found none. Real clock: sleeps
  // the host thread until the next timer is due (input comes in from host
  // timers), at most kPollSleepMaxNs, and fires what is due. Virtual clock:
  // a loop that polls at TPL_APPLICATION moves time on by kIdleStepNs
  // (nothing when its own work since the previous idle poll took that long
  // already), but only up to kIdleGuardNs before the next timer event or
  // host timer, and not at all within that guard; nothing fires from the
  // step. A busy loop (the GUI's passes, the POST wait) then runs about one
  // pass a millisecond instead of one every few microseconds, every
  // millisecond the firmware's clock shows is still seen, and the passes
  // just before a script command or a timer run as close to it as they
  // always did.
  void PollIdle();

  uint64_t ScheduleHost(uint64_t atNs, std::function<void()> fn);
  void CancelHost(uint64_t id);

  // Every event still open, closed without running anything (teardown).
  void CloseAll();
  size_t OpenEventCount() const { return Events_.size(); }

 private:
  struct Event;
  struct HostTimer {
    uint64_t Id;
    uint64_t AtNs;
    std::function<void()> Fn;
  };

  Event* Find(EFI_EVENT event) const;
  void SignalOne(Event* ev);
  void QueueNotify(Event* ev);
  void Dispatch();
  // Runs the earliest due timer event or host timer; false when none is due.
  bool FireOne();
  void FireDue() {
    if (Clk_.NowNs() >= NothingDueBeforeNs_) FireDueNow();
  }
  void FireDueNow();
  // Earliest deadline of anything that can fire now; false when none.
  bool NextDeadline(uint64_t* atNs) const;
  bool TimersMayFire() const { return Tpl_ < TPL_HIGH_LEVEL; }
  void Idle();
  // The virtual clock's idle poll (PollIdle).
  void SkipIdleTime();
  void TplError(const char* what, EFI_TPL from, EFI_TPL to);

  Clock& Clk_;
  Recorder& Rec_;
  std::vector<Event*> Events_;  // in creation order
  std::unordered_set<const void*> Valid_;
  std::deque<Event*> Pending_[TPL_HIGH_LEVEL + 1];
  EFI_TPL Tpl_ = TPL_APPLICATION;
  std::vector<HostTimer> Host_;
  std::function<void()> RunningHost_;  // kept here, not on the stack: it may end the boot
  bool InHost_ = false;
  uint64_t NextHostId_ = 1;
  uint64_t ArmSeq_ = 0;
  // No armed timer event and no host timer is due before this time: the
  // check on every platform call is one comparison until then. Lowered as
  // timers are set, found again by the scan that fires nothing.
  uint64_t NothingDueBeforeNs_ = 0;
  // Virtual clock: platform time after the last idle poll that did not
  // stand still within a guard.
  uint64_t LastIdlePollNs_ = 0;
};

}  // namespace emu
