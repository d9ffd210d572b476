// Animations on the virtual clock: the easing curves, a plain run, delay,
// pause and resume, repeat, ping-pong, restarts, thresholds, and a target
// or an animation that goes away.
#include <algorithm>

#include "gui/runtime/time/testing/animation_test_support.h"

namespace {

using namespace animtest;

// Checks what an animation reports over its life, comparing the target's log as exact text. The
// easing table needs neither clock nor manager: it calls the curves on bare records. The other
// tests start a CAnimation, which registers its record and asks for a frame, then let FrameAfter
// move the virtual clock and tick. A TakeLog call with no expectation drops the lines logged so
// far, so that the next one sees only the frames under test.
struct EasingRow {
  const char* Name;
  ANIMATION_EASING Easing;
  double Values[5];  // at 0, 0.25, 0.5, 0.75 and 1
};

TEST(AnimationEasing, CurvesAtTheQuarterPoints) {
  const EasingRow Rows[] = {
      {"linear", EaseLinear, {0.0, 0.25, 0.5, 0.75, 1.0}},
      {"in quad", EaseInQuad, {0.0, 0.0625, 0.25, 0.5625, 1.0}},
      {"out quad", EaseOutQuad, {0.0, 0.4375, 0.75, 0.9375, 1.0}},
      {"in-out quad", EaseInOutQuad, {0.0, 0.125, 0.5, 0.875, 1.0}},
      {"in cubic", EaseInCubic, {0.0, 0.015625, 0.125, 0.421875, 1.0}},
      {"out cubic", EaseOutCubic, {0.0, 0.578125, 0.875, 0.984375, 1.0}},
      {"in-out cubic", EaseInOutCubic, {0.0, 0.0625, 0.5, 0.9375, 1.0}},
  };
  const double Points[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
  for (const EasingRow& Row : Rows) {
    for (int I = 0; I < 5; I++) {
      ANIMATION_RECORD Record{};
      Record.Progress = Points[I];
      EXPECT_EQ(Row.Easing(&Record), Row.Values[I]) << Row.Name << " at " << Points[I];
    }
  }
}

TEST_F(AnimationTest, ANewAnimationIsIdleAndUnregistered) {
  CAnimation A(EaseInCubic, &Target, 3);
  EXPECT_EQ(A.GetManagerIndex(), kAnimationNoSlot);
  EXPECT_FALSE(A.IsRunning());
  EXPECT_EQ(A.GetRecord()->Observer, &A);
  for (UINT32 Mark = 0; Mark < kAnimationThresholdCount; Mark++) {
    EXPECT_EQ(A.GetRecord()->Thresholds[Mark], kAnimationThresholdNone);
  }
  EXPECT_FALSE(Manager->IsFrameRequested());
  EXPECT_EQ(A.SetThreshold(kAnimationThresholdCount, 10), EFI_INVALID_PARAMETER);
}

TEST_F(AnimationTest, AnEaseInCubicRunReportsItsValuesThenFinishesAndStopsAskingForFrames) {
  CAnimation A(EaseInCubic, &Target, 7);
  A.SetDuration(100);
  A.Start();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"start 7"});
  EXPECT_EQ(A.GetManagerIndex(), 0);
  EXPECT_TRUE(Manager->IsFrameRequested());
  FrameAfter(50);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"step 7 0.125"});
  EXPECT_TRUE(Manager->IsFrameRequested());
  // At 110 ms of a 100 ms run the progress is held at 1, so the target gets the exact end value
  // before the end call.
  FrameAfter(60);  // past the end
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 7 1", "end 7"}));
  EXPECT_FALSE(A.IsRunning());
  EXPECT_FALSE(Manager->IsFrameRequested());
  FrameAfter(100);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(A.GetManagerIndex(), 0) << "a stopped record stays registered";
}

TEST_F(AnimationTest, ARunAcrossTheWrapOfThe32BitClockKeepsItsPace) {
  // Puts the clock 40 ms before 2^32. The second frame comes 60 ms into the run, when the low 32
  // bits read 20; the unsigned 32-bit difference to the start is still 60, which gives 0.6.
  Clock.AdvanceMs((1ULL << 32) - 40 - GetMilliseconds());
  CAnimation A(EaseLinear, &Target, 1);
  A.SetDuration(100);
  A.Start();
  TakeLog();
  FrameAfter(20);
  FrameAfter(40);  // the low 32 bits of the clock wrapped
  FrameAfter(40);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 1 0.2", "step 1 0.6", "step 1 1", "end 1"}));
}

TEST_F(AnimationTest, ADurationOfZeroEndsAtTheFirstTick) {
  CAnimation A(EaseLinear, &Target, 1);
  A.Start();
  TakeLog();
  // No duration was set, so it is zero: even with no time elapsed the tick must report 1 and end
  // the run.
  FrameAfter(0);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 1 1", "end 1"}));
}

TEST_F(AnimationTest, ADelayHoldsTheRunAtItsStart) {
  CAnimation Forward(EaseLinear, &Target, 1);
  Forward.SetDuration(100);
  Forward.SetDelay(200);
  CAnimation Backward(EaseLinear, &Target, 2);
  Backward.SetDuration(100);
  Backward.SetDelay(200);
  Backward.SetReverse(TRUE);
  Forward.Start();
  Backward.Start();
  TakeLog();
  // Steps are reported during the delay too, holding the start value: 0 forward, 1 in reverse. The
  // run itself counts from 200 ms, so the frame at 250 ms gives 0.5.
  FrameAfter(50);
  FrameAfter(150);  // exactly at the end of the delay
  FrameAfter(50);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 1 0", "step 2 1", "step 1 0", "step 2 1", "step 1 0.5",
                                                 "step 2 0.5"}));
  FrameAfter(50);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 1 1", "end 1", "step 2 0", "end 2"}));
}

TEST_F(AnimationTest, APauseIsNotCountedAndMovesTheEndLater) {
  CAnimation A(EaseLinear, &Target, 1);
  A.SetDuration(200);
  A.Start();
  FrameAfter(100);
  A.Pause();
  FrameAfter(10);  // the first tick that finds it stopped stamps the pause
  EXPECT_FALSE(Manager->IsFrameRequested()) << "nothing runs";
  TakeLog();
  // Only the time after the stamp is left out. The run had 100 ms at Pause and 110 ms at the tick
  // that stamped it, so after these 300 ms it goes on at 110 / 200 = 0.55.
  Clock.AdvanceMs(300);
  A.Resume();
  EXPECT_TRUE(Manager->IsFrameRequested()) << "resuming asks for a frame again";
  FrameAfter(0);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"step 1 0.55"});  // 110 ms into the run
  FrameAfter(80);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"step 1 0.95"});
  FrameAfter(10);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 1 1", "end 1"}));
}

TEST_F(AnimationTest, RepeatRestartsAtEveryEnd) {
  CAnimation A(EaseLinear, &Target, 4);
  A.SetDuration(100);
  A.SetRepeat(TRUE);
  A.Start();
  TakeLog();
  for (int Run = 0; Run < 3; Run++) {
    FrameAfter(50);
    FrameAfter(50);
  }
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 4 0.5", "step 4 1", "end 4", "step 4 0.5", "step 4 1",
                                                 "end 4", "step 4 0.5", "step 4 1", "end 4"}));
  EXPECT_TRUE(A.IsRunning());
  EXPECT_TRUE(Manager->IsFrameRequested());
}

TEST_F(AnimationTest, PingPongAlternatesDirectionAndNeverStops) {
  CAnimation A(EaseLinear, &Target, 5);
  A.SetDuration(50);
  A.SetPingPong(TRUE);
  A.Start();
  TakeLog();
  std::vector<std::string> Expected;
  for (int Run = 0; Run < 6; Run++) {
    BOOLEAN Reversed = (Run % 2) != 0;
    EXPECT_EQ(A.GetReverse(), Reversed) << "run " << Run;
    FrameAfter(25);
    FrameAfter(25);
    // The midpoint is 0.5 in both directions; the last step tells them apart, 1 going up and 0
    // coming down.
    Expected.push_back(Reversed ? "step 5 0.5" : "step 5 0.5");
    Expected.push_back(Reversed ? "step 5 0" : "step 5 1");
    Expected.push_back("end 5");
  }
  EXPECT_EQ(TakeLog(), Expected);
  EXPECT_TRUE(A.IsRunning());
  EXPECT_TRUE(Manager->IsFrameRequested());
}

// Reversal acts on the linear progress before the easing, not on the eased result: 25 ms into the
// reversed run gives 0.75 cubed, 0.421875, rather than 1 - 0.015625.
TEST_F(AnimationTest, PingPongRunsDownwardInTheReversedHalf) {
  CAnimation A(EaseInCubic, &Target, 6);
  A.SetDuration(100);
  A.SetPingPong(TRUE);
  A.Start();
  FrameAfter(100);  // the forward run ends; the reversed one starts now
  TakeLog();
  FrameAfter(25);
  FrameAfter(25);
  FrameAfter(25);
  // Linear progress 0.75, 0.5, 0.25 through the cubic curve.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"step 6 0.421875", "step 6 0.125", "step 6 0.015625"}));
}

TEST_F(AnimationTest, StartingAgainRestartsFromZeroInTheSameSlot) {
  CAnimation Other(EaseLinear, &Target, 1);
  // Takes slot 0, so that the animation under test sits in slot 1. This one ends at the first
  // frame but keeps its slot, which is why two records are counted below.
  Other.Start();
  CAnimation A(EaseLinear, &Target, 2);
  A.SetDuration(100);
  A.Start();
  EXPECT_EQ(A.GetManagerIndex(), 1);
  FrameAfter(80);
  A.Start();
  EXPECT_EQ(A.GetManagerIndex(), 1);
  EXPECT_EQ(A.GetProgress(), 0.0);
  EXPECT_EQ(Manager->GetRegisteredCount(), 2u);
  TakeLog();
  FrameAfter(40);
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"step 2 0.4"});
}

TEST_F(AnimationTest, AnOwnerMayRestartItsAnimationFromTheEndOperation) {
  CAnimation A(EaseLinear, &Target, 8);
  A.SetDuration(100);
  int Ends = 0;
  Target.OnEnd = [&](UINT32) {
    // The restart happens inside the end call, so the tick must not mark the record stopped
    // afterwards. Two restarts and the first Start make three runs, 300 ms in all; the last two of
    // the eight frames find no request.
    if (++Ends < 3) {
      A.Start();
    }
  };
  A.Start();
  for (int Frame = 0; Frame < 8; Frame++) {
    FrameAfter(50);
  }
  EXPECT_EQ(Ends, 3);
  EXPECT_FALSE(A.IsRunning());
  EXPECT_FALSE(Manager->IsFrameRequested());
  std::vector<std::string> Got = TakeLog();
  EXPECT_EQ(std::count(Got.begin(), Got.end(), "start 8"), 3);
}

TEST_F(AnimationTest, ThresholdsFireOncePerStart) {
  struct MarkingAnimation : CAnimation {
    using CAnimation::CAnimation;
    VOID OnThreshold(ANIMATION_RECORD* Record, UINT32 Mark) override { Marks.push_back(Mark); }
    std::vector<UINT32> Marks;
  };
  MarkingAnimation A(EaseLinear, &Target, 1);
  A.SetDuration(100);
  A.SetRepeat(TRUE);
  A.SetThreshold(0, 30);
  A.SetThreshold(3, 60);
  A.Start();
  FrameAfter(40);
  EXPECT_EQ(A.Marks, std::vector<UINT32>{0});
  FrameAfter(40);
  FrameAfter(40);  // a repeat: the marks stay fired
  FrameAfter(40);
  EXPECT_EQ(A.Marks, (std::vector<UINT32>{0, 3}));
  // Start arms the marks again, which a repeat does not do. The single frame at 70 passes both 30
  // and 60 and reports them in index order; Marks is not emptied, so the earlier pair stays in
  // front.
  A.Start();
  FrameAfter(70);
  EXPECT_EQ(A.Marks, (std::vector<UINT32>{0, 3, 0, 3}));
}

TEST_F(AnimationTest, ATargetThatGoesAwayFirstIsForgotten) {
  CAnimation A(EaseLinear, nullptr, 1);
  {
    // The target dies at the end of this block while the animation is still running, so its
    // destruction has to clear the pointer the animation holds. The run then finishes without a
    // target.
    RecordingTarget Short(&Log);
    A.SetTarget(&Short);
    A.SetDuration(100);
    A.Start();
    EXPECT_EQ(A.GetTarget(), &Short);
  }
  EXPECT_EQ(A.GetTarget(), nullptr);
  FrameAfter(200);  // no call to the gone target
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"start 1"});
  EXPECT_FALSE(A.IsRunning());
}

TEST_F(AnimationTest, DestroyingAnAnimationFreesItsSlot) {
  auto* A = new CAnimation(EaseLinear, &Target, 1);
  A->SetDuration(100);
  A->Start();
  EXPECT_EQ(Manager->GetSlot(0), A->GetRecord());
  delete A;
  EXPECT_EQ(Manager->GetSlot(0), nullptr);
  // The request made by Start is still pending after the delete; this tick finds no record and
  // clears it.
  FrameAfter(50);
  EXPECT_FALSE(Manager->IsFrameRequested());
  CAnimation B(EaseLinear, &Target, 2);
  B.Start();
  EXPECT_EQ(B.GetManagerIndex(), 0);
}

}  // namespace
