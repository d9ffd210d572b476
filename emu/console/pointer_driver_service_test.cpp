// Tests of the pointer driver as the driver sees it: found by GUID, the
// position and button codes from the consoles' pointer (host calls and a
// script), wheel notches one read apart, Reset, the pass count and foreign
// or null arguments.
#include "emu/console/pointer_driver_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/console/consoles.h"

namespace emu {
namespace {

// Each test feeds the consoles from the host side (moves, buttons, scrolls, scripts) and reads the
// result back through the protocol's function pointers, as a firmware caller would. The fixture
// builds a headless console set over a virtual clock anew for each test, so no pointer state or
// pending notch carries over. Where the protocol itself returns nothing to compare, the tests look
// at the service's host-side counters and at the recorder.
class PointerDriverTest : public ::testing::Test {
 protected:
  PointerDriverTest() : Clk(ClockMode::Virtual), TheCore(Clk, Rec) {
    ConsoleConfig cfg;
    cfg.Backend = ConsoleBackend::Headless;
    Con = std::make_unique<Consoles>(TheCore, cfg);
    // Points into the service's own binding, so it is valid only while Con lives.
    Pd = Con->PointerDriver().Protocol();
  }
  ~PointerDriverTest() override { Con.reset(); }

  // One real read: it uses up a waiting notch and so changes what the next call returns.
  UINT32 Code() {
    // The start value is no button code, so a read that succeeds without writing shows up as a
    // mismatch.
    UINT32 c = 0xDEAD;
    EXPECT_EQ(Pd->GetButtonCode(Pd, &c), EFI_SUCCESS);
    return c;
  }
  std::vector<UINT32> Codes(int n) {
    std::vector<UINT32> out;
    for (int i = 0; i < n; i++) out.push_back(Code());
    return out;
  }

  // The order of these members matters: TheCore is built from Clk and Rec, and Con from TheCore.
  Clock Clk;
  Recorder Rec;
  Core TheCore;
  std::unique_ptr<Consoles> Con;
  POINTER_DRIVER_PROTOCOL* Pd = nullptr;
};

TEST_F(PointerDriverTest, LocatedByGuidOnTheInputHandle) {
  VOID* iface = nullptr;
  ASSERT_EQ(TheCore.BootServices()->LocateProtocol(GuidPtr(gPointerDriverProtocolGuid), nullptr, &iface), EFI_SUCCESS);
  // The address itself must match, because the service recognises This by address.
  EXPECT_EQ(iface, Pd);
  // Cleared so the second lookup cannot pass on the pointer left by the first.
  iface = nullptr;
  ASSERT_EQ(TheCore.BootServices()->HandleProtocol(Con->ConsoleInHandle(), GuidPtr(gPointerDriverProtocolGuid), &iface),
            EFI_SUCCESS);
  EXPECT_EQ(iface, Pd);
}

TEST_F(PointerDriverTest, PositionFollowsThePointerClampedToTheFramebuffer) {
  struct Case {
    int32_t X, Y;
    // With no area set the limit is the framebuffer: 100000 comes back as 1023 and 767, the last
    // column and row of 1024 by 768.
    UINT32 WantX, WantY;
  } cases[] = {{10, 20, 10, 20}, {-5, -7, 0, 0}, {100000, 100000, 1023, 767}, {512, 0, 512, 0}};
  for (const Case& c : cases) {
    Con->MovePointer(c.X, c.Y);
    UINT32 x = 0, y = 0;
    ASSERT_EQ(Pd->GetPosition(Pd, &x, &y, nullptr), EFI_SUCCESS);
    EXPECT_EQ(x, c.WantX) << c.X;
    EXPECT_EQ(y, c.WantY) << c.Y;
  }
}

TEST_F(PointerDriverTest, ButtonCodesWithLeftBeforeRight) {
  EXPECT_EQ(Code(), kPointerButtonNone);
  Con->SetPointerButton(PointerButton::Right, true);
  EXPECT_EQ(Code(), kPointerButtonRight);
  // Right is still held here, so this read shows left taking precedence.
  Con->SetPointerButton(PointerButton::Left, true);
  EXPECT_EQ(Code(), kPointerButtonLeft);
  Con->SetPointerButton(PointerButton::Right, false);
  EXPECT_EQ(Code(), kPointerButtonLeft);
  Con->SetPointerButton(PointerButton::Left, false);
  EXPECT_EQ(Code(), kPointerButtonNone);
}

TEST_F(PointerDriverTest, WheelNotchesComeOneReadApartInOrder) {
  Con->SetPointerButton(PointerButton::Left, true);
  Con->ScrollPointer(2);   // two notches down
  // Left stays held throughout. Read 1 reports a notch, read 2 must report the button, read 3
  // takes the second notch, and reads 4 and 5 find none waiting.
  EXPECT_EQ(Codes(5), (std::vector<UINT32>{kPointerButtonWheelDown, kPointerButtonLeft, kPointerButtonWheelDown,
                                            kPointerButtonLeft, kPointerButtonLeft}));
  Con->ScrollPointer(-1);
  EXPECT_EQ(Codes(2), (std::vector<UINT32>{kPointerButtonWheelUp, kPointerButtonLeft}));
  EXPECT_EQ(Con->PointerDriver().PendingNotches(), 0);
}

TEST_F(PointerDriverTest, PendingNotchesAreBoundedAndResetDropsThem) {
  Con->ScrollPointer(700);
  // 700 + 700 = 1400, of which 1000 are kept and 400 dropped.
  Con->ScrollPointer(700);
  EXPECT_EQ(Con->PointerDriver().PendingNotches(), PointerDriverService::kMaxPendingNotches);
  ASSERT_EQ(Pd->Reset(Pd), EFI_SUCCESS);
  EXPECT_EQ(Con->PointerDriver().PendingNotches(), 0);
  EXPECT_EQ(Code(), kPointerButtonNone);
}

TEST_F(PointerDriverTest, ScriptPointerCommandsReachTheDriver) {
  Script s;
  std::string error;
  ASSERT_TRUE(Script::Parse("pointer move 40 50\npointer down\nwait 10\npointer up\n", "t", &s, &error)) << error;
  Con->RunScript(s);
  TheCore.Tick();
  UINT32 x = 0, y = 0;
  ASSERT_EQ(Pd->GetPosition(Pd, &x, &y, nullptr), EFI_SUCCESS);
  EXPECT_EQ(x, 40u);
  EXPECT_EQ(y, 50u);
  EXPECT_EQ(Code(), kPointerButtonLeft);
  // The script waits 10 ms, which the runner counts as 10,000,000 ns, so this step goes past the
  // planned release.
  Clk.Advance(20000000);
  TheCore.Tick();
  EXPECT_EQ(Code(), kPointerButtonNone);
}

TEST_F(PointerDriverTest, PassNotifyCountsAndReservedEntriesRefuse) {
  EXPECT_EQ(Con->PointerDriver().PassCount(), 0u);
  EXPECT_EQ(Pd->PassNotify(Pd), EFI_SUCCESS);
  EXPECT_EQ(Pd->PassNotify(Pd), EFI_SUCCESS);
  EXPECT_EQ(Con->PointerDriver().PassCount(), 2u);
  for (POINTER_DRIVER_RESERVED entry : {Pd->Reserved5, Pd->Reserved7, Pd->Reserved10[0], Pd->Reserved10[1],
                                         Pd->Reserved13[0], Pd->Reserved13[1], Pd->Reserved13[2], Pd->Reserved17[0],
                                         Pd->Reserved17[1]}) {
    // Must be fatal, since the next line calls through the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(Pd), EFI_UNSUPPORTED);
  }
}

TEST_F(PointerDriverTest, AreaKeepsThePositionInsideAndStopUntilResumeReadsNothing) {
  Con->MovePointer(900, 700);
  ASSERT_EQ(Pd->SetArea(Pd, 100, 50, 400, 300), EFI_SUCCESS);
  UINT32 x = 0, y = 0, z = 5;
  ASSERT_EQ(Pd->GetPosition(Pd, &x, &y, &z), EFI_SUCCESS);
  // The last column inside is 100 + 400 - 1 = 499, and the last row is 50 + 300 - 1 = 349.
  EXPECT_EQ(x, 499u);
  EXPECT_EQ(y, 349u);
  EXPECT_EQ(z, 0u);
  Con->MovePointer(10, 10);
  ASSERT_EQ(Pd->GetPosition(Pd, &x, &y, nullptr), EFI_SUCCESS);
  EXPECT_EQ(x, 100u);
  EXPECT_EQ(y, 50u);
  EXPECT_EQ(Pd->SetArea(Pd, 0, 0, 0, 10), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Pd->SetPointerMode(Pd, kPointerModeAbsolute), EFI_SUCCESS);
  EXPECT_EQ(Pd->SetCursorMode(Pd, kCursorModeDrawnByGui), EFI_SUCCESS);
  EXPECT_EQ(Con->PointerDriver().PointerMode(), kPointerModeAbsolute);
  EXPECT_EQ(Con->PointerDriver().CursorMode(), kCursorModeDrawnByGui);
  ASSERT_EQ(Pd->Stop(Pd), EFI_SUCCESS);
  UINT32 c = 0;
  EXPECT_EQ(Pd->GetPosition(Pd, &x, &y, nullptr), EFI_NOT_STARTED);
  EXPECT_EQ(Pd->GetButtonCode(Pd, &c), EFI_NOT_STARTED);
  ASSERT_EQ(Pd->Resume(Pd), EFI_SUCCESS);
  EXPECT_EQ(Pd->GetPosition(Pd, &x, &y, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Pd->Refresh(Pd), EFI_SUCCESS);
  EXPECT_EQ(Con->PointerDriver().RefreshCount(), 1u);
  EXPECT_EQ(Pd->IsBusy(nullptr), 0);
  EXPECT_EQ(Rec.LinesOf("pointer_driver").size(), 5u) << "the area, two modes, stop and resume (not the refused area)";
}

TEST_F(PointerDriverTest, ForeignOrNullArgumentsAreRefused) {
  // The copy holds the same function pointers but has another address, so the binding's lookup
  // does not find it.
  POINTER_DRIVER_PROTOCOL foreign = *Pd;
  UINT32 x = 7, y = 8, c = 9;
  EXPECT_EQ(Pd->GetPosition(&foreign, &x, &y, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Pd->GetPosition(Pd, nullptr, &y, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Pd->GetPosition(Pd, &x, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Pd->GetButtonCode(&foreign, &c), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Pd->GetButtonCode(Pd, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Pd->Reset(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Pd->PassNotify(&foreign), EFI_INVALID_PARAMETER);
  // The three distinct start values survive, which shows that a refused call writes none of its
  // outputs.
  EXPECT_EQ(x, 7u);
  EXPECT_EQ(y, 8u);
  EXPECT_EQ(c, 9u);
  EXPECT_EQ(Con->PointerDriver().PassCount(), 0u);
}

}  // namespace
}  // namespace emu
