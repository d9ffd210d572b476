// Events, timers and task priority levels: see event_manager.h.
#include "emu/core/event_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace emu {

// Keeps events, timers and the current TPL, and runs notifications from them. Signaling marks an
// event and queues it under its notify TPL; Dispatch then runs whatever is queued above Tpl_.
// FireDue has FireOne pick due timer events and host timers one by one, while waits, stalls and
// idle polls move the clock towards the next deadline. Events_ owns the events and Valid_ tells
// which handles are live, so closing an event must take it out of both and out of its queue before
// it is deleted.
struct EventManager::Event {
  UINT32 Type = 0;
  EFI_TPL NotifyTpl = 0;
  EFI_EVENT_NOTIFY Notify = nullptr;
  VOID* Context = nullptr;
  bool HasGroup = false;
  EFI_GUID Group{};
  // Dispatch clears this before it runs an EVT_NOTIFY_SIGNAL event; for other events CheckEvent
  // clears it as it reports success.
  bool Signaled = false;
  // True while the event sits in Pending_, which keeps it there at most once.
  bool Queued = false;
  bool Armed = false;
  uint64_t DeadlineNs = 0;
  uint64_t PeriodNs = 0;
  // Orders timers with equal deadlines: the one armed first fires first.
  uint64_t ArmSeq = 0;
};

namespace {

constexpr UINT32 kKnownEventBits = EVT_TIMER | EVT_RUNTIME | EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL;
// Bound on the items one FireDue runs, so a host timer that keeps
// rescheduling itself at the current time cannot hang the platform.
constexpr int kMaxFiresPerCall = 100000;

// A sum out of range stays at UINT64_MAX, so a huge delay lies far ahead instead of wrapping into
// the past.
uint64_t AddSaturating(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// 10000 units of 100 ns give 1000000 ns, one timer tick.
uint64_t HundredNsToNs(UINT64 units) { return units > UINT64_MAX / 100 ? UINT64_MAX : units * 100; }

}  // namespace

EventManager::EventManager(Clock& clock, Recorder& rec) : Clk_(clock), Rec_(rec) {}

EventManager::~EventManager() { CloseAll(); }

// Looks the handle up before using it as a pointer, so one that is not in Valid_ is never
// dereferenced.
EventManager::Event* EventManager::Find(EFI_EVENT event) const {
  if (!event || !Valid_.count(event)) return nullptr;
  return static_cast<Event*>(event);
}

bool EventManager::IsEvent(EFI_EVENT event) const { return Find(event) != nullptr; }

EFI_STATUS EventManager::CreateEventEx(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notifyFunction,
                                       const VOID* notifyContext, const EFI_GUID* eventGroup, EFI_EVENT* event) {
  if (!event) return EFI_INVALID_PARAMETER;
  const EFI_GUID* group = eventGroup;
  // Compared as whole values, since both carry bits outside kKnownEventBits. Each joins its
  // matching group, which is how SignalGroup reaches it.
  if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
    if (eventGroup) return EFI_INVALID_PARAMETER;
    group = type == EVT_SIGNAL_EXIT_BOOT_SERVICES ? &gEfiEventExitBootServicesGuid
                                                  : &gEfiEventVirtualAddressChangeGuid;
  } else {
    if (type & ~kKnownEventBits) return EFI_INVALID_PARAMETER;
    if ((type & EVT_NOTIFY_WAIT) && (type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  }
  if (type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) {
    // Dispatch looks only above the current TPL, so a notification at TPL_APPLICATION would never
    // run at application level.
    if (!notifyFunction || notifyTpl <= TPL_APPLICATION || notifyTpl >= TPL_HIGH_LEVEL)
      return EFI_INVALID_PARAMETER;
  }
  Event* ev = new Event;
  ev->Type = type;
  ev->NotifyTpl = notifyTpl;
  ev->Notify = notifyFunction;
  ev->Context = const_cast<VOID*>(notifyContext);
  if (group) {
    ev->HasGroup = true;
    ev->Group = *group;
  }
  Events_.push_back(ev);
  Valid_.insert(ev);
  *event = ev;
  return EFI_SUCCESS;
}

EFI_STATUS EventManager::SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime) {
  Event* ev = Find(event);
  if (!ev || !(ev->Type & EVT_TIMER) || type > TimerRelative) return EFI_INVALID_PARAMETER;
  // Disarming first lets a new setting replace the old one. A cancel does not take back a signal
  // already given.
  ev->Armed = false;
  if (type == TimerCancel) return EFI_SUCCESS;
  uint64_t ns = HundredNsToNs(triggerTime);
  uint64_t now = Clk_.NowNs();
  if (type == TimerPeriodic) {
    // Period 0 has to become a tick here, because FireOne takes a PeriodNs of 0 for a one-shot
    // timer.
    ev->PeriodNs = ns ? ns : kTimerTickNs;
    ev->DeadlineNs = AddSaturating(now, ev->PeriodNs);
  } else {
    ev->PeriodNs = 0;
    ev->DeadlineNs = AddSaturating(now, ns);
  }
  ev->Armed = true;
  ev->ArmSeq = ++ArmSeq_;
  // Without this, FireDue would pass over the new timer until the older, later bound.
  NothingDueBeforeNs_ = std::min(NothingDueBeforeNs_, ev->DeadlineNs);
  return EFI_SUCCESS;
}

void EventManager::QueueNotify(Event* ev) {
  if (ev->Queued) return;
  Pending_[ev->NotifyTpl].push_back(ev);
  ev->Queued = true;
}

// Only marks and queues; the caller must call Dispatch afterwards. Signals that come before the
// notification runs merge into one.
void EventManager::SignalOne(Event* ev) {
  if (ev->Signaled) return;
  ev->Signaled = true;
  if (ev->Type & EVT_NOTIFY_SIGNAL) QueueNotify(ev);
}

// Marks every member before any notification runs, so callbacks cannot change Events_ during the
// loop and members run by TPL, not just by creation order.
void EventManager::SignalGroup(const EFI_GUID& group) {
  for (Event* ev : Events_)
    if (ev->HasGroup && ev->Group == group) SignalOne(ev);
  Dispatch();
}

EFI_STATUS EventManager::SignalEvent(EFI_EVENT event) {
  Event* ev = Find(event);
  if (!ev) return EFI_INVALID_PARAMETER;
  if (ev->HasGroup) {
    SignalGroup(ev->Group);
    return EFI_SUCCESS;
  }
  SignalOne(ev);
  Dispatch();
  return EFI_SUCCESS;
}

// Runs queued notifications above the current TPL, one at a time, each at
// its own TPL, highest first; a notification may queue or run others.
void EventManager::Dispatch() {
  for (;;) {
    EFI_TPL tpl = 0;
    for (EFI_TPL t = TPL_HIGH_LEVEL; t > Tpl_; --t) {
      if (!Pending_[t].empty()) {
        tpl = t;
        break;
      }
    }
    if (tpl == 0) return;
    Event* ev = Pending_[tpl].front();
    Pending_[tpl].pop_front();
    // Both flags are cleared before the call, so the notification can signal its own event and be
    // queued again.
    ev->Queued = false;
    if (ev->Type & EVT_NOTIFY_SIGNAL) ev->Signaled = false;
    EFI_TPL saved = Tpl_;
    Tpl_ = tpl;
    // The notification may close its own event, so ev is not touched after this call.
    ev->Notify(ev, ev->Context);
    Tpl_ = saved;
  }
}

EFI_STATUS EventManager::CheckEvent(EFI_EVENT event) {
  Event* ev = Find(event);
  if (!ev || (ev->Type & EVT_NOTIFY_SIGNAL)) return EFI_INVALID_PARAMETER;
  // The notification gets its chance to signal the event. When the current TPL is not below its
  // own, it stays queued and the check reports not ready.
  if (!ev->Signaled && (ev->Type & EVT_NOTIFY_WAIT)) {
    QueueNotify(ev);
    Dispatch();
    if (!Find(event)) return EFI_NOT_READY;  // its notification closed it
  }
  if (!ev->Signaled) return EFI_NOT_READY;
  ev->Signaled = false;
  return EFI_SUCCESS;
}

EFI_STATUS EventManager::WaitForEvent(UINTN numberOfEvents, EFI_EVENT* events, UINTN* index) {
  if (numberOfEvents == 0 || !events || !index) return EFI_INVALID_PARAMETER;
  if (Tpl_ != TPL_APPLICATION) return EFI_UNSUPPORTED;
  for (;;) {
    for (UINTN i = 0; i < numberOfEvents; ++i) {
      EFI_STATUS status = CheckEvent(events[i]);
      // An error ends the wait as well, with the index of the event at fault. Of several signaled
      // events the lowest index wins, and the others keep their signal.
      if (status != EFI_NOT_READY) {
        *index = i;
        return status;
      }
    }
    Idle();
  }
}

void EventManager::Idle() {
  uint64_t now = Clk_.NowNs();
  uint64_t at = 0;
  bool scheduled = NextDeadline(&at);
  if (Clk_.Mode() == ClockMode::Virtual) {
    if (!scheduled) {
      // The hook may leave by ending the boot; if it returns, the process aborts.
      if (OnIdle) OnIdle();
      fprintf(stderr, "velk-emu: a wait can never end and nothing ends the boot\n");
      abort();
    }
    Clk_.AdvanceTo(at);
  } else {
    uint64_t step = kRealSleepStepNs;
    // An overdue deadline gives a step of 0, as the unsigned at - now would wrap.
    if (scheduled) step = at <= now ? 0 : std::min(step, at - now);
    Clk_.Advance(step);
  }
  FireDue();
}

EFI_STATUS EventManager::CloseEvent(EFI_EVENT event) {
  Event* ev = Find(event);
  if (!ev) return EFI_INVALID_PARAMETER;
  // Runs while the handle is still valid, before anything is taken apart.
  if (OnClose) OnClose(event);
  // A queued notification is dropped unrun; left in the queue, it would have Dispatch use a
  // deleted event.
  if (ev->Queued) {
    std::deque<Event*>& queue = Pending_[ev->NotifyTpl];
    queue.erase(std::remove(queue.begin(), queue.end(), ev), queue.end());
  }
  Events_.erase(std::remove(Events_.begin(), Events_.end(), ev), Events_.end());
  Valid_.erase(ev);
  delete ev;
  return EFI_SUCCESS;
}

// OnClose is not called, and host timers stay scheduled.
void EventManager::CloseAll() {
  for (Event* ev : Events_) delete ev;
  Events_.clear();
  Valid_.clear();
  for (auto& queue : Pending_) queue.clear();
}

void EventManager::TplError(const char* what, EFI_TPL from, EFI_TPL to) {
  fprintf(stderr, "velk-emu: %s from TPL %llu to TPL %llu is invalid; ignored\n", what, (unsigned long long)from,
          (unsigned long long)to);
  Rec_.Event("tpl_error", {{"service", what}, {"current", (uint64_t)from}, {"requested", (uint64_t)to}});
}

// An invalid request leaves the TPL as it was and returns it.
EFI_TPL EventManager::RaiseTpl(EFI_TPL newTpl) {
  EFI_TPL old = Tpl_;
  if (newTpl < Tpl_ || newTpl > TPL_HIGH_LEVEL) {
    TplError("RaiseTPL", Tpl_, newTpl);
    return old;
  }
  Tpl_ = newTpl;
  return old;
}

void EventManager::RestoreTpl(EFI_TPL oldTpl) {
  if (oldTpl > Tpl_ || oldTpl < TPL_APPLICATION) {
    TplError("RestoreTPL", Tpl_, oldTpl);
    return;
  }
  // Lowered first, so that timers held back at TPL_HIGH_LEVEL can fire. The Dispatch at the end
  // runs what was queued meanwhile, even when no timer is due.
  Tpl_ = oldTpl;
  FireDue();
  Dispatch();
}

// A jump out of a callback skips the lines that put Tpl_ and InHost_ back; with InHost_ left set,
// no host timer would fire again.
void EventManager::ResetAfterJump(EFI_TPL tpl) {
  Tpl_ = tpl;
  InHost_ = false;
  RunningHost_ = nullptr;
}

bool EventManager::NextDeadline(uint64_t* atNs) const {
  bool found = false;
  uint64_t best = UINT64_MAX;
  if (TimersMayFire()) {
    for (const Event* ev : Events_) {
      // The comparison includes equality so that a deadline of UINT64_MAX still counts as found.
      if (ev->Armed && ev->DeadlineNs <= best) {
        best = ev->DeadlineNs;
        found = true;
      }
    }
  }
  if (!InHost_) {
    for (const HostTimer& h : Host_) {
      if (h.AtNs <= best) {
        best = h.AtNs;
        found = true;
      }
    }
  }
  if (found) *atNs = best;
  return found;
}

bool EventManager::FireOne() {
  uint64_t now = Clk_.NowNs();
  if (now < NothingDueBeforeNs_) return false;
  // The scan also finds the earliest deadline of all, held back or not.
  uint64_t earliest = UINT64_MAX;
  Event* ev = nullptr;
  for (Event* e : Events_) {
    if (!e->Armed) continue;
    earliest = std::min(earliest, e->DeadlineNs);
    if (e->DeadlineNs > now || !TimersMayFire()) continue;
    if (!ev || e->DeadlineNs < ev->DeadlineNs || (e->DeadlineNs == ev->DeadlineNs && e->ArmSeq < ev->ArmSeq)) ev = e;
  }
  size_t host = SIZE_MAX;
  for (size_t i = 0; i < Host_.size(); ++i) {
    earliest = std::min(earliest, Host_[i].AtNs);
    if (Host_[i].AtNs > now || InHost_) continue;
    // Strictly less, so of host timers with equal times the one scheduled first runs first.
    if (host == SIZE_MAX || Host_[i].AtNs < Host_[host].AtNs) host = i;
  }
  // Whatever fires below may arm timers at any time: the next call scans.
  NothingDueBeforeNs_ = 0;
  // At equal times the timer event goes before the host timer.
  if (ev && (host == SIZE_MAX || ev->DeadlineNs <= Host_[host].AtNs)) {
    if (ev->PeriodNs) {
      // Counting from the old deadline avoids drift, and missed periods are dropped. With period
      // 10 and deadline 100, firing at 105 sets 110; firing at 125 finds 110 past and sets 135.
      ev->DeadlineNs = AddSaturating(ev->DeadlineNs, ev->PeriodNs);
      if (ev->DeadlineNs <= now) ev->DeadlineNs = AddSaturating(now, ev->PeriodNs);
      ev->ArmSeq = ++ArmSeq_;
    } else {
      ev->Armed = false;
    }
    // The timer is already rearmed or disarmed here, because a notification may set it again or
    // close the event.
    if (ev->HasGroup) {
      SignalGroup(ev->Group);
    } else {
      SignalOne(ev);
      Dispatch();
    }
    return true;
  }
  if (host == SIZE_MAX) {
    // Held back (TPL, a host timer running) or not due: nothing fires
    // before the earliest deadline.
    if (earliest > now) NothingDueBeforeNs_ = earliest;
    return false;
  }
  // Taken out of the list before it runs, so the callback can schedule or cancel timers, or jump
  // away, without being run again.
  RunningHost_ = std::move(Host_[host].Fn);
  Host_.erase(Host_.begin() + (ptrdiff_t)host);
  InHost_ = true;
  RunningHost_();
  InHost_ = false;
  RunningHost_ = nullptr;
  return true;
}

void EventManager::FireDueNow() {
  for (int i = 0; i < kMaxFiresPerCall && FireOne(); ++i) {
  }
}

void EventManager::Stall(uint64_t ns) {
  // Fixed at the start, so time that passes in callbacks counts towards the stall.
  uint64_t target = AddSaturating(Clk_.NowNs(), ns);
  for (;;) {
    FireDue();
    uint64_t now = Clk_.NowNs();
    if (now >= target) return;
    uint64_t next = 0;
    if (!NextDeadline(&next) || next > target) next = target;
    // A deadline can still be due when FireDue stops at its limit; 1 ns more keeps the loop
    // moving.
    if (next <= now) next = now + 1;
    if (Clk_.Mode() == ClockMode::Virtual) {
      Clk_.AdvanceTo(next);
    } else {
      Clk_.Advance(std::min(next - now, kRealSleepStepNs));
    }
  }
}

void EventManager::PollIdle() {
  if (Clk_.Mode() == ClockMode::Virtual) {
    SkipIdleTime();
    return;
  }
  FireDue();
  uint64_t now = Clk_.NowNs();
  uint64_t at = 0;
  uint64_t sleep = kPollSleepMaxNs;
  if (NextDeadline(&at)) sleep = at <= now ? 0 : std::min(sleep, at - now);
  if (sleep == 0) return;
  Clk_.Advance(sleep);
  FireDue();
}

// Not inside a notification or a host timer: time stepped there would move
// what they run next, and a running host timer hides the others from
// NextDeadline.
void EventManager::SkipIdleTime() {
  if (Tpl_ != TPL_APPLICATION || InHost_) return;
  uint64_t now = Clk_.NowNs();
  if (now - LastIdlePollNs_ >= kIdleStepNs) {
    // The loop's own work took a tick or more since the last idle poll.
    LastIdlePollNs_ = now;
    return;
  }
  uint64_t target = AddSaturating(now, kIdleStepNs);
  uint64_t at = 0;
  if (NextDeadline(&at)) {
    if (at <= AddSaturating(now, kIdleGuardNs)) return;
    // With now at 5000000 and a timer at 5700000, the clock moves to 5500000; a poll from there is
    // within the guard and stands still.
    target = std::min(target, at - kIdleGuardNs);
  }
  Clk_.AdvanceTo(target);
  LastIdlePollNs_ = target;
}

uint64_t EventManager::ScheduleHost(uint64_t atNs, std::function<void()> fn) {
  uint64_t id = NextHostId_++;
  Host_.push_back(HostTimer{id, atNs, std::move(fn)});
  NothingDueBeforeNs_ = std::min(NothingDueBeforeNs_, atNs);
  return id;
}

// An unknown id is ignored. A running host timer has already left Host_, so cancelling it from its
// own callback changes nothing.
void EventManager::CancelHost(uint64_t id) {
  Host_.erase(std::remove_if(Host_.begin(), Host_.end(), [id](const HostTimer& h) { return h.Id == id; }),
              Host_.end());
}

}  // namespace emu
