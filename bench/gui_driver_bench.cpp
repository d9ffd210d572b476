// GUI benchmarks of the driver code on the headless screen, at 1024x768
// and 1920x1080: a page of 100 controls (CControl with its box frame and
// fill drawn, no text) and 250 text-free views; its full
// repaint measured as render pass, paint pass and copy to the screen
// separately; a paint of two small dirty rectangles; one idle pass of the
// application's main loop; and, as the peer of the ratio lines, a plain
// memcpy of one full frame at each size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"

#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/app/input_dispatcher.h"
#include "gui/runtime/app/pointer_device.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"

namespace {

constexpr int kControls = 100;
constexpr int kPlainViews = 250;

CView* MakeView(CView* Parent, INT32 X, INT32 Y, INT32 W, INT32 H, UINT32 Colour) {
  CView* V = new CView(Parent);
  V->SetX(X);
  V->SetY(Y);
  V->SetWidth(W);
  V->SetHeight(H);
  V->SetBackgroundColour(Colour);
  return V;
}

// A platform in the GOP mode asked for, the screen buffer on it, and the
// page installed as the render manager's root: 250 plain views in a grid
// of 10 columns, and 100 controls in 4 columns of 25 over them (28 pixels
// high at 768 lines, 41 at 1080, inside their box inset).
class PageBench {
 public:
  explicit PageBench(UINT32 Mode) : Platform(std::make_unique<emu::DriverTestPlatform>()) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = Platform->consoles().Gop();
    Ok = Gop->SetMode(Gop, Mode) == EFI_SUCCESS;
    GetRenderManager()->Reset();
    GetUpdateQueue()->Reset();
    Ok = Ok && GetScreenBuffer()->Open(Gop) == EFI_SUCCESS;
    if (!Ok) return;
    Width = static_cast<INT32>(GetScreenBuffer()->GetScreenWidth());
    Height = static_cast<INT32>(GetScreenBuffer()->GetScreenHeight());
    Root = MakeView(nullptr, 0, 0, Width, Height, 0xFF182028);
    INT32 CellW = Width / 10, CellH = Height / 25;
    for (int I = 0; I < kPlainViews; I++) {
      MakeView(Root, (I % 10) * CellW + 2, (I / 10) * CellH + 2, CellW - 4, CellH - 4,
               0xFF203040 + static_cast<UINT32>(I % 7) * 0x000A0A0A);
    }
    INT32 ColumnW = Width / 4, RowH = Height / 25;
    for (int I = 0; I < kControls; I++) {
      CControl* Control = new CControl(Root);
      CView* V = Control->GetView();
      Control->Release();  // the view keeps the control
      V->SetX((I % 4) * ColumnW + 8);
      V->SetY((I / 4) * RowH + 1);
      V->SetWidth(ColumnW - 16);
      V->SetHeight(RowH - 2);
      V->SetBoxFrame(TRUE);
      V->SetBoxFill(TRUE);
      if (I < 2) Small[I] = V;
    }
    Ok = GetRenderManager()->InstallRootView(Root) == EFI_SUCCESS;
    Frame();
  }
  ~PageBench() {
    if (Root != nullptr) Root->Release();
    GetRenderManager()->Reset();
    GetScreenBuffer()->Close();
    GetUpdateQueue()->Reset();
    SetViewRenderHost(nullptr);
  }
  // Every view redraws its surface in the next render pass.
  VOID MarkAll() {
    Root->RequestLayout();
    for (CView* C = Root->GetFirstChild(); C != nullptr; C = C->GetNextSibling()) C->RequestLayout();
  }
  VOID Frame() {
    MarkAll();
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
    GetRenderManager()->Invalidate(Root);
    GetRenderManager()->OnEvent(kRenderEventPaint, 1);
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  bool Ok = false;
  INT32 Width = 0;
  INT32 Height = 0;
  CView* Root = nullptr;
  CView* Small[2] = {};
};

// Modes of the platform's default list: 1 is 1024x768, 3 is 1920x1080.
void Resolutions(benchmark::internal::Benchmark* B) { B->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond); }

void SetLabel(benchmark::State& State, const PageBench& Page) {
  State.SetLabel(std::to_string(Page.Width) + "x" + std::to_string(Page.Height));
}

// The render pass with every view changed.
void BM_FullRepaintRender(benchmark::State& State) {
  PageBench Page(static_cast<UINT32>(State.range(0)));
  if (!Page.Ok) return State.SkipWithError("no page");
  for (auto _ : State) {
    Page.MarkAll();
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
  }
  SetLabel(State, Page);
}
BENCHMARK(BM_FullRepaintRender)->Apply(Resolutions);

// The paint pass of the whole screen into the back buffer, without copy.
void BM_FullRepaintPaint(benchmark::State& State) {
  PageBench Page(static_cast<UINT32>(State.range(0)));
  if (!Page.Ok) return State.SkipWithError("no page");
  GUI_RECT Screen = GetRenderManager()->GetScreenRect();
  for (auto _ : State) {
    GUI_RECT Rects[1] = {Screen};
    GUI_RECT Clip = Screen;
    Page.Root->Paint(GetRenderManager()->GetCanvas(), 1, Rects, &Clip, 0, 0);
  }
  SetLabel(State, Page);
}
BENCHMARK(BM_FullRepaintPaint)->Apply(Resolutions);

// The copy of the whole back buffer to the Graphics Output device.
void BM_FullRepaintCopy(benchmark::State& State) {
  PageBench Page(static_cast<UINT32>(State.range(0)));
  if (!Page.Ok) return State.SkipWithError("no page");
  GUI_RECT Screen = GetRenderManager()->GetScreenRect();
  for (auto _ : State) {
    GetScreenBuffer()->BlitRects(1, &Screen, GetRenderManager()->GetBackBuffer());
  }
  SetLabel(State, Page);
}
BENCHMARK(BM_FullRepaintCopy)->Apply(Resolutions);

// Two controls invalidated: the paint event paints and copies their two
// small rectangles.
void BM_PaintTwoSmallRects(benchmark::State& State) {
  PageBench Page(static_cast<UINT32>(State.range(0)));
  if (!Page.Ok) return State.SkipWithError("no page");
  for (auto _ : State) {
    GetRenderManager()->Invalidate(Page.Small[0]);
    GetRenderManager()->Invalidate(Page.Small[1]);
    GetRenderManager()->OnEvent(kRenderEventPaint, 1);
  }
  SetLabel(State, Page);
}
BENCHMARK(BM_PaintTwoSmallRects)->Apply(Resolutions)->Unit(benchmark::kMicrosecond);

// One pass of the main loop with nothing to do: the idle surface, the key
// and pointer polls of the platform's devices, the periodic slots, the
// update queue, the engine's queue and the pointer-driver call.
void BM_IdlePass(benchmark::State& State) {
  PageBench Page(static_cast<UINT32>(State.range(0)));
  if (!Page.Ok) return State.SkipWithError("no page");
  CGuiApplication* App = GetGuiApplication();
  App->Reset();
  GetInputDispatcher()->ResetState();
  GetInputDispatcher()->SetRootView(Page.Root);
  ConnectGuiRuntimeManagers();
  CPointerDevice* Device = nullptr;
  if (CPointerDevice::Open(&Device) != EFI_SUCCESS) return State.SkipWithError("no pointer driver");
  App->PointerDevice = Device;
  App->RunPass();  // the first pointer read reports; the rest are idle
  for (auto _ : State) {
    App->RunPass();
  }
  SetLabel(State, Page);
  GetInputDispatcher()->ResetState();
  App->Reset();
  delete Device;
}
BENCHMARK(BM_IdlePass)->Apply(Resolutions)->Unit(benchmark::kMicrosecond);

// The peer: one full frame of the same size copied with memcpy between two
// buffers.
void BM_FullFrameMemcpy(benchmark::State& State) {
  PageBench Page(static_cast<UINT32>(State.range(0)));
  if (!Page.Ok) return State.SkipWithError("no page");
  bench::FullFrameMemcpy(State, Page.Width, Page.Height);
  SetLabel(State, Page);
}
BENCHMARK(BM_FullFrameMemcpy)->Apply(Resolutions)->Unit(benchmark::kMicrosecond);

// The ratio lines of one mode (1: 1024x768, 3: 1920x1080).
std::vector<bench::Ratio> RatiosOfMode(const std::string& Mode, const std::string& Size) {
  std::string Arg = "/" + Mode;
  return {{"full repaint " + Size + " (render + paint + copy) / full-frame memcpy",
           {"BM_FullRepaintRender" + Arg, "BM_FullRepaintPaint" + Arg, "BM_FullRepaintCopy" + Arg},
           {"BM_FullFrameMemcpy" + Arg}},
          {"two small controls repainted " + Size + " / full-frame memcpy",
           {"BM_PaintTwoSmallRects" + Arg},
           {"BM_FullFrameMemcpy" + Arg}}};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> Ratios = RatiosOfMode("1", "1024x768");
  for (const bench::Ratio& R : RatiosOfMode("3", "1920x1080")) Ratios.push_back(R);
  return bench::RunWithRatios(argc, argv, Ratios);
}
