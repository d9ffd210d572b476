// Tests of events, timers and TPLs on the virtual clock: timer times,
// notification order by TPL, waits, idle ends, groups, host timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/core/core_test_support.h"
#include "emu/core/event_manager.h"

namespace emu {
namespace {

using testing_support::CoreTest;
using testing_support::TestGuid;

// One record per notification. Tpl and AtNs are read inside the notification function, so they
// show the level and virtual time at which it really ran, not when its event was signalled.
struct Call {
  std::string Name;
  EFI_TPL Tpl;
  uint64_t AtNs;
};

struct Probe;
// Shared by the probes of a test, so the order of Calls is the order of notifications across
// different events, which the tests on priority and groups compare through Names().
struct Log {
  std::vector<Call> Calls;
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Call& c : Calls) out.push_back(c.Name);
    return out;
  }
};

// The context handed to RecordNotify. The event keeps a raw pointer to it, so a probe has to
// outlive its event; NewProbe sees to that by leaving ownership with the fixture.
struct Probe {
  Log* Calls;
  std::string Name;
  Core* Platform;
  int SignalOnCall = 0;  // NOTIFY_WAIT probes: signal the event on this call
  // Counts over the probe's whole life: clearing the Log between steps does not reset it.
  int Count = 0;
};

// Logs the call, then signals its own event if the count has reached SignalOnCall. Count goes up
// before the comparison, so SignalOnCall counts from 1 and its default 0 means never. For a
// NOTIFY_WAIT event that signal is what lets the CheckEvent in progress succeed.
VOID EFIAPI RecordNotify(EFI_EVENT event, VOID* context) {
  Probe* p = static_cast<Probe*>(context);
  ++p->Count;
  p->Calls->Calls.push_back(Call{p->Name, p->Platform->CurrentTpl(), p->Platform->GetClock().NowNs()});
  if (p->SignalOnCall && p->Count == p->SignalOnCall) p->Platform->BootServices()->SignalEvent(event);
}

class EventTest : public CoreTest {
 protected:
  // Probes sit behind unique_ptr so that their addresses stay put when the vector grows; events
  // already created hold those addresses as their context.
  Probe* NewProbe(const std::string& name) {
    Probes.push_back(std::unique_ptr<Probe>(new Probe{&Calls, name, &Platform}));
    return Probes.back().get();
  }
  // A null probe makes an event without a notification function, as type 0 and plain EVT_TIMER
  // events need. With a group the event joins that event group. Creation has to succeed here;
  // tests of refused arguments call the service directly.
  EFI_EVENT NewEvent(UINT32 type, EFI_TPL tpl, Probe* probe, const EFI_GUID* group = nullptr) {
    EFI_EVENT ev = nullptr;
    EXPECT_EQ(Bs()->CreateEventEx(type, tpl, probe ? RecordNotify : nullptr, probe, group, &ev), EFI_SUCCESS);
    return ev;
  }
  uint64_t Now() { return Clk.NowNs(); }

  Log Calls;
  std::vector<std::unique_ptr<Probe>> Probes;
};

// Trigger times are in units of 100 ns, so 10000 is 1,000,000 ns. The two stalls bracket the
// deadline: 500 us is short of it, 500 + 600 us is past it.
TEST_F(EventTest, RelativeTimerFiresAtItsVirtualTime) {
  EFI_EVENT ev = NewEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("t"));
  ASSERT_EQ(Bs()->SetTimer(ev, TimerRelative, 10000), EFI_SUCCESS);  // 1 ms
  // Read after SetTimer because a service call itself moves the virtual clock; the timer counts
  // from the time the call saw.
  uint64_t deadline = Now() + 1000000;
  Bs()->Stall(500);
  EXPECT_TRUE(Calls.Calls.empty());
  Bs()->Stall(600);
  ASSERT_EQ(Calls.Calls.size(), 1u);
  // The notification carries the exact deadline although the stall runs on past it: the clock
  // halts at a due timer on its way.
  EXPECT_EQ(Calls.Calls[0].AtNs, deadline);
  EXPECT_EQ(Calls.Calls[0].Tpl, TPL_CALLBACK);
  Bs()->Stall(5000);
  EXPECT_EQ(Calls.Calls.size(), 1u);  // one-shot
  EXPECT_EQ(Bs()->CloseEvent(ev), EFI_SUCCESS);
}

// Trigger 20000 gives a period of 2 ms; trigger 0 stands for one period per timer tick,
// Core::kTimerTickNs.
TEST_F(EventTest, PeriodicTimerFiresEveryPeriod) {
  struct Case {
    UINT64 trigger;
    uint64_t periodNs;
  } cases[] = {{20000, 2000000}, {0, Core::kTimerTickNs}};
  for (const Case& c : cases) {
    Calls.Calls.clear();
    EFI_EVENT ev = NewEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NewProbe("p"));
    ASSERT_EQ(Bs()->SetTimer(ev, TimerPeriodic, c.trigger), EFI_SUCCESS);
    uint64_t armed = Now();
    // Five periods plus 10 us of slack, in microseconds: for 2 ms that is 10010, enough for the
    // fifth firing and well short of the sixth.
    Bs()->Stall((UINTN)(c.periodNs * 5 / 1000 + 10));
    ASSERT_EQ(Calls.Calls.size(), 5u) << c.trigger;
    // Firings lie at whole multiples of the period from the arming time, so a delay in one may not
    // push the later ones back.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Calls.Calls[i].AtNs, armed + (i + 1) * c.periodNs) << i;
    // After the cancel three more periods go by, and the count has to stay at 5.
    ASSERT_EQ(Bs()->SetTimer(ev, TimerCancel, 0), EFI_SUCCESS);
    Bs()->Stall((UINTN)(c.periodNs * 3 / 1000));
    EXPECT_EQ(Calls.Calls.size(), 5u);
    Bs()->CloseEvent(ev);
  }
}

// Three refusals: an event created without EVT_TIMER, a delay type past the last enumerator
// (TimerRelative is 2, so 3 is unknown), and a null event.
TEST_F(EventTest, SetTimerNeedsATimerEvent) {
  EFI_EVENT plain = NewEvent(0, 0, nullptr);
  EXPECT_EQ(Bs()->SetTimer(plain, TimerRelative, 10), EFI_INVALID_PARAMETER);
  EFI_EVENT timer = NewEvent(EVT_TIMER, 0, nullptr);
  EXPECT_EQ(Bs()->SetTimer(timer, (EFI_TIMER_DELAY)3, 10), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->SetTimer(nullptr, TimerRelative, 10), EFI_INVALID_PARAMETER);
}

// The signals alternate between the two levels to tell priority from signal order. Within one
// level the order of signalling is kept; between levels the higher goes first.
TEST_F(EventTest, NotificationsQueuedAtHighTplRunByPriorityOnRestore) {
  EFI_EVENT c1 = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("c1"));
  EFI_EVENT n1 = NewEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NewProbe("n1"));
  EFI_EVENT c2 = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("c2"));
  EFI_EVENT n2 = NewEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NewProbe("n2"));
  EFI_TPL old = Bs()->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(old, TPL_APPLICATION);
  for (EFI_EVENT ev : {c1, n1, c2, n2}) ASSERT_EQ(Bs()->SignalEvent(ev), EFI_SUCCESS);
  EXPECT_TRUE(Calls.Calls.empty());
  // Lowering to TPL_CALLBACK releases what lies strictly above it, so the two TPL_NOTIFY
  // notifications run and the TPL_CALLBACK ones stay queued until the next restore.
  Bs()->RestoreTPL(TPL_CALLBACK);
  EXPECT_EQ(Calls.Names(), (std::vector<std::string>{"n1", "n2"}));
  Bs()->RestoreTPL(TPL_APPLICATION);
  EXPECT_EQ(Calls.Names(), (std::vector<std::string>{"n1", "n2", "c1", "c2"}));
  std::vector<EFI_TPL> tpls;
  for (const Call& c : Calls.Calls) tpls.push_back(c.Tpl);
  EXPECT_EQ(tpls, (std::vector<EFI_TPL>{TPL_NOTIFY, TPL_NOTIFY, TPL_CALLBACK, TPL_CALLBACK}));
  EXPECT_EQ(Platform.CurrentTpl(), TPL_APPLICATION);
}

TEST_F(EventTest, SignalAtLowTplRunsNotificationAtOnce) {
  EFI_EVENT ev = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("now"));
  ASSERT_EQ(Bs()->SignalEvent(ev), EFI_SUCCESS);
  ASSERT_EQ(Calls.Calls.size(), 1u);
  EXPECT_EQ(Calls.Calls[0].Tpl, TPL_CALLBACK);
  // At a current TPL equal to the event's own, the signal only queues the notification; it runs
  // once the TPL drops below.
  Bs()->RaiseTPL(TPL_CALLBACK);
  Bs()->SignalEvent(ev);
  EXPECT_EQ(Calls.Calls.size(), 1u);  // not above the current TPL
  Bs()->RestoreTPL(TPL_APPLICATION);
  EXPECT_EQ(Calls.Calls.size(), 2u);
}

// The timer is due after 1 ms, in the middle of the 2 ms stall, but its TPL_CALLBACK notification
// is masked by TPL_NOTIFY. The expiry is not lost: it waits for the restore and then runs once, at
// its own level.
TEST_F(EventTest, TimerDueAtRaisedTplIsDeliveredOnRestore) {
  EFI_EVENT ev = NewEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("late"));
  EFI_TPL old = Bs()->RaiseTPL(TPL_NOTIFY);
  ASSERT_EQ(Bs()->SetTimer(ev, TimerRelative, 10000), EFI_SUCCESS);
  Bs()->Stall(2000);
  EXPECT_TRUE(Calls.Calls.empty());
  Bs()->RestoreTPL(old);
  ASSERT_EQ(Calls.Calls.size(), 1u);
  EXPECT_EQ(Calls.Calls[0].Tpl, TPL_CALLBACK);
}

// Raising to a lower level and restoring to a higher one both leave the TPL alone and write one
// tpl_error line each, hence 2. The refused raise still returns the current level.
TEST_F(EventTest, WrongTplDirectionsAreLoggedAndIgnored) {
  EFI_TPL old = Bs()->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(Bs()->RaiseTPL(TPL_CALLBACK), TPL_NOTIFY);
  EXPECT_EQ(Platform.CurrentTpl(), TPL_NOTIFY);
  Bs()->RestoreTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(Platform.CurrentTpl(), TPL_NOTIFY);
  EXPECT_EQ(CountLines("tpl_error"), 2u);
  Bs()->RestoreTPL(old);
  EXPECT_EQ(Platform.CurrentTpl(), TPL_APPLICATION);
}

TEST_F(EventTest, WaitForEventRules) {
  EFI_EVENT plain = NewEvent(0, 0, nullptr);
  EFI_EVENT signal = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("s"));
  EFI_EVENT list[] = {plain, signal};
  // 99 is no valid index, so a change to it shows that the call wrote the output.
  UINTN index = 99;
  EXPECT_EQ(Bs()->WaitForEvent(2, list, &index), EFI_INVALID_PARAMETER);
  // On an event of the wrong kind the index names the offender: signal, at position 1. The
  // unsignalled plain event before it was passed over.
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(Bs()->WaitForEvent(0, list, &index), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->WaitForEvent(1, list, nullptr), EFI_INVALID_PARAMETER);
  // Waiting is allowed at TPL_APPLICATION alone; one level up gives EFI_UNSUPPORTED even for a
  // good list.
  Bs()->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(Bs()->WaitForEvent(1, list, &index), EFI_UNSUPPORTED);
  Bs()->RestoreTPL(TPL_APPLICATION);
  Bs()->SignalEvent(plain);
  index = 99;
  // Same list as before, yet it succeeds: events are checked in order, and the signalled one at 0
  // ends the call before the unsuitable one at 1 is reached.
  EXPECT_EQ(Bs()->WaitForEvent(2, list, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
}

// The later timer is armed first and also listed first, so neither arming order nor list order can
// pass for time order. The 3 ms timer has to win, with index 1.
TEST_F(EventTest, WaitJumpsToTheNextTimer) {
  EFI_EVENT first = NewEvent(EVT_TIMER, 0, nullptr);
  EFI_EVENT second = NewEvent(EVT_TIMER, 0, nullptr);
  ASSERT_EQ(Bs()->SetTimer(second, TimerRelative, 50000), EFI_SUCCESS);  // 5 ms
  ASSERT_EQ(Bs()->SetTimer(first, TimerRelative, 30000), EFI_SUCCESS);   // 3 ms
  uint64_t deadline = Now() + 3000000;
  EFI_EVENT list[] = {second, first};
  UINTN index = 99;
  ASSERT_EQ(Bs()->WaitForEvent(2, list, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
  // Equality, not a lower bound: the wait moves the clock right to the deadline and adds nothing.
  EXPECT_EQ(Now(), deadline);
}

// With no timer and no host timer pending nothing could ever signal the event, so the wait ends
// the boot with reason Idle instead of returning. Control leaves the lambda from inside
// WaitForEvent, which is why the line after it reports a failure.
TEST_F(EventTest, IdleWaitWithNothingScheduledEndsTheBoot) {
  EFI_BOOT_SERVICES* bs = Bs();
  BootEnd end = Platform.RunBoot([bs]() {
    EFI_EVENT ev = nullptr;
    bs->CreateEvent(0, 0, nullptr, nullptr, &ev);
    UINTN index = 0;
    bs->WaitForEvent(1, &ev, &index);
    ADD_FAILURE() << "the wait returned";
  });
  EXPECT_EQ(end.Reason, BootEndReason::Idle);
  EXPECT_EQ(Platform.CurrentTpl(), TPL_APPLICATION);
  EXPECT_EQ(CountLines("boot_end"), 1u);
}

// First part: callbacks scheduled out of order run by time, and the cancelled one at 1.5 ms stays
// silent. Second part: a host timer signals an event that a wait is blocked on.
TEST_F(EventTest, HostTimersRunInTimeOrderAndWakeWaits) {
  std::vector<std::pair<int, uint64_t>> ran;
  uint64_t base = Now();
  Platform.ScheduleHost(base + 2000000, [&]() { ran.push_back({2, Now()}); });
  Platform.ScheduleHost(base + 1000000, [&]() { ran.push_back({1, Now()}); });
  uint64_t cancelled = Platform.ScheduleHost(base + 1500000, [&]() { ran.push_back({9, Now()}); });
  Platform.CancelHost(cancelled);
  // 3 ms, past the callbacks at 1 and 2 ms and past the time of the cancelled one.
  Bs()->Stall(3000);
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0], std::make_pair(1, base + 1000000));
  EXPECT_EQ(ran[1], std::make_pair(2, base + 2000000));

  EFI_EVENT ev = NewEvent(0, 0, nullptr);
  EFI_BOOT_SERVICES* bs = Bs();
  // No event timer is armed here, so the host timer alone keeps the wait from counting as idle and
  // gives the clock its next stop.
  uint64_t at = Now() + 7000000;
  uint64_t signalledAt = 0;
  Platform.ScheduleHost(at, [&]() {
    signalledAt = Now();
    bs->SignalEvent(ev);
  });
  UINTN index = 5;
  ASSERT_EQ(Bs()->WaitForEvent(1, &ev, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(signalledAt, at);  // the wait jumped straight to the host timer
}

TEST_F(EventTest, SignallingOneGroupMemberSignalsAll) {
  const EFI_GUID group = TestGuid(40);
  EFI_EVENT a = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("a"), &group);
  EFI_EVENT b = NewEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, NewProbe("b"), &group);
  EFI_EVENT c = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("c"), &group);
  NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("other"));
  ASSERT_EQ(Bs()->SignalEvent(c), EFI_SUCCESS);
  // The whole group is queued before anything runs: b leads by its TPL, then a and c follow in
  // creation order although c was the one signalled. The event outside the group stays out.
  EXPECT_EQ(Calls.Names(), (std::vector<std::string>{"b", "a", "c"}));
  // Closing a member takes just that member out; the rest still signal one another.
  ASSERT_EQ(Bs()->CloseEvent(b), EFI_SUCCESS);
  Calls.Calls.clear();
  ASSERT_EQ(Bs()->SignalEvent(a), EFI_SUCCESS);
  EXPECT_EQ(Calls.Names(), (std::vector<std::string>{"a", "c"}));
}

// The special type puts the event in the ExitBootServices group without naming a GUID, so
// signalling an ordinary member of that group reaches it too. Naming a different group along with
// the type is refused.
TEST_F(EventTest, ExitBootServicesTypeJoinsItsGroup) {
  EFI_EVENT special = nullptr;
  Probe* probe = NewProbe("ebs");
  ASSERT_EQ(Bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, RecordNotify, probe, &special),
            EFI_SUCCESS);
  EFI_EVENT member = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("member"), &gEfiEventExitBootServicesGuid);
  ASSERT_EQ(Bs()->SignalEvent(member), EFI_SUCCESS);
  EXPECT_EQ(Calls.Names(), (std::vector<std::string>{"ebs", "member"}));
  EFI_EVENT bad = nullptr;
  EXPECT_EQ(Bs()->CreateEventEx(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, RecordNotify, probe,
                                &gEfiEventReadyToBootGuid, &bad),
            EFI_INVALID_PARAMETER);
}

// Checking an unsignalled NOTIFY_WAIT event runs its notification function, which may signal the
// event. Here calls 1 and 2 leave it unsignalled and call 3 signals it, so the third check
// succeeds. A NOTIFY_SIGNAL event can't be checked at all.
TEST_F(EventTest, CheckEventRules) {
  EFI_EVENT signal = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("s"));
  EXPECT_EQ(Bs()->CheckEvent(signal), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->CheckEvent(nullptr), EFI_INVALID_PARAMETER);
  Probe* waiter = NewProbe("w");
  waiter->SignalOnCall = 3;
  EFI_EVENT wait = NewEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, waiter);
  EXPECT_EQ(Bs()->CheckEvent(wait), EFI_NOT_READY);
  EXPECT_EQ(Bs()->CheckEvent(wait), EFI_NOT_READY);
  EXPECT_EQ(Bs()->CheckEvent(wait), EFI_SUCCESS);
  EXPECT_EQ(waiter->Count, 3);
  EFI_EVENT plain = NewEvent(0, 0, nullptr);
  Bs()->SignalEvent(plain);
  EXPECT_EQ(Bs()->CheckEvent(plain), EFI_SUCCESS);
  EXPECT_EQ(Bs()->CheckEvent(plain), EFI_NOT_READY);  // the check cleared it
}

// Refused are both notify kinds at once, a notify kind without a function, a notify TPL of
// TPL_APPLICATION or TPL_HIGH_LEVEL, and an unknown type bit. With no notify kind, neither
// function nor TPL is needed.
TEST_F(EventTest, CreateEventChecksTypeAndTpl) {
  Probe* p = NewProbe("x");
  struct Case {
    UINT32 type;
    EFI_TPL tpl;
    bool notify;
    EFI_STATUS expected;
  } cases[] = {
      {EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, true, EFI_INVALID_PARAMETER},
      {EVT_NOTIFY_SIGNAL, TPL_CALLBACK, false, EFI_INVALID_PARAMETER},
      {EVT_NOTIFY_SIGNAL, TPL_APPLICATION, true, EFI_INVALID_PARAMETER},
      {EVT_NOTIFY_WAIT, TPL_HIGH_LEVEL, true, EFI_INVALID_PARAMETER},
      {0x00000001, 0, false, EFI_INVALID_PARAMETER},
      {EVT_TIMER | EVT_NOTIFY_WAIT, TPL_NOTIFY, true, EFI_SUCCESS},
      {EVT_TIMER, 0, false, EFI_SUCCESS},
      {EVT_RUNTIME | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, true, EFI_SUCCESS},
      {EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_NOTIFY, true, EFI_SUCCESS},
  };
  for (const Case& c : cases) {
    EFI_EVENT ev = nullptr;
    EXPECT_EQ(Bs()->CreateEvent(c.type, c.tpl, c.notify ? RecordNotify : nullptr, p, &ev), c.expected)
        << std::hex << c.type;
  }
  // Type 0 is fine in itself; the missing output pointer makes the call fail.
  EXPECT_EQ(Bs()->CreateEvent(0, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(EventTest, CloseEventDropsQueuedNotificationsAndTimers) {
  EFI_EVENT queued = NewEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("queued"));
  EFI_EVENT timer = NewEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("timer"));
  // 1000 units are 100 us, so the later stall of 1 ms would surely reach the timer if closing had
  // left it armed.
  Bs()->SetTimer(timer, TimerRelative, 1000);
  // The raise holds the notification in the queue long enough for CloseEvent to remove it; at
  // TPL_APPLICATION it would have run within SignalEvent.
  EFI_TPL old = Bs()->RaiseTPL(TPL_NOTIFY);
  Bs()->SignalEvent(queued);
  EXPECT_EQ(Bs()->CloseEvent(queued), EFI_SUCCESS);
  EXPECT_EQ(Bs()->CloseEvent(timer), EFI_SUCCESS);
  Bs()->RestoreTPL(old);
  Bs()->Stall(1000);
  EXPECT_TRUE(Calls.Calls.empty());
  // A closed event is no longer known: closing or signalling it again is an error, not a crash.
  EXPECT_EQ(Bs()->CloseEvent(queued), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->SignalEvent(queued), EFI_INVALID_PARAMETER);
}

// The check on every call only scans when something may be due: a timer or
// a host timer set earlier than the one already waited for still fires at
// its own time.
TEST_F(EventTest, ATimerSetBeforeTheNextDueOneFiresAtItsOwnTime) {
  struct Case {
    const char* Name;
    bool HostTimer;  // the earlier one is a host timer, not an event
  } cases[] = {{"event", false}, {"host timer", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Calls.Calls.clear();
    EFI_EVENT late = NewEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("late"));
    EFI_EVENT early = NewEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("early"));
    ASSERT_EQ(Bs()->SetTimer(late, TimerRelative, 100000), EFI_SUCCESS);  // 10 ms
    Platform.Tick();  // nothing due: the next checks wait for the late timer
    uint64_t earlyAt = Now() + 2000000;
    std::vector<uint64_t> hostRan;
    if (c.HostTimer) {
      Platform.ScheduleHost(earlyAt, [&]() { hostRan.push_back(Now()); });
    } else {
      ASSERT_EQ(Bs()->SetTimer(early, TimerRelative, 20000), EFI_SUCCESS);
      earlyAt = Now() + 2000000;  // the call itself moved the clock a step
    }
    // 3 ms covers the early deadline at 2 ms and stops well before the late one at 10 ms.
    Bs()->Stall(3000);
    if (c.HostTimer) {
      ASSERT_EQ(hostRan.size(), 1u);
      EXPECT_EQ(hostRan[0], earlyAt);
      // Both events exist in this case too, but early was not armed and late is not due, so no
      // notification may appear.
      EXPECT_TRUE(Calls.Calls.empty());
    } else {
      ASSERT_EQ(Calls.Calls.size(), 1u);
      EXPECT_EQ(Calls.Calls[0].Name, "early");
      EXPECT_EQ(Calls.Calls[0].AtNs, earlyAt);
    }
    Bs()->CloseEvent(late);
    Bs()->CloseEvent(early);
  }
}

// An idle poll on the virtual clock steps time on by one tick and stops the
// guard short of the next deadline, so nothing fires ahead of its time; it
// stands still within the guard, when the loop's own work took a tick
// already, above TPL_APPLICATION and inside a host timer.
TEST_F(EventTest, AnIdlePollOnTheVirtualClockStepsShortOfTheNextDeadline) {
  constexpr uint64_t kStep = EventManager::kIdleStepNs, kGuard = EventManager::kIdleGuardNs;
  enum class Due { Nothing, TimerEvent, HostTimer };
  struct Case {
    const char* Name;
    Due What;
    uint64_t AheadNs;   // of the deadline
    uint64_t WorkNs;    // the loop's own time before each poll
    EFI_TPL Tpl;        // while polling
    bool InHostTimer;   // the polls run from a host timer
    // When a deadline is ahead, 100 polls are more than enough to reach the guard, so the sum is
    // the distance less kGuard. At 2.5 ticks that is two whole ticks and then a part of one;
    // further polls add nothing.
    uint64_t MovedNs;   // by 100 polls
  } cases[] = {
      {"nothing due: one tick a poll", Due::Nothing, 0, 0, TPL_APPLICATION, false, 100 * kStep},
      {"timer event 10 ms ahead", Due::TimerEvent, 10000000, 0, TPL_APPLICATION, false, 10000000 - kGuard},
      {"host timer 500 us ahead", Due::HostTimer, 500000, 0, TPL_APPLICATION, false, 500000 - kGuard},
      {"timer event 2.5 ticks ahead: whole ticks first", Due::TimerEvent, 2500000, 0, TPL_APPLICATION, false,
       2500000 - kGuard},
      {"deadline within the guard", Due::HostTimer, kGuard, 0, TPL_APPLICATION, false, 0},
      {"a loop whose work takes two ticks", Due::Nothing, 0, 2 * kStep, TPL_APPLICATION, false, 0},
      {"at TPL_CALLBACK", Due::Nothing, 0, 0, TPL_CALLBACK, false, 0},
      {"inside a host timer", Due::Nothing, 0, 0, TPL_APPLICATION, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Calls.Calls.clear();
    Platform.PollIdle();  // from here one tick a poll
    EFI_EVENT ev = nullptr;
    bool hostRan = false;
    uint64_t start = Now();
    if (c.What == Due::TimerEvent) {
      ev = NewEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("t"));
      // From nanoseconds to units of 100 ns: 10000000 becomes 100000.
      ASSERT_EQ(Bs()->SetTimer(ev, TimerRelative, c.AheadNs / 100), EFI_SUCCESS);
      start = Now();  // the time SetTimer saw
    }
    uint64_t host = 0;
    if (c.What == Due::HostTimer) host = Platform.ScheduleHost(start + c.AheadNs, [&]() { hostRan = true; });
    uint64_t moved = 0;
    auto poll = [&]() {
      EFI_TPL old = c.Tpl != TPL_APPLICATION ? Bs()->RaiseTPL(c.Tpl) : TPL_APPLICATION;
      for (int i = 0; i < 100; ++i) {
        Clk.Advance(c.WorkNs);
        // Taken after the loop's own work, so moved sums up what PollIdle adds and leaves WorkNs
        // out.
        uint64_t before = Now();
        Platform.PollIdle();
        moved += Now() - before;
      }
      if (c.Tpl != TPL_APPLICATION) Bs()->RestoreTPL(old);
    };
    if (c.InHostTimer) {
      // Due at once, so the Tick below runs the polls from within the host callback. They finish
      // inside that call, while the locals they capture still exist.
      Platform.ScheduleHost(start, poll);
      Platform.Tick();  // runs the host timer
    } else {
      poll();
    }
    EXPECT_EQ(moved, c.MovedNs);
    EXPECT_TRUE(Calls.Calls.empty()) << "the timer event fired ahead of its time";
    EXPECT_FALSE(hostRan) << "the host timer ran ahead of its time";
    // A deadline left over would cut short the steps of the next case.
    if (ev) Bs()->CloseEvent(ev);
    if (host) Platform.CancelHost(host);
  }
}

// A loop that polls and finds nothing reaches a deadline as it always did:
// the timer fires at the first platform call at or after its time.
TEST_F(EventTest, ABusyPollOnTheVirtualClockFiresTheTimerOnTime) {
  // The distances are multiples of 100 ns, so the division for SetTimer loses nothing: 123456700
  // gives 1234567 units.
  for (uint64_t aheadNs : {uint64_t(50000), uint64_t(3000000), uint64_t(123456700)}) {
    SCOPED_TRACE(aheadNs);
    Calls.Calls.clear();
    EFI_EVENT ev = NewEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NewProbe("t"));
    ASSERT_EQ(Bs()->SetTimer(ev, TimerRelative, aheadNs / 100), EFI_SUCCESS);
    uint64_t due = Now() + aheadNs;  // from the time SetTimer saw
    size_t polls = 0;
    // The poll limit turns a timer that never fires into a failed assertion instead of an endless
    // loop.
    while (Calls.Calls.empty() && polls < 10000000) {
      Platform.Tick();
      Platform.PollIdle();
      ++polls;
    }
    ASSERT_EQ(Calls.Calls.size(), 1u);
    EXPECT_GE(Calls.Calls[0].AtNs, due);
    // The timer may be seen late by less than one call step, the amount by which the clock creeps
    // through the guard.
    EXPECT_LT(Calls.Calls[0].AtNs, due + Clock::kCallStepNs);
    // One poll a tick until the guard, then call steps through it.
    EXPECT_LE(polls, aheadNs / EventManager::kIdleStepNs + 2 + EventManager::kIdleGuardNs / Clock::kCallStepNs);
    Bs()->CloseEvent(ev);
  }
}

// With the real clock an idle poll sleeps until the next timer is due and
// fires it, or sleeps its longest step when nothing is scheduled.
TEST(EventRealClockTest, AnIdlePollSleepsUntilTheNextTimerAndFiresIt) {
  Clock clock(ClockMode::Real);
  Recorder rec;
  EventManager events(clock, rec);
  struct Case {
    const char* Name;
    uint64_t AheadNs;  // 0: nothing scheduled
  } cases[] = {{"host timer 3 ms ahead", 3000000}, {"nothing scheduled", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int ran = 0;
    uint64_t start = clock.NowNs();
    if (c.AheadNs != 0) events.ScheduleHost(start + c.AheadNs, [&]() { ++ran; });
    events.PollIdle();
    uint64_t slept = clock.NowNs() - start;
    if (c.AheadNs != 0) {
      EXPECT_EQ(ran, 1) << "the timer fired from the poll";
      // Lower bounds only: the system may wake a sleeping thread late, so an upper limit would
      // make the test depend on machine load.
      EXPECT_GE(slept, c.AheadNs);
    } else {
      EXPECT_GE(slept, EventManager::kPollSleepMaxNs);
    }
  }
}

}  // namespace
}  // namespace emu
