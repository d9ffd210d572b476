// Test doubles for the animation tests: a target that logs what its
// animations report (and may act on it), and a fixture that runs frames of
// the animation manager on the platform's virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/time/animation.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/testing/gui_clock_test_support.h"

namespace animtest {

inline std::string Num(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof(Text), "%g", Value);
  return Text;
}

class RecordingTarget : public CAnimationTarget {
 public:
  explicit RecordingTarget(std::vector<std::string>* Log) : Log(Log) {}
  VOID OnAnimationStart(UINT32 Id) override {
    Log->push_back("start " + std::to_string(Id));
    if (OnStart) OnStart(Id);
  }
  VOID OnAnimationEnd(UINT32 Id) override {
    Log->push_back("end " + std::to_string(Id));
    if (OnEnd) OnEnd(Id);
  }
  VOID OnAnimationStep(UINT32 Id, double Value) override {
    Log->push_back("step " + std::to_string(Id) + " " + Num(Value));
    Values.push_back(Value);
    if (OnStep) OnStep(Id, Value);
  }
  std::vector<std::string>* Log;
  std::vector<double> Values;
  std::function<VOID(UINT32)> OnStart;
  std::function<VOID(UINT32)> OnEnd;
  std::function<VOID(UINT32, double)> OnStep;
};

class AnimationTest : public ::testing::Test {
 protected:
  VOID SetUp() override {
    Manager = GetAnimationManager();
    Manager->Reset();
    Manager->SetFrameRequestHandler(nullptr);
  }
  VOID TearDown() override {
    Manager->Reset();
    Manager->SetFrameRequestHandler(nullptr);
  }
  // Moves the clock by Ms and runs one frame when the manager asked for one.
  VOID FrameAfter(UINT64 Ms) {
    Clock.AdvanceMs(Ms);
    if (Manager->IsFrameRequested()) {
      Manager->Tick();
    }
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> Out;
    Out.swap(Log);
    return Out;
  }

  emu::DriverTestPlatform P;
  guiclocktest::ScopedPlatformClock Clock{P.core().GetClock()};
  CAnimationManager* Manager = nullptr;
  std::vector<std::string> Log;
  RecordingTarget Target{&Log};
};

}  // namespace animtest
