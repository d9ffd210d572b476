// Benchmarks of the Advanced frame as setup entry shows it at 1920x1080:
// the reference driver started from the board's firmware file on the
// in-process platform (over the board's NVRAM seed), the screen, the image
// set, the fonts of the firmware volume and the root views set up as a
// graphical session sets them up, then the Advanced-mode entry. Measured on
// it: a focus move between the first two question rows of the first tab's
// page (Down, then Up, each key read and drawn by the main loop's passes);
// a full repaint of the frame as the render pass, the compose (the paint of
// the whole screen into the back buffer) and the copy to the Graphics
// Output device; a page change to the next tab with its slide transition
// (the switch and every frame of the slide) and without it; and a REF into
// a sub-form and back (Enter on the REF, then ESC). The peer of the ratio
// lines is a plain memcpy of one full frame.
//
// The session is built once per run and shared by the benchmarks; each
// leaves the frame as it found it. Platform time is virtual: a transition
// frame moves it on by a fixed step, so every run draws the same frames.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"

#include "emu/board/board_info_providers.h"
#include "emu/board/fan_hardware.h"
#include "emu/forms/form_drivers.h"
#include "emu/hii/image_source_service.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/driver_globals.h"
#include "engine/core/driver_start.h"
#include "engine/core/firmware_support.h"
#include "engine/core/post_flow_state.h"
#include "engine/forms/formset_dynamic.h"
#include "engine/forms/package_change_queue.h"
#include "engine/post/post_and_boot_flow.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/setup_entry.h"
#include "engine/start/testing/driver_start_test_support.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/runtime/app/focus_manager.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/app/input_dispatcher.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/text/tooltip_box.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/time/testing/gui_clock_test_support.h"
#include "gui/runtime/time/timer_manager.h"
#include "gui/runtime/view/cursor_object.h"
#include "gui/runtime/view/gui_image_package.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"
#include "setup/advanced_entry.h"
#include "setup/advanced_main_frame.h"
#include "setup/advanced_tabs.h"
#include "setup/dialog_hand_over.h"
#include "setup/form_navigation.h"
#include "setup/form_page_builder.h"
#include "setup/question_list_rows.h"
#include "setup/setup_extension_services.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/system_info.h"
#include "uefi/protocol/hii_package_list.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

// The setup driver's file in the board's firmware volume.
constexpr EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};
// The tab whose page holds the REF the sub-form benchmark opens.
constexpr UINT16 kRefTabForm = 10009;
// One frame of a page transition in platform time, and the most passes a
// change is given to settle.
constexpr UINT64 kFrameStepMs = 16;
constexpr int kMaxSettlePasses = 400;
// How long the frame is shown before the benchmarks start, in steps of the
// GUI's timer period.
constexpr UINT64 kOpenMs = 10000;
constexpr UINT64 kTimerStepMs = 100;

std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream File(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

// The driver started and the Advanced frame entered, on a platform of its
// own; Error says what failed (empty when the frame is up).
class AdvancedFrameSession {
 public:
  AdvancedFrameSession() {
    ResetDriverStartGlobals();
    emu::DriverTestOptions Options;
    Options.Consoles = false;
    Platform = std::make_unique<emu::DriverTestPlatform>(Options);
    // The display of a board with the one mode 1920 x 1080 (setup keeps a
    // mode 1024 pixels wide when the display has one).
    emu::ConsoleConfig Display;
    Display.Backend = emu::ConsoleBackend::Headless;
    Display.Modes = {{1920, 1080}};
    Display.StartMode = 0;
    Consoles = std::make_unique<emu::Consoles>(Platform->core(), Display);
    Clock = std::make_unique<guiclocktest::ScopedPlatformClock>(Platform->core().GetClock());
    App = GetGuiApplication();
    App->Reset();
    GetRenderManager()->Reset();
    GetUpdateQueue()->Reset();
    GetInputDispatcher()->ResetState();
    GetAnimationManager()->Reset();
    GetTimerManager()->Reset();
    if (!StartDriver() || !OpenScreen()) return;
    if (::BuildRootViews() != EFI_SUCCESS) {
      Error = "the root views were not built";
      return;
    }
    // What setup's entry does before the session: the POST hot-key poll
    // stops (it would take the keys the session reads) and the version line
    // is formatted; then what the session does before its main loop.
    if (gHotKeyTimer != nullptr) {
      gBS->SetTimer(gHotKeyTimer, TimerCancel, 0);
      CloseEventAndClear(&gHotKeyTimer);
    }
    gInSetupSession = 1;
    RefreshVersionLine();
    LoadSetupFonts();
    InstallDialogHandOver();
    ProvideSetupExtensionServices();
    PostState = 5;
    gGuiRebindFormQuestions = &RebindFormQuestions;
    EnterAdvancedSetupGui();
    if (!gAdvancedPagesBuilt || gAdvancedMainPage == nullptr) {
      Error = "the Advanced pages were not built";
      return;
    }
    if (gCurrentFormPage == nullptr || Consoles->Gop()->Mode->Info->HorizontalResolution != gScreenWidth) {
      Error = "the frame shows no form page at the session's mode";
      return;
    }
    Settle(kFrameStepMs);
    // The screen stays open a while, so that the hardware monitor shows its
    // first readouts (they are drawn once a cycle of the frame's timer).
    for (UINT64 Ms = 0; Ms < kOpenMs; Ms += kTimerStepMs) {
      Clock->AdvanceMs(kTimerStepMs);
      App->RunPass();
    }
    Entered = true;
  }
  ~AdvancedFrameSession() {
    // The session's end, in its order: the frame's widgets before the root
    // views that hold them, the driver's teardown last.
    gGuiRebindFormQuestions = nullptr;
    WithdrawSetupExtensionServices();
    RemoveDialogHandOver();
    ReleaseAdvancedFrame();
    ReleaseRootViews();
    if (Images != nullptr) Images->ReleaseSet(&gGuiImagePackageGuid);
    ClearGuiFontTable();
    ReleaseImageCache();
    SetViewImageSource(nullptr);
    GfxGlyphCache::Purge();
    GetScreenBuffer()->Close();
    if (gAdvancedPagesBuilt) {
      ReleaseEntryValues();
      DriverTearDown(EFI_SUCCESS);
      gAdvancedPagesBuilt = 0;
    }
    gInSetupSession = 0;
    SystemInfoReset();
    PackageQueueClear();
    App->Reset();
    GetUpdateQueue()->Reset();
    SetViewRenderHost(nullptr);
    SetGuiScale(kGuiDesignWidth, kGuiDesignHeight);
    Images.reset();
    Providers.reset();
    Fans.reset();
    Drivers.reset();
    Consoles.reset();
    Clock.reset();
    Platform.reset();
    ResetDriverStartGlobals();
  }
  AdvancedFrameSession(const AdvancedFrameSession&) = delete;
  AdvancedFrameSession& operator=(const AdvancedFrameSession&) = delete;

  // A keystroke as typed on the platform's keyboard.
  VOID Key(UINT16 ScanCode, CHAR16 Unicode = 0) {
    EFI_KEY_DATA Data = {};
    Data.Key.ScanCode = ScanCode;
    Data.Key.UnicodeChar = Unicode;
    Consoles->PushKey(Data);
  }
  // Main-loop passes (at least one, which reads a typed key) until no
  // layout, paint or animation frame is pending; with StepMs, platform time
  // moves on by that much before every pass (the frames of an animation).
  // Returns the number of passes.
  int Settle(UINT64 StepMs = 0) {
    int Passes = 0;
    do {
      if (StepMs != 0) Clock->AdvanceMs(StepMs);
      App->RunPass();
      Passes++;
    } while (Passes < kMaxSettlePasses && Busy());
    return Passes;
  }
  BOOLEAN Busy() const {
    return App->LayoutEventPending || App->PaintEventPending || App->AnimationEventPending ||
           GetAnimationManager()->IsFrameRequested();
  }
  CView* Focused() const { return GetInputDispatcher()->GetFocusManager()->GetFocusedView(); }
  // The screen view that holds the whole frame.
  static CView* Screen() { return GetRootWindow()->GetScreenView(); }
  INT32 Width() const { return static_cast<INT32>(gScreenWidth); }
  INT32 Height() const { return static_cast<INT32>(gScreenHeight); }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  std::unique_ptr<guiclocktest::ScopedPlatformClock> Clock;
  std::unique_ptr<emu::Consoles> Consoles;
  std::unique_ptr<emu::ImageSourceService> Images;
  CGuiApplication* App = nullptr;
  std::string Error;
  bool Entered = false;

 private:
  // The board's form drivers and information providers, its seed, its
  // firmware file and the driver's strings, then the driver's entry.
  bool StartDriver() {
    std::vector<std::string> Forms;
    for (const char* Name : {"reference_setup_forms.hii", "reference_storage_security_forms.hii",
                             "reference_network_device_forms.hii"}) {
      Forms.push_back(std::string(VELK_BINARY_DIR) + "/boards/reference/forms/" + Name);
    }
    std::vector<emu::FormPackageList> Lists;
    if (!emu::FormDrivers::LoadFiles(Forms, &Lists, &Error)) return false;
    Drivers = std::make_unique<emu::FormDrivers>(Platform->core(), std::move(Lists));
    Fans = std::make_unique<emu::FanHardware>(Platform->core(), Platform->board());
    Providers = std::make_unique<emu::BoardInfoProviders>(Platform->core(), *Fans);
    if (!Platform->runtime().SeedFromFile(std::string(VELK_SOURCE_DIR) + "/boards/reference/nvram_seed.txt")) {
      Error = "the board's NVRAM seed was not read";
      return false;
    }
    if (!Platform->LoadDriverFile(ReadFile(std::string(VELK_BINARY_DIR) + "/boards/reference/reference.fd"),
                                  kDriverFile)) {
      Error = "boards/reference/reference.fd is not built";
      return false;
    }
    Strings = ReadFile(std::string(VELK_BINARY_DIR) + "/resources/velk_driver_code_strings.hii");
    EFI_HANDLE Image = Platform->image();
    if (Strings.empty() || Platform->bs()->InstallProtocolInterface(&Image, GuidPtr(gEfiHiiPackageListProtocolGuid),
                                                                    EFI_NATIVE_INTERFACE, Strings.data()) != EFI_SUCCESS) {
      Error = "the driver's strings are not built";
      return false;
    }
    if (DriverEntry(Platform->image(), Platform->st()) != EFI_SUCCESS) {
      Error = "the driver did not start";
      return false;
    }
    return true;
  }
  // The session's screen, its scale, the screen buffer and the board's
  // image set.
  bool OpenScreen() {
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = Consoles->Gop();
    gScreenWidth = Gop->Mode->Info->HorizontalResolution;
    gScreenHeight = Gop->Mode->Info->VerticalResolution;
    SetupSetScreenScale(gScreenWidth, gScreenHeight);
    if (GetScreenBuffer()->Open(Gop) != EFI_SUCCESS) {
      Error = "the screen buffer did not open";
      return false;
    }
    Images = std::make_unique<emu::ImageSourceService>(Platform->core(),
                                                       std::string(VELK_BINARY_DIR) + "/boards/reference/images");
    if (Images->RegisterSet(&gGuiImagePackageGuid) != EFI_SUCCESS) {
      Error = "the board's images are not rendered";
      return false;
    }
    InstallImageCache();
    return true;
  }
  std::unique_ptr<emu::FormDrivers> Drivers;
  std::unique_ptr<emu::FanHardware> Fans;
  std::unique_ptr<emu::BoardInfoProviders> Providers;
  std::vector<uint8_t> Strings;
};

// The one session of the run, built on first use and ended by main while
// the driver's globals still hold it.
std::unique_ptr<AdvancedFrameSession> gSession;
AdvancedFrameSession* Session() {
  if (gSession == nullptr) gSession = std::make_unique<AdvancedFrameSession>();
  return gSession.get();
}

// The session, or null with the benchmark skipped.
AdvancedFrameSession* SessionFor(benchmark::State& State) {
  AdvancedFrameSession* S = Session();
  if (!S->Entered) {
    State.SkipWithError(S->Error.c_str());
    return nullptr;
  }
  State.SetLabel(std::to_string(S->Width()) + "x" + std::to_string(S->Height()));
  return S;
}

// Every view of the tree redraws its surface in the next render pass.
VOID MarkTree(CView* View) {
  View->RequestLayout();
  for (CView* Child = View->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) MarkTree(Child);
}

// Down, then Up: the focus moves between the first two question rows of
// the Main tab's page, each key read, dispatched and drawn by the loop.
void BM_FocusMoveBetweenRows(benchmark::State& State) {
  AdvancedFrameSession* S = SessionFor(State);
  if (S == nullptr) return;
  CView* First = S->Focused();
  S->Key(SCAN_DOWN);
  S->Settle();
  CView* Second = S->Focused();
  S->Key(SCAN_UP);
  S->Settle();
  if (First == nullptr || Second == nullptr || Second == First || S->Focused() != First) {
    return State.SkipWithError("Down and Up do not move the focus between two rows");
  }
  bool Down = true;
  int64_t Passes = 0;
  for (auto _ : State) {
    S->Key(Down ? SCAN_DOWN : SCAN_UP);
    Passes += S->Settle();
    Down = !Down;
  }
  if (!Down) {
    S->Key(SCAN_UP);
    S->Settle();
  }
  if (S->Focused() != First) State.SkipWithError("the focus left the two rows");
  State.counters["passes"] = benchmark::Counter(static_cast<double>(Passes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FocusMoveBetweenRows)->Unit(benchmark::kMicrosecond);

// The render pass with every view of the frame changed.
void BM_FullRepaintRender(benchmark::State& State) {
  AdvancedFrameSession* S = SessionFor(State);
  if (S == nullptr) return;
  for (auto _ : State) {
    MarkTree(AdvancedFrameSession::Screen());
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
  }
}
BENCHMARK(BM_FullRepaintRender)->Unit(benchmark::kMillisecond);

// The compose: the whole screen painted into the back buffer, no copy.
void BM_FullRepaintCompose(benchmark::State& State) {
  AdvancedFrameSession* S = SessionFor(State);
  if (S == nullptr) return;
  GUI_RECT Screen = GetRenderManager()->GetScreenRect();
  for (auto _ : State) {
    GUI_RECT Rects[1] = {Screen};
    GUI_RECT Clip = Screen;
    AdvancedFrameSession::Screen()->Paint(GetRenderManager()->GetCanvas(), 1, Rects, &Clip, 0, 0);
  }
}
BENCHMARK(BM_FullRepaintCompose)->Unit(benchmark::kMillisecond);

// The copy of the whole back buffer to the Graphics Output device.
void BM_FullRepaintCopy(benchmark::State& State) {
  AdvancedFrameSession* S = SessionFor(State);
  if (S == nullptr) return;
  GUI_RECT Screen = GetRenderManager()->GetScreenRect();
  for (auto _ : State) {
    GetScreenBuffer()->BlitRects(1, &Screen, GetRenderManager()->GetBackBuffer());
  }
}
BENCHMARK(BM_FullRepaintCopy)->Unit(benchmark::kMicrosecond);

// The tab after the Main tab in the bar, and the Main tab.
bool TabPair(SETUP_NODE** Main, SETUP_NODE** Next) {
  *Main = FindTabByForm(kAdvancedFirstTabForm);
  *Next = *Main != nullptr ? (*Main)->Next : nullptr;
  return *Next != nullptr && SetupItemPresent((*Next)->Item);
}

// A page change to the next tab and back, as the tab bar opens a tab:
// with Slide, the switch and every frame of the slide transition (platform
// time one frame step a pass); without it, the switch without the
// transition (as a tab focused from outside the bar) and its one frame.
void TabChange(benchmark::State& State, bool Slide) {
  AdvancedFrameSession* S = SessionFor(State);
  if (S == nullptr) return;
  SETUP_NODE *Main = nullptr, *Next = nullptr;
  if (!TabPair(&Main, &Next)) return State.SkipWithError("no tab after the Main tab");
  bool Away = true;
  int64_t Passes = 0, Changes = 0;
  for (auto _ : State) {
    SETUP_NODE* Tab = Away ? Next : Main;
    UINT16 Before = gCurrentFormId;
    if (Slide) {
      OnTabSelected(Tab->Item);
    } else {
      SelectTabByForm(static_cast<const FORM_TAB_PAYLOAD*>(Tab->Item->Data)->FormId);
    }
    Passes += S->Settle(kFrameStepMs);
    Changes += gCurrentFormId != Before ? 1 : 0;
    Away = !Away;
  }
  // Back on the Main tab's page with the focus on its first row.
  OnTabSelected(Main->Item);
  S->Settle(kFrameStepMs);
  if (Changes != static_cast<int64_t>(State.iterations()) || gCurrentFormId != kAdvancedFirstTabForm) {
    State.SkipWithError("a tab change left the page as it was");
  }
  State.counters["passes"] = benchmark::Counter(static_cast<double>(Passes), benchmark::Counter::kAvgIterations);
}
void BM_TabChangeWithSlide(benchmark::State& State) { TabChange(State, true); }
BENCHMARK(BM_TabChangeWithSlide)->Unit(benchmark::kMillisecond);
void BM_TabChangeWithoutSlide(benchmark::State& State) { TabChange(State, false); }
BENCHMARK(BM_TabChangeWithoutSlide)->Unit(benchmark::kMillisecond);

// Enter on the first row of the REF tab's page (a REF into a sub-form),
// then ESC back to it: one iteration is both page changes, each drawn.
void BM_RefIntoSubFormAndBack(benchmark::State& State) {
  AdvancedFrameSession* S = SessionFor(State);
  if (S == nullptr) return;
  SETUP_NODE* Tab = FindTabByForm(kRefTabForm);
  if (Tab == nullptr) return State.SkipWithError("no REF tab");
  OnTabSelected(Tab->Item);
  S->Settle(kFrameStepMs);
  SETUP_NODE* TabPage = gCurrentFormPage;
  CView* Ref = S->Focused();
  S->Key(0, CHAR_CARRIAGE_RETURN);
  S->Settle(kFrameStepMs);
  SETUP_NODE* SubForm = gCurrentFormPage;
  S->Key(SCAN_ESC);
  S->Settle(kFrameStepMs);
  if (SubForm == TabPage || FormPageFormId(SubForm) == kRefTabForm || gCurrentFormPage != TabPage ||
      S->Focused() != Ref) {
    return State.SkipWithError("Enter on the first row does not open a sub-form that ESC leaves");
  }
  int64_t Opened = 0;
  for (auto _ : State) {
    S->Key(0, CHAR_CARRIAGE_RETURN);
    S->Settle(kFrameStepMs);
    Opened += gCurrentFormPage == SubForm ? 1 : 0;
    S->Key(SCAN_ESC);
    S->Settle(kFrameStepMs);
  }
  if (Opened != static_cast<int64_t>(State.iterations()) || gCurrentFormPage != TabPage) {
    State.SkipWithError("a REF or ESC missed its page");
  }
  State.counters["sub-form"] = static_cast<double>(FormPageFormId(SubForm));
  SETUP_NODE* Main = FindTabByForm(kAdvancedFirstTabForm);
  if (Main != nullptr) OnTabSelected(Main->Item);
  S->Settle(kFrameStepMs);
}
BENCHMARK(BM_RefIntoSubFormAndBack)->Unit(benchmark::kMillisecond);

// The peer: one full frame of the screen's size copied with memcpy.
void BM_FullFrameMemcpy(benchmark::State& State) {
  AdvancedFrameSession* S = SessionFor(State);
  if (S == nullptr) return;
  bench::FullFrameMemcpy(State, S->Width(), S->Height());
}
BENCHMARK(BM_FullFrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string Memcpy = "BM_FullFrameMemcpy";
  int Status = bench::RunWithRatios(
      argc, argv,
      {{"full repaint 1920x1080 (render + compose + copy) / full-frame memcpy",
        {"BM_FullRepaintRender", "BM_FullRepaintCompose", "BM_FullRepaintCopy"},
        {Memcpy}},
       {"full-frame copy to the screen / full-frame memcpy", {"BM_FullRepaintCopy"}, {Memcpy}},
       {"focus move between two rows / full-frame memcpy", {"BM_FocusMoveBetweenRows"}, {Memcpy}},
       {"tab change without the slide / full-frame memcpy", {"BM_TabChangeWithoutSlide"}, {Memcpy}},
       {"tab change with every frame of the slide / full-frame memcpy", {"BM_TabChangeWithSlide"}, {Memcpy}},
       {"REF into a sub-form and back / full-frame memcpy", {"BM_RefIntoSubFormAndBack"}, {Memcpy}}});
  gSession.reset();
  return Status;
}
