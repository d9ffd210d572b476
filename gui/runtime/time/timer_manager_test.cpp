// The timer manager: view timers and callback slots counting 100 ms ticks,
// the catch-up of missed ticks on the virtual clock, handles, and handlers
// that add, remove and destroy timers while a tick walks the slots.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/time/testing/gui_clock_test_support.h"
#include "gui/runtime/time/timer_manager.h"
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/view.h"

namespace {

std::vector<std::string> gLog;

// A view listener that logs its timers and may act on them.
class TimerListener : public CGuiObject {
 public:
  explicit TimerListener(std::string Name) : Name(std::move(Name)) {}
  VOID OnTimer(UINT32 TimerId) override {
    gLog.push_back(Name + ":" + std::to_string(TimerId));
    if (OnFire) {
      OnFire();
    }
  }
  std::string Name;
  std::function<VOID()> OnFire;
};

class LoggingCallback : public CTimerCallback {
 public:
  explicit LoggingCallback(std::string Name) : Name(std::move(Name)) {}
  VOID OnTimerCallback() override {
    gLog.push_back(Name);
    if (OnFire) {
      OnFire();
    }
  }
  std::string Name;
  std::function<VOID()> OnFire;
};

class TimerManagerTest : public ::testing::Test {
 protected:
  VOID SetUp() override {
    gLog.clear();
    Manager = GetTimerManager();
    Manager->Reset();
  }
  VOID TearDown() override {
    Manager->Reset();
    for (CView* V : Views) {
      V->Release();
    }
    EXPECT_EQ(CView::LiveCount(), ViewsBefore);
  }
  // A view with a logging listener, owned by the fixture.
  CView* MakeView(const std::string& Name, TimerListener** ListenerOut = nullptr) {
    CView* V = new CView(nullptr);
    TimerListener* L = new TimerListener(Name);
    V->SetListener(L);
    L->Release();  // the view holds the other reference
    Views.push_back(V);
    if (ListenerOut != nullptr) {
      *ListenerOut = L;
    }
    return V;
  }
  VOID Ticks(UINT32 Count) {
    for (UINT32 I = 0; I < Count; I++) {
      Manager->Tick();
    }
  }

  emu::DriverTestPlatform P;
  guiclocktest::ScopedPlatformClock Clock{P.core().GetClock()};
  CTimerManager* Manager = nullptr;
  std::vector<CView*> Views;
  UINTN ViewsBefore = CView::LiveCount();
};

TEST_F(TimerManagerTest, AViewTimerFiresAfterItsPeriodAndThenEveryPeriod) {
  CView* V = MakeView("v");
  UINT32 Handle = Manager->AddViewTimer(V, 10, 42);
  ASSERT_EQ(Handle, 0u);
  std::vector<UINT32> FiredAt;
  for (UINT32 Tick = 1; Tick <= 35; Tick++) {
    gLog.clear();
    Manager->Tick();
    if (!gLog.empty()) {
      EXPECT_EQ(gLog, std::vector<std::string>{"v:42"});
      FiredAt.push_back(Tick);
    }
  }
  EXPECT_EQ(FiredAt, (std::vector<UINT32>{10, 20, 30}));
}

TEST_F(TimerManagerTest, TimersThenCallbacksFireInIndexOrder) {
  LoggingCallback C0("c0"), C1("c1");
  CView* A = MakeView("a");
  CView* B = MakeView("b");
  EXPECT_EQ(Manager->AddCallback(&C0, 1), kTimerCallbackHandleBase + 0);
  EXPECT_EQ(Manager->AddViewTimer(A, 1, 1), 0u);
  EXPECT_EQ(Manager->AddCallback(&C1, 2), kTimerCallbackHandleBase + 1);
  EXPECT_EQ(Manager->AddViewTimer(B, 2, 2), 1u);
  Ticks(2);
  EXPECT_EQ(gLog, (std::vector<std::string>{"a:1", "c0", "a:1", "b:2", "c0", "c1"}));
}

TEST_F(TimerManagerTest, APeriodOfZeroNeverFires) {
  LoggingCallback C("c");
  Manager->AddCallback(&C, 0);
  Ticks(1000);
  EXPECT_TRUE(gLog.empty());
}

TEST_F(TimerManagerTest, TicksCome100MsApartOnTheClockAndCatchUpAfterAGap) {
  LoggingCallback C("c");
  Manager->AddCallback(&C, 1);
  UINT64 Start = Manager->GetLastServedMs();
  Clock.AdvanceMs(99);
  EXPECT_EQ(Manager->RunDueTicks(), 0u);
  Clock.AdvanceMs(1);
  EXPECT_EQ(Manager->RunDueTicks(), 1u);
  EXPECT_EQ(Manager->RunDueTicks(), 0u);
  // A pass that came 350 ms late runs three ticks in one burst and keeps
  // the 50 ms left over for the next pass.
  Clock.AdvanceMs(350);
  EXPECT_EQ(Manager->RunDueTicks(), 3u);
  EXPECT_EQ(Manager->GetLastServedMs(), Start + 400);
  Clock.AdvanceMs(50);
  EXPECT_EQ(Manager->RunDueTicks(), 1u);
  EXPECT_EQ(gLog.size(), 5u);
  // A minute without a pass: every tick is caught up.
  gLog.clear();
  Clock.AdvanceMs(60000);
  EXPECT_EQ(Manager->RunDueTicks(), 600u);
  EXPECT_EQ(gLog.size(), 600u);
  EXPECT_EQ(Manager->GetLastServedMs(), Start + 60500);
}

TEST_F(TimerManagerTest, TicksKeepTheirPaceAcrossTheWrapOfThe32BitClock) {
  LoggingCallback C("c");
  Clock.AdvanceMs((1ULL << 32) - 150 - GetMilliseconds());
  Manager->Reset();
  Manager->AddCallback(&C, 1);
  Clock.AdvanceMs(100);
  EXPECT_EQ(Manager->RunDueTicks(), 1u);
  Clock.AdvanceMs(250);  // past the wrap
  EXPECT_EQ(Manager->RunDueTicks(), 2u);
  EXPECT_EQ(gLog.size(), 3u);
  EXPECT_EQ(Manager->GetLastServedMs(), (1ULL << 32) + 150);
}

TEST_F(TimerManagerTest, ATimerCountsFromWhenItWasAdded) {
  CView* V = MakeView("v");
  Clock.AdvanceMs(250);
  Manager->RunDueTicks();  // two ticks before the timer exists
  Manager->AddViewTimer(V, 3, 7);
  Clock.AdvanceMs(150);
  EXPECT_EQ(Manager->RunDueTicks(), 2u);  // the 50 ms kept earlier counts
  EXPECT_TRUE(gLog.empty());
  Clock.AdvanceMs(100);
  Manager->RunDueTicks();
  EXPECT_EQ(gLog, std::vector<std::string>{"v:7"});
}

TEST_F(TimerManagerTest, AClockThatWentBackRestartsTheCount) {
  LoggingCallback C("c");
  Manager->AddCallback(&C, 1);
  Clock.AdvanceMs(1000);
  Manager->Reset();  // served up to now
  Manager->AddCallback(&C, 1);
  // A new platform start: its clock begins again at 0.
  emu::Clock Fresh(emu::ClockMode::Virtual);
  guiclocktest::ScopedPlatformClock FreshClock(Fresh);
  EXPECT_EQ(Manager->RunDueTicks(), 0u);
  FreshClock.AdvanceMs(100);
  EXPECT_EQ(Manager->RunDueTicks(), 1u);
  EXPECT_EQ(gLog.size(), 1u);
}

TEST_F(TimerManagerTest, HandlesNameTheirOwnTable) {
  LoggingCallback Cs[6] = {LoggingCallback("c0"), LoggingCallback("c1"), LoggingCallback("c2"),
                           LoggingCallback("c3"), LoggingCallback("c4"), LoggingCallback("c5")};
  for (UINT32 I = 0; I < 6; I++) {
    EXPECT_EQ(Manager->AddCallback(&Cs[I], 1), kTimerCallbackHandleBase + I);
    EXPECT_EQ(Manager->AddViewTimer(MakeView("v" + std::to_string(I)), 1, I), I);
  }
  Manager->RemoveTimer(0x80000005u);
  EXPECT_FALSE(Manager->IsActive(0x80000005u));
  EXPECT_TRUE(Manager->IsActive(5));
  EXPECT_TRUE(Manager->IsActive(0x80000004u));
  Manager->RemoveTimer(5);
  EXPECT_FALSE(Manager->IsActive(5));
  EXPECT_TRUE(Manager->IsActive(4));
  // None and out-of-range handles change nothing.
  Manager->RemoveTimer(kTimerHandleNone);
  Manager->RemoveTimer(64);
  Manager->RemoveTimer(kTimerCallbackHandleBase + 64);
  for (UINT32 I = 0; I < 5; I++) {
    EXPECT_TRUE(Manager->IsActive(I));
    EXPECT_TRUE(Manager->IsActive(kTimerCallbackHandleBase + I));
  }
  EXPECT_FALSE(Manager->IsActive(kTimerHandleNone));
  // A freed slot is the first one claimed again.
  EXPECT_EQ(Manager->AddCallback(&Cs[0], 3), 0x80000005u);
}

TEST_F(TimerManagerTest, FullTablesGiveNoHandle) {
  LoggingCallback C("c");
  CView* V = MakeView("v");
  for (UINT32 I = 0; I < kTimerCallbackSlotCount; I++) {
    ASSERT_EQ(Manager->AddCallback(&C, 1), kTimerCallbackHandleBase + I);
  }
  EXPECT_EQ(Manager->AddCallback(&C, 1), kTimerHandleNone);
  for (UINT32 I = 0; I < kTimerViewSlotCount; I++) {
    ASSERT_EQ(Manager->AddViewTimer(V, 1, I), I);
  }
  EXPECT_EQ(Manager->AddViewTimer(V, 1, 99), kTimerHandleNone);
  EXPECT_EQ(Manager->AddCallback(nullptr, 1), kTimerHandleNone);
  EXPECT_EQ(Manager->AddViewTimer(nullptr, 1, 1), kTimerHandleNone);
}

TEST_F(TimerManagerTest, ATimerTargetCanBeReplacedInPlace) {
  CView* A = MakeView("a");
  CView* B = MakeView("b");
  UINT32 Handle = Manager->AddViewTimer(A, 2, 9);
  Ticks(1);
  EXPECT_EQ(Manager->SetViewTimerTarget(Handle, B), EFI_SUCCESS);
  Ticks(1);
  EXPECT_EQ(gLog, std::vector<std::string>{"b:9"});
  EXPECT_EQ(Manager->SetViewTimerTarget(Handle, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Manager->SetViewTimerTarget(Handle + 1, B), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Manager->SetViewTimerTarget(kTimerHandleNone, B), EFI_INVALID_PARAMETER);
}

TEST_F(TimerManagerTest, DestroyedViewsAndCallbackObjectsLeaveTheirSlots) {
  CView* V = new CView(nullptr);
  UINT32 ViewHandle = Manager->AddViewTimer(V, 1, 1);
  UINT32 ViewHandle2 = Manager->AddViewTimer(V, 4, 2);
  auto* C = new LoggingCallback("c");
  UINT32 CallbackHandle = Manager->AddCallback(C, 1);
  V->Release();
  delete C;
  EXPECT_FALSE(Manager->IsActive(ViewHandle));
  EXPECT_FALSE(Manager->IsActive(ViewHandle2));
  EXPECT_FALSE(Manager->IsActive(CallbackHandle));
  Ticks(8);  // nothing left to call (AddressSanitizer would see a freed target)
  EXPECT_TRUE(gLog.empty());
}

TEST_F(TimerManagerTest, HandlersMayRemoveAddAndDestroyDuringATick) {
  TimerListener* SelfListener = nullptr;
  CView* Self = MakeView("self", &SelfListener);
  CView* Later = MakeView("later");
  LoggingCallback Adder("adder");
  auto* Doomed = new LoggingCallback("doomed");
  LoggingCallback Added("added");

  UINT32 SelfHandle = Manager->AddViewTimer(Self, 1, 1);
  UINT32 LaterHandle = Manager->AddViewTimer(Later, 1, 2);
  // The first timer removes itself and the one after it.
  SelfListener->OnFire = [&] {
    Manager->RemoveTimer(SelfHandle);
    Manager->RemoveTimer(LaterHandle);
  };
  // The first callback destroys the second and adds one, which takes the
  // freed slot behind it and is visited in the same tick.
  Manager->AddCallback(&Adder, 1);
  UINT32 DoomedHandle = Manager->AddCallback(Doomed, 1);
  Adder.OnFire = [&] {
    delete Doomed;
    Doomed = nullptr;
    EXPECT_EQ(Manager->AddCallback(&Added, 1), DoomedHandle);
  };
  Manager->Tick();
  EXPECT_EQ(gLog, (std::vector<std::string>{"self:1", "adder", "added"}));
  EXPECT_EQ(Manager->GetCallback(DoomedHandle - kTimerCallbackHandleBase)->Object, &Added);
  Adder.OnFire = nullptr;
  gLog.clear();
  Manager->Tick();
  EXPECT_EQ(gLog, (std::vector<std::string>{"adder", "added"}));
}

TEST_F(TimerManagerTest, AViewMayBeDestroyedByItsOwnTimer) {
  CView* V = new CView(nullptr);
  auto* L = new TimerListener("v");
  V->SetListener(L);
  L->Release();
  CView* Next = MakeView("next");
  UINT32 Handle = Manager->AddViewTimer(V, 1, 1);
  Manager->AddViewTimer(Next, 1, 2);
  L->OnFire = [V] { V->Release(); };  // the view and its listener go away inside the call
  Manager->Tick();
  EXPECT_EQ(gLog, (std::vector<std::string>{"v:1", "next:2"}));
  EXPECT_FALSE(Manager->IsActive(Handle));
}

TEST_F(TimerManagerTest, ANestedLoopInsideAHandlerDoesNotRunTheSameTicksTwice) {
  LoggingCallback Outer("outer");
  Manager->AddCallback(&Outer, 1);
  UINT32 Nested = 0;
  Outer.OnFire = [&] {
    if (gLog.size() == 1) {
      Nested = Manager->RunDueTicks();  // a modal loop's pass inside the handler
    }
  };
  Clock.AdvanceMs(300);
  EXPECT_EQ(Manager->RunDueTicks(), 3u);
  EXPECT_EQ(Nested, 0u);
  EXPECT_EQ(gLog.size(), 3u);
}

}  // namespace
