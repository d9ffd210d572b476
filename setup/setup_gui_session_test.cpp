// The graphical setup session on the in-process platform: the scale
// factors, the 1024-wide mode (and a device without one), the POST manager
// entries handed over during the main loop and put back after it, a
// driver's request to leave, no pointer driver, and the reset at the end through port 0xCF9 or the warm
// reset service.
#include "setup/setup_gui_session.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/driver_globals.h"
#include "engine/core/hardware_access.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/setup_session_flags.h"
#include "gui/runtime/app/testing/gui_application_test_support.h"
#include "gui/runtime/view/gui_scale.h"
#include "setup/advanced_main_frame.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_placeholders.h"
#include "setup/system_info.h"

namespace {

// Runs whole setup sessions, and single steps of them, on an emulated platform and checks what
// they leave behind. SetupGuiSession returns after its main loop has ended, so a test that must
// act inside the loop registers a periodic handler with the application first and then starts the
// session through Platform->Run. The handler takes a snapshot or sets a request flag from within
// the loop, and the test checks the results afterwards. Much of the state is global and outlives a
// test: the fixture resets the scale, the reset flag and the system information, and the tests
// reset PostState themselves.
class Session : public guiapptest::AppFixture {
 protected:
  void TearDown() override {
    GuiScaleX = GuiScaleY = 1.0f;
    gResetOnExit = FALSE;
    // The drive slots and providers a session found live in this platform.
    SystemInfoReset();
    AppFixture::TearDown();
  }
};

// The expected factors are the screen size divided by 1024 x 768: 1280 / 1024 = 1.25 and 1024 /
// 768 = 1.3333334. The second row starts from 2.0 because a start of 1.0 could not tell factors
// left alone from factors computed as 1.0.
TEST_F(Session, ScaleFactorsFollowTheScreenAndStayAt1024By768) {
  struct Case {
    UINT32 Width, Height;
    float Before, X, Y;
  } cases[] = {{1024, 768, 1.0f, 1.0f, 1.0f},
               {1024, 768, 2.0f, 2.0f, 2.0f},  // not written at 1024 x 768
               {1280, 1024, 1.0f, 1.25f, 1.3333334f},
               {1920, 1080, 1.0f, 1.875f, 1.40625f},
               {800, 600, 1.0f, 0.78125f, 0.78125f}};
  for (const Case& c : cases) {
    GuiScaleX = GuiScaleY = c.Before;
    SetupSetScreenScale(c.Width, c.Height);
    EXPECT_FLOAT_EQ(GuiScaleX, c.X) << c.Width << "x" << c.Height;
    EXPECT_FLOAT_EQ(GuiScaleY, c.Y) << c.Width << "x" << c.Height;
  }
}

// A Graphics Output device of a mode table the test gives.
struct FakeGop {
  EFI_GRAPHICS_OUTPUT_PROTOCOL Proto = {};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE Mode = {};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION Info = {};
  std::vector<std::pair<UINT32, UINT32>> Modes;
  std::vector<UINT32> Set;
  // Proto is the first member, so the protocol pointer a callback receives is also the address of
  // the whole record. Moving another member in front of it would break this cast, which the
  // assertion below the struct catches at compile time.
  static FakeGop* Of(EFI_GRAPHICS_OUTPUT_PROTOCOL* This) { return reinterpret_cast<FakeGop*>(This); }
  static EFI_STATUS EFIAPI Query(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 Number, UINTN* Size,
                                 EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** Info) {
    FakeGop* G = Of(This);
    if (Number >= G->Modes.size()) return EFI_INVALID_PARAMETER;
    // As with the real QueryMode, each successful query hands out a new pool buffer that belongs
    // to the caller.
    gBS->AllocatePool(EfiBootServicesData, sizeof(**Info), reinterpret_cast<VOID**>(Info));
    **Info = {};
    (*Info)->HorizontalResolution = G->Modes[Number].first;
    (*Info)->VerticalResolution = G->Modes[Number].second;
    *Size = sizeof(**Info);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 Number) {
    FakeGop* G = Of(This);
    // Records every mode switch in order, so a test can tell no switch at all from a switch to the
    // current mode.
    G->Set.push_back(Number);
    G->Mode.Mode = Number;
    return EFI_SUCCESS;
  }
  // Proto.Mode and Mode.Info point into this same object. A copied or moved FakeGop would still
  // point at the members of the old one, so it has to be built in place and stay there.
  FakeGop(std::vector<std::pair<UINT32, UINT32>> Table, UINT32 Current) : Modes(Table) {
    Proto.QueryMode = Query;
    Proto.SetMode = SetMode;
    Proto.Mode = &Mode;
    Mode.MaxMode = static_cast<UINT32>(Modes.size());
    Mode.Mode = Current;
    Mode.Info = &Info;
  }
};
static_assert(offsetof(FakeGop, Proto) == 0, "This is the record");

TEST_F(Session, TheFirst1024WideModeIsSetAndADeviceWithoutOneKeepsItsMode) {
  struct Case {
    std::vector<std::pair<UINT32, UINT32>> Modes;
    UINT32 Current;
    std::vector<UINT32> Set;
  } cases[] = {
      {{{800, 600}, {1024, 768}, {1024, 600}, {1920, 1080}}, 3, {1}},
      {{{1920, 1080}, {1280, 1024}}, 0, {}},
      {{{1024, 768}}, 0, {}},  // already in it
  };
  for (const Case& c : cases) {
    FakeGop Gop(c.Modes, c.Current);
    SetGraphicsMode1024(&Gop.Proto);
    EXPECT_EQ(Gop.Set, c.Set) << c.Modes.size();
  }
  // Carries no expectation: a null device just has to be survived.
  SetGraphicsMode1024(nullptr);
}

// Reads the POST manager entries while the main loop runs, then ends it.
class LoopProbe : public CPeriodicHandler {
 public:
  VOID OnPeriod() override {
    // The post-increment makes only the first period take the snapshot and ask for the exit. The
    // entries are copied by value, since gPostManager itself is changed back before the test can
    // look at it.
    if (Runs++ == 0) {
      During = gPostManager;
      GetGuiApplication()->ExitRequested = TRUE;
    }
  }
  UINT32 Runs = 0;
  POST_MANAGER_PROTOCOL During = {};
};

TEST_F(Session, PostManagerEntriesAreHandedOverDuringTheLoopAndPutBackAfterIt) {
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(gBS->InstallProtocolInterface(&Handle, GuidPtr(gPostManagerProtocolGuid), EFI_NATIVE_INTERFACE,
                                          &gPostManager),
            EFI_SUCCESS);
  // A copy by value, because the session rewrites gPostManager in place and a pointer would show
  // the changed entries.
  POST_MANAGER_PROTOCOL Before = gPostManager;
  LoopProbe Probe;
  ASSERT_GE(App->AddPeriodic(&Probe, 1), 0);
  // Starts as a failure, so a run that ends before the session returns cannot pass for a success.
  EFI_STATUS Status = EFI_ABORTED;
  Platform->Run([&] { Status = SetupGuiSession(Platform->image(), Platform->st()); });
  EXPECT_EQ(Status, EFI_SUCCESS);
  ASSERT_GE(Probe.Runs, 1u) << "the main loop ran";
  EXPECT_NE(Probe.During.ProgressBarStart, Before.ProgressBarStart);
  EXPECT_NE(Probe.During.ProgressBarAdvance, Before.ProgressBarAdvance);
  // Calls the handed-over entry through the snapshot, after the session has already put the
  // engine's own entry back.
  EXPECT_EQ(Probe.During.ProgressBarStart(0, 0, 10, 10, 5), EFI_SUCCESS);
  EXPECT_NE(Probe.During.PostMessageBox, Before.PostMessageBox) << "the GUI's message box";
  EXPECT_NE(Probe.During.PostMenu, Before.PostMenu);
  EXPECT_NE(Probe.During.PostProgressBox, Before.PostProgressBox);
  EXPECT_EQ(gPostManager.PostMessageBox, Before.PostMessageBox) << "the engine's own again";
  EXPECT_EQ(gPostManager.PostMenu, Before.PostMenu);
  EXPECT_EQ(gPostManager.PostProgressBox, Before.PostProgressBox);
  EXPECT_EQ(gPostManager.ProgressBarStart, Before.ProgressBarStart) << "put back after the loop";
  EXPECT_EQ(gPostManager.ProgressBarAdvance, Before.ProgressBarAdvance);
  EXPECT_EQ(PostState, 5u);
  EXPECT_EQ(gSetupPointerDriver, nullptr) << "released";
  EXPECT_TRUE(Platform->consoles().PointerDriver().Stopped());
  EXPECT_EQ(App->PointerDevice, nullptr);
  EXPECT_EQ(gAdvancedMainPage, nullptr) << "the frame released";
  // The screen is black again.
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL P = Platform->consoles().Fb().At(500, 300);
  EXPECT_EQ(P.Red | P.Green | P.Blue, 0);
  gBS->UninstallProtocolInterface(Handle, GuidPtr(gPostManagerProtocolGuid), &gPostManager);
  PostState = 0;
}

// A driver's action request to leave setup, arriving while the main loop
// runs.
class LeaveRequest : public CPeriodicHandler {
 public:
  VOID OnPeriod() override {
    // The request is made once, in the first period. If the session ignores it, period 501 is the
    // first with Runs above 500 and ends the loop, so the test then fails on its upper limit of
    // 500 instead of hanging.
    if (Runs++ == 0) gSetupLeaveRequested = TRUE;
    // Not taken: the test ends the loop itself and fails.
    if (Runs > kGiveUpRuns) GetGuiApplication()->ExitRequested = TRUE;
  }
  static constexpr UINT32 kGiveUpRuns = 500;
  UINT32 Runs = 0;
};

TEST_F(Session, ADriversRequestToLeaveEndsTheMainLoop) {
  LeaveRequest Request;
  ASSERT_GE(App->AddPeriodic(&Request, 1), 0);
  EFI_STATUS Status = EFI_ABORTED;
  Platform->Run([&] { Status = SetupGuiSession(Platform->image(), Platform->st()); });
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_GE(Request.Runs, 1u);
  EXPECT_LE(Request.Runs, LeaveRequest::kGiveUpRuns) << "the loop ended on the request";
  EXPECT_FALSE(gSetupLeaveRequested) << "taken by the session";
  EXPECT_EQ(gAdvancedMainPage, nullptr) << "the session ended";
  // Request lives on this test's stack, so the application has to drop its pointer before the
  // function returns.
  App->ForgetPeriodic(&Request);
  PostState = 0;
}

TEST_F(Session, WithoutThePointerDriverTheSessionDoesNotStart) {
  VOID* Interface = nullptr;
  // Uninstalling needs the exact interface pointer that was installed, so it is looked up first.
  ASSERT_EQ(gBS->LocateProtocol(GuidPtr(gPointerDriverProtocolGuid), nullptr, &Interface), EFI_SUCCESS);
  ASSERT_EQ(gBS->UninstallProtocolInterface(Platform->consoles().ConsoleInHandle(), GuidPtr(gPointerDriverProtocolGuid),
                                            Interface),
            EFI_SUCCESS);
  // The counter is global and may already be above zero from earlier tests, so it is compared with
  // its value before the call.
  UINTN Flashes = gSetupPlaceholderRuns.RunVyFlash;
  EXPECT_EQ(SetupGuiSession(Platform->image(), Platform->st()), EFI_NOT_FOUND);
  EXPECT_EQ(gSetupPointerDriver, nullptr);
  EXPECT_EQ(App->PointerDevice, nullptr);
  EXPECT_EQ(gSetupPlaceholderRuns.RunVyFlash, Flashes);
}

TEST_F(Session, ResetGoesThroughPort0xCF9WhenItsBit3IsSetElseTheWarmReset) {
  struct Case {
    UINT8 Port;
    EFI_RESET_TYPE Type;
    const char* Via;
  } cases[] = {{0x08, EfiResetCold, "port_cf9"}, {0x00, EfiResetWarm, nullptr}};
  for (const Case& c : cases) {
    IoWrite8(0xCF9, c.Port);
    // The recorder keeps the lines of earlier passes, so each case checks that exactly one reset
    // line was added.
    size_t Before = Platform->recorder().LinesOf("reset").size();
    emu::BootEnd End = Platform->Run([&] { SetupResetMachine(); });
    EXPECT_EQ(End.Reason, emu::BootEndReason::Reset) << (int)c.Port;
    EXPECT_EQ(End.ResetType, c.Type) << (int)c.Port;
    std::vector<std::string> Resets = Platform->recorder().LinesOf("reset");
    ASSERT_EQ(Resets.size(), Before + 1) << (int)c.Port;
    if (c.Via != nullptr) {
      EXPECT_NE(Resets.back().find(c.Via), std::string::npos) << Resets.back();
      // The recorder writes values in decimal: 14 is 0x0E, the byte of the last port write before
      // the full reset.
      EXPECT_NE(Platform->recorder().LinesOf("io_write").back().find("\"value\":14"), std::string::npos);
    }
  }
}

}  // namespace
