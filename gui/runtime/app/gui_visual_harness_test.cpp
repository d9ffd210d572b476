// The visual harness: a test page built in code (coloured views, an image
// from memory through the image cache, a view at half alpha, a rotated
// view, an animated view and the pointer's cursor) run in the application's
// main loop on the headless platform, with PNG screenshots in the test's
// output folder and pixel probes of what must be where. The virtual clock moves 4 ms per pass, and
// a periodic slot of 16 ms ends the loop after a fixed number of frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gui/runtime/app/testing/gui_application_test_support.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/draw/testing/render_test_support.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/time/animation.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/timer_manager.h"
#include "gui/runtime/view/view_services.h"

namespace guiapptest {
namespace {

constexpr UINT64 kPassMs = 4;
constexpr INT32 kFrameMs = 16;
constexpr UINT32 kBackground = 0xFF102040;

// The platform's pointer device, with each read (one per pass) taking
// kPassMs of platform time first.
class PacedPointerDevice : public CPointerDevice {
 public:
  PacedPointerDevice(POINTER_DRIVER_PROTOCOL* Protocol, guiclocktest::ScopedPlatformClock* Clock)
      : CPointerDevice(Protocol), Clock(Clock) {}
  EFI_STATUS GetState(POINTER_STATE* State) override {
    Clock->AdvanceMs(kPassMs);
    Passes++;
    return CPointerDevice::GetState(State);
  }
  UINT32 Passes = 0;

 private:
  guiclocktest::ScopedPlatformClock* Clock;
};

// Moves a view along X as its animation steps.
class SlideTarget : public CAnimationTarget {
 public:
  VOID OnAnimationStart(UINT32) override { Started++; }
  VOID OnAnimationEnd(UINT32) override { Ended++; }
  VOID OnAnimationStep(UINT32, double Value) override {
    View->SetX(FromX + static_cast<INT32>(Value * (ToX - FromX) + 0.5));
  }
  CView* View = nullptr;
  INT32 FromX = 0;
  INT32 ToX = 0;
  UINT32 Started = 0;
  UINT32 Ended = 0;
};

// Counts 16 ms frames; takes a screenshot at the frames asked for and ends
// the main loop at the last one.
class FrameCounter : public CPeriodicHandler {
 public:
  VOID OnPeriod() override {
    Frames++;
    if (Frames == ShotAt && Shot) Shot();
    if (Frames == Last) GetGuiApplication()->ExitRequested = TRUE;
  }
  UINT32 Frames = 0;
  UINT32 ShotAt = 0;
  UINT32 Last = 0;
  std::function<void()> Shot;
};

class VisualHarness : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_EQ(GetScreenBuffer()->Open(Platform->consoles().Gop()), EFI_SUCCESS);
    GetAnimationManager()->Reset();
    GetTimerManager()->Reset();
    InstallImageCache();
    Width = static_cast<INT32>(GetScreenBuffer()->GetScreenWidth());
    Height = static_cast<INT32>(GetScreenBuffer()->GetScreenHeight());
    Root = rendertest::MakeView(nullptr, 0, 0, Width, Height, kBackground);
    ASSERT_EQ(GetRenderManager()->InstallRootView(Root), EFI_SUCCESS);
    ASSERT_EQ(ConnectGuiRuntimeManagers(), EFI_SUCCESS);
    CPointerDevice* Opened = nullptr;
    ASSERT_EQ(CPointerDevice::Open(&Opened), EFI_SUCCESS);
    POINTER_DRIVER_PROTOCOL* Protocol = Opened->GetProtocol();
    delete Opened;
    Paced = std::make_unique<PacedPointerDevice>(Protocol, Clock.get());
    App->PointerDevice = Paced.get();
    OutDir = Case.Dir() + "/";
  }
  void TearDown() override {
    Slide.reset();
    GetAnimationManager()->Reset();
    GetAnimationManager()->SetFrameRequestHandler(nullptr);
    GetTimerManager()->Reset();
    Root->Release();
    Root = nullptr;
    GetScreenBuffer()->Close();
    ReleaseImageCache();
    SetViewImageSource(nullptr);
    AppFixture::TearDown();
  }
  uint32_t Fb(uint32_t X, uint32_t Y) const {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL P = Platform->consoles().Fb().At(X, Y);
    return (uint32_t{P.Red} << 16) | (uint32_t{P.Green} << 8) | P.Blue;
  }
  VOID Screenshot(const std::string& Name) {
    std::string Error;
    std::string Path = OutDir + Name;
    ASSERT_TRUE(Platform->consoles().Screenshot(Path, &Error)) << Error;
    FILE* F = std::fopen(Path.c_str(), "rb");
    ASSERT_NE(F, nullptr) << Path;
    std::fclose(F);
    std::printf("screenshot: %s\n", Path.c_str());
  }
  // The page: a red panel, green at half alpha, a quartered image, a yellow
  // bar turned 45 degrees about its centre, a white square that slides and
  // a magenta cursor.
  VOID BuildPage() {
    rendertest::MakeView(Root, 40, 40, 200, 120, 0xFFC02020);
    CView* Glass = rendertest::MakeView(Root, 300, 40, 200, 120, 0xFF20C020);
    Glass->SetAlpha(128);
    CView* Picture = rendertest::MakeView(Root, 560, 40, 64, 64, 0);
    std::vector<UINT32> Quarters(64 * 64);
    const UINT32 Colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int Y = 0; Y < 64; Y++)
      for (int X = 0; X < 64; X++) Quarters[Y * 64 + X] = Colours[(Y / 32) * 2 + X / 32];
    Picture->SetImageFromMemory(Quarters.data(), Quarters.size() * 4, &gEfiGraphicsOutputProtocolGuid);
    Picture->SetBackgroundImageEnabled(TRUE);
    Picture->SetHasContent(TRUE);
    CView* Bar = rendertest::MakeView(Root, 100, 300, 200, 100, 0xFFE0E000);
    Bar->SetPivotX(100);
    Bar->SetPivotY(50);
    Bar->SetRotation(45);
    Mover = rendertest::MakeView(Root, 40, 600, 40, 40, 0xFFFFFFFF);
    Cursor = rendertest::MakeView(Root, 0, 0, 8, 8, 0xFFFF00FF);
    GetRenderManager()->SetCursorView(Cursor);
    Target.View = Mover;
    Target.FromX = 40;
    Target.ToX = 440;
    Slide = std::make_unique<CAnimation>(EaseLinear, &Target, 1);
    Slide->SetDuration(400);
    GetRenderManager()->RequestLayout(Root);
    GetRenderManager()->Invalidate(Root);
  }

  CView* Root = nullptr;
  CView* Mover = nullptr;
  CView* Cursor = nullptr;
  SlideTarget Target;
  std::unique_ptr<CAnimation> Slide;
  std::unique_ptr<PacedPointerDevice> Paced;
  testdir::TestCaseDir Case;  // the screenshots, kept when the test fails
  std::string OutDir;
  INT32 Width = 0;
  INT32 Height = 0;
};

TEST_F(VisualHarness, TheTestPageRunsInTheMainLoop) {
  BuildPage();
  Platform->consoles().MovePointer(700, 500);
  Slide->Start();
  FrameCounter Counter;
  ASSERT_GE(App->AddPeriodic(&Counter, kFrameMs), 0);
  Counter.ShotAt = 10;  // 160 ms: the square is on its way
  Counter.Last = 40;    // 640 ms: the animation ended long ago
  INT32 MidX = 0;
  uint32_t MidPixel = 0;
  Counter.Shot = [&] {
    MidX = Mover->GetX();
    MidPixel = Fb(static_cast<uint32_t>(MidX) + 20, 620);
    Screenshot("test_page_moving.png");
  };

  App->Run();

  EXPECT_EQ(Counter.Frames, 40u);
  EXPECT_EQ(Paced->Passes, 40u * kFrameMs / kPassMs) << "one pointer read per pass";
  EXPECT_EQ(Platform->consoles().PointerDriver().PassCount(), Paced->Passes) << "one pointer-driver call per pass";
  EXPECT_GT(MidX, 40);
  EXPECT_LT(MidX, 440);
  EXPECT_EQ(MidPixel, 0xFFFFFFu) << "the square was drawn where the animation had put it";
  EXPECT_EQ(Target.Started, 1u);
  EXPECT_EQ(Target.Ended, 1u);
  EXPECT_FALSE(Slide->IsRunning());
  Screenshot("test_page_final.png");

  EXPECT_EQ(Fb(5, 5), 0x102040u) << "background";
  EXPECT_EQ(Fb(140, 100), 0xC02020u) << "red panel";
  EXPECT_TRUE(rendertest::Near(Fb(400, 100), 0x187030, 3)) << "green at half alpha over the background";
  EXPECT_EQ(Fb(570, 50), 0xFF0000u) << "image, top left";
  EXPECT_EQ(Fb(614, 50), 0x00FF00u) << "image, top right";
  EXPECT_EQ(Fb(570, 94), 0x0000FFu) << "image, bottom left";
  EXPECT_EQ(Fb(614, 94), 0xFFFFFFu) << "image, bottom right";
  EXPECT_EQ(Fb(200, 350), 0xE0E000u) << "the turned bar's centre";
  EXPECT_EQ(Fb(200, 285), 0xE0E000u) << "above the unturned bar: the turned one reaches it";
  EXPECT_EQ(Fb(102, 305), 0x102040u) << "a corner of the unturned bar is empty";
  EXPECT_EQ(Fb(102, 395), 0x102040u);
  EXPECT_EQ(Mover->GetX(), 440);
  EXPECT_EQ(Fb(460, 620), 0xFFFFFFu) << "the square at its end";
  EXPECT_EQ(Fb(60, 620), 0x102040u) << "and gone from its start";
  EXPECT_EQ(Cursor->GetX(), 700);
  EXPECT_EQ(Cursor->GetY(), 500);
  EXPECT_EQ(Fb(703, 503), 0xFF00FFu) << "the cursor follows the pointer";
}

TEST_F(VisualHarness, APointerClickThroughThePlatformReachesTheView) {
  BuildPage();
  Log Clicks;
  RecordingView* Button = MakeView(&Clicks, "button", Root, 800, 300, 100, 40);
  Button->SetBackgroundColour(0xFF808080);
  Dispatcher->SetRootView(Root);
  FrameCounter Counter;
  Counter.Last = 8;
  ASSERT_GE(App->AddPeriodic(&Counter, kFrameMs), 0);
  emu::Script Script;
  std::string Error;
  // The script runs on platform time: a move, a press and a release 20 ms
  // apart, seen by the passes that follow each.
  ASSERT_TRUE(emu::Script::Parse("wait 20\npointer move 850 320\nwait 20\npointer down\nwait 20\npointer up\n",
                                 "click", &Script, &Error))
      << Error;
  Platform->consoles().RunScript(Script);
  App->Run();
  EXPECT_EQ(Clicks, (Log{"enter button(50,20) button", "down button(50,20) button", "up button(50,20) button",
                         "click button(50,20) button", "enter button(50,20) button"}));
  EXPECT_EQ(Fb(850, 335), 0x808080u) << "the button is drawn";
  EXPECT_EQ(Cursor->GetX(), 850);
}

}  // namespace
}  // namespace guiapptest
