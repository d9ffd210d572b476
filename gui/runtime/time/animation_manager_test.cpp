// The animation manager: slots and their limit, frame requests to the loop,
// and callbacks that stop, destroy or start animations (their own or
// others') while a tick walks the slots.
#include <memory>

#include "gui/runtime/time/testing/animation_test_support.h"

namespace {

using namespace animtest;

// Drives the manager through CAnimation objects, because starting, pausing and deleting them
// changes its slots and its frame request. FrameAfter moves the virtual clock and ticks only while
// a frame is requested; the target logs the calls it gets, and its OnStep and OnEnd hooks let a
// test change animations in the middle of the walk. TakeLog empties the log, so an expectation
// covers just the events since the previous call.
int gFrameRequests = 0;
VOID CountFrameRequest() { gFrameRequests++; }

TEST_F(AnimationTest, AllSlotsTakenLeavesTheAnimationUnregisteredButStarted) {
  std::vector<std::unique_ptr<CAnimation>> Fill;
  for (UINT32 I = 0; I < kAnimationSlotCount; I++) {
    Fill.push_back(std::make_unique<CAnimation>(EaseLinear, nullptr, I));
    Fill.back()->SetDuration(1000);
    Fill.back()->Start();
    ASSERT_EQ(Fill.back()->GetManagerIndex(), static_cast<INT32>(I));
  }
  // With the 400 slots taken, Start still reports to the target and sets the running state, but no
  // tick reaches the record. The fillers have no target, so they add nothing to the log.
  CAnimation Extra(EaseLinear, &Target, 9);
  Extra.SetDuration(10);
  Extra.Start();
  EXPECT_EQ(Extra.GetManagerIndex(), kAnimationNoSlot);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"start 9"});
  FrameAfter(20);
  EXPECT_TRUE(TakeLog().empty()) << "an unregistered animation never advances";
  EXPECT_TRUE(Extra.IsRunning());
  // A slot freed later is taken by the next Start.
  Fill[123].reset();
  Extra.Start();
  EXPECT_EQ(Extra.GetManagerIndex(), 123);
}

TEST_F(AnimationTest, FramesAreRequestedFromTheLoopOncePerNeed) {
  gFrameRequests = 0;
  Manager->SetFrameRequestHandler(CountFrameRequest);
  CAnimation A(EaseLinear, &Target, 1);
  CAnimation B(EaseLinear, &Target, 2);
  A.SetDuration(100);
  B.SetDuration(100);
  A.Start();
  B.Start();  // a frame is already requested
  EXPECT_EQ(gFrameRequests, 1);
  // The tick at 50 of 100 ms calls the handler again, which makes two calls; the tick at 100 ms
  // ends both runs and leaves the request cleared.
  FrameAfter(50);
  EXPECT_EQ(gFrameRequests, 2) << "still running: the next pass ticks again";
  FrameAfter(50);
  EXPECT_EQ(gFrameRequests, 2) << "all finished: no more frames";
  EXPECT_FALSE(Manager->IsFrameRequested());
}

TEST_F(AnimationTest, AnAnimationMayBeDestroyedByItsOwnCallbacks) {
  auto* InStep = new CAnimation(EaseLinear, &Target, 1);
  auto* InEnd = new CAnimation(EaseLinear, &Target, 2);
  CAnimation After(EaseLinear, &Target, 3);
  InStep->SetDuration(100);
  InEnd->SetDuration(50);
  After.SetDuration(100);
  // The deleted record is the one whose callback is running, so the tick must check the slot
  // before it touches the record again.
  Target.OnStep = [&](UINT32 Id, double) {
    if (Id == 1) {
      delete InStep;
      InStep = nullptr;
    }
  };
  Target.OnEnd = [&](UINT32 Id) {
    if (Id == 2) {
      delete InEnd;
      InEnd = nullptr;
    }
  };
  InStep->Start();
  InEnd->Start();
  After.Start();
  TakeLog();
  FrameAfter(50);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 1 0.5", "step 2 1", "end 2", "step 3 0.5"}));
  EXPECT_EQ(InStep, nullptr);
  EXPECT_EQ(InEnd, nullptr);
  EXPECT_EQ(Manager->GetRegisteredCount(), 1u);
  FrameAfter(50);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 3 1", "end 3"}));
}

TEST_F(AnimationTest, ACallbackMayDestroyOrStopAnAnimationLaterInTheWalk) {
  CAnimation First(EaseLinear, &Target, 1);
  auto* Doomed = new CAnimation(EaseLinear, &Target, 2);
  CAnimation Stopped(EaseLinear, &Target, 3);
  First.SetDuration(100);
  Doomed->SetDuration(100);
  Stopped.SetDuration(100);
  Target.OnStep = [&](UINT32 Id, double) {
    if (Id == 1 && Doomed != nullptr) {
      // Slots 1 and 2 are still ahead of the walk: it has to find one empty and the other stopped,
      // so neither logs a step in this frame.
      delete Doomed;
      Doomed = nullptr;
      Stopped.Pause();
    }
  };
  First.Start();
  Doomed->Start();
  Stopped.Start();
  TakeLog();
  FrameAfter(30);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"step 1 0.3"});
  EXPECT_EQ(Manager->GetSlot(1), nullptr);
}

TEST_F(AnimationTest, AnAnimationStartedByACallbackKeepsTheFramesComing) {
  CAnimation Late(EaseLinear, &Target, 1);   // slot 0, started only from the callback
  CAnimation Early(EaseLinear, &Target, 2);  // slot 1
  Late.SetDuration(100);
  Early.SetDuration(0);
  Late.Start();
  Late.Pause();
  FrameAfter(0);  // Late found stopped
  Target.OnEnd = [&](UINT32 Id) {
    if (Id == 2) {
      Late.Start();  // the walk already passed its slot
    }
  };
  Early.Start();
  TakeLog();
  FrameAfter(10);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 2 1", "end 2", "start 1"}));
  // The start came after slot 0 was visited, yet the end of this tick must not drop its request,
  // or the run would wait without a frame.
  EXPECT_TRUE(Manager->IsFrameRequested());
  FrameAfter(50);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"step 1 0.5"});
}

TEST_F(AnimationTest, ATickInsideACallbackSkipsTheRecordThatIsBusy) {
  CAnimation Outer(EaseLinear, &Target, 1);
  CAnimation Other(EaseLinear, &Target, 2);
  Outer.SetDuration(100);
  Other.SetDuration(100);
  int Nested = 0;
  Target.OnStep = [&](UINT32 Id, double) {
    if (Id == 1 && Nested++ == 0) {
      Clock.AdvanceMs(10);
      Manager->Tick();  // a modal loop's pass inside the callback
    }
  };
  Outer.Start();
  Other.Start();
  TakeLog();
  FrameAfter(20);
  // The nested tick reads 30 ms, skips the busy record 1 and reports 0.3 for record 2. The outer
  // walk then goes on with its own reading of 20 ms and reports 0.2, so a value can step back
  // here.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 1 0.2", "step 2 0.3", "step 2 0.2"}));
  EXPECT_TRUE(Manager->IsFrameRequested());
  FrameAfter(10);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 1 0.4", "step 2 0.4"}));
}

TEST_F(AnimationTest, ResetFreesEverySlot) {
  CAnimation A(EaseLinear, &Target, 1);
  A.SetDuration(100);
  A.Start();
  Manager->Reset();
  EXPECT_EQ(A.GetManagerIndex(), kAnimationNoSlot);
  EXPECT_EQ(Manager->GetRegisteredCount(), 0u);
  EXPECT_FALSE(Manager->IsFrameRequested());
  A.Start();
  EXPECT_EQ(A.GetManagerIndex(), 0);
}

TEST_F(AnimationTest, RegisteringTheSameRecordTwiceKeepsOneSlot) {
  CAnimation A(EaseLinear, nullptr, 1);
  CAnimation B(EaseLinear, nullptr, 2);
  EXPECT_EQ(Manager->Register(A.GetRecord(), kAnimationNoSlot), 0);
  EXPECT_EQ(Manager->Register(B.GetRecord(), kAnimationNoSlot), 1);
  // The hint names slot 0, which belongs to the other record; the answer is the slot this record
  // already has, not a second one.
  EXPECT_EQ(Manager->Register(B.GetRecord(), 0), 1);
  EXPECT_EQ(Manager->Register(nullptr, kAnimationNoSlot), kAnimationNoSlot);
  EXPECT_EQ(Manager->GetRegisteredCount(), 2u);
  Manager->Unregister(A.GetRecord());
  EXPECT_EQ(Manager->GetSlot(0), nullptr);
  EXPECT_EQ(Manager->GetSlot(kAnimationSlotCount), nullptr);
}

}  // namespace
