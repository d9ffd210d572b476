// The clock display in the widget gallery: its ticks across midnight into
// a new year (two frames), a disabled clock, a clock without an event
// context, its button, the end of its tick however it ends, and its labels
// inside the control at 1024 x 768 and 1920 x 1080.
#include "gui/widgets/clock_display.h"

#include <string>

#include "engine/core/driver_globals.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/testing/widget_test_fixture.h"

namespace {

using widgettest::gEvents;
using Log = std::vector<std::string>;

std::u16string TextOf(CTextLabel* Label) {
  return Label != nullptr && Label->GetText() != nullptr ? std::u16string(Label->GetText()) : u"";
}

class ClockTest : public widgettest::WidgetFixture {
 protected:
  CClockDisplay* Clock(UINT64 Context) {
    CClockDisplay* C = Make<CClockDisplay>(nullptr);
    if (Context != 0) Report(C, Context);
    C->GetView()->SetX(300);
    C->GetView()->SetY(200);
    C->GetView()->SetWidth(200);
    C->GetView()->SetHeight(60);
    C->SetProperties(Props({}));
    return C;
  }
  VOID SetClock(UINT16 Year, UINT8 Month, UINT8 Day, UINT8 Hour, UINT8 Minute, UINT8 Second, UINT32 Ns) {
    EFI_TIME t{};
    t.Year = Year, t.Month = Month, t.Day = Day, t.Hour = Hour, t.Minute = Minute, t.Second = Second;
    t.Nanosecond = Ns;
    t.TimeZone = 2047;
    ASSERT_EQ(gRT->SetTime(&t), EFI_SUCCESS);
  }
  // The pixels of a box of the screen, and how many differ from the root's
  // background.
  std::vector<uint32_t> Pixels(INT32 X, INT32 Y, INT32 W, INT32 H, int* Inked) {
    std::vector<uint32_t> out;
    *Inked = 0;
    for (INT32 y = Y; y < Y + H; ++y)
      for (INT32 x = X; x < X + W; ++x) {
        out.push_back(Fb(x, y));
        if (out.back() != 0x203040) ++*Inked;
      }
    return out;
  }
  // One timer-manager tick after 100 ms of platform time.
  VOID TickOnce() {
    Advance(100);
    GetTimerManager()->Tick();
  }
};

TEST_F(ClockTest, TicksFromSaturdayNewYearsEveIntoSunday) {
  SetClock(2022, 12, 31, 23, 59, 59, 950000000);
  CClockDisplay* C = Clock(5);
  EXPECT_EQ(TextOf(C->GetDateLabel()), u"12/31/2022");
  EXPECT_EQ(TextOf(C->GetTimeLabel()), u"23:59");
  EXPECT_EQ(TextOf(C->GetWeekdayLabel()), u"Saturday");
  Frame();
  Screenshot("clock_before_midnight");
  int inkedBefore = 0, inkedTime = 0;
  const std::vector<uint32_t> dateBefore = Pixels(300, 200, 70, 30, &inkedBefore);
  Pixels(370, 200, 82, 60, &inkedTime);
  EXPECT_GT(inkedBefore, 20) << "the date is drawn";
  EXPECT_GT(inkedTime, 50) << "the time is drawn";
  for (int i = 0; i < 10; ++i) TickOnce();  // a second of ticks: past midnight
  EXPECT_EQ(TextOf(C->GetDateLabel()), u"01/01/2023");
  EXPECT_EQ(TextOf(C->GetTimeLabel()), u"00:00");
  EXPECT_EQ(TextOf(C->GetWeekdayLabel()), u"Sunday");
  EXPECT_EQ(C->GetWeekday(), 0u);
  Frame();
  Screenshot("clock_after_midnight");
  int inkedAfter = 0;
  EXPECT_NE(Pixels(300, 200, 70, 30, &inkedAfter), dateBefore) << "the second frame shows the new date";
  // The labels sit where the layout rule puts them (1024 x 768: no scaling).
  EXPECT_EQ(C->GetTimeLabel()->GetView()->GetX(), 70);
  EXPECT_EQ(C->GetTimeLabel()->GetView()->GetY(), 60 / 2 - 36 / 2 - 2);
  EXPECT_EQ(C->GetDateLabel()->GetView()->GetY(), 60 / 4 - 15 / 2 + 4);
  EXPECT_EQ(C->GetWeekdayLabel()->GetView()->GetY(), 60 / 4 + 60 / 2 - 15 / 2);
  EXPECT_EQ(C->GetButton()->GetView()->GetX(), 152);
}

TEST_F(ClockTest, ClickEnterAndItsButtonActivate) {
  CClockDisplay* C = Clock(7);
  C->OnClick(1, 1, 1, C->GetView());
  EXPECT_TRUE(C->OnKey(9));
  C->GetButton()->OnClick(1, 1, 1, C->GetButton()->GetView());
  EXPECT_EQ(gEvents, (Log{"7 9", "7 9", "7 9"}));
}

TEST_F(ClockTest, DisabledClockIgnoresClicksEnterAndHoverAndKeepsItsColour) {
  CClockDisplay* C = Clock(7);
  C->SetProperties(Props({{kPropColourFirst + 2, 4, 0xFF00FF00}}));  // hover colour
  C->SetState(kControlStateDisabled);
  const UINT32 before = C->GetTimeLabel()->GetView()->GetForegroundColour();
  C->OnClick(1, 1, 1, C->GetView());
  C->OnKey(9);
  C->OnPointerEnter(1, 1, 0, C->GetView());
  EXPECT_TRUE(gEvents.empty());
  EXPECT_EQ(C->Hovered, 0u);
  EXPECT_EQ(C->GetTimeLabel()->GetView()->GetForegroundColour(), before);
  EXPECT_EQ(C->GetButton()->GetState(), kControlStateDisabled);
  C->SetState(kControlStateEnabled);
  C->OnPointerEnter(1, 1, 0, C->GetView());
  EXPECT_EQ(C->GetTimeLabel()->GetView()->GetForegroundColour(), 0xFF00FF00u) << "the hover colour once enabled";
}

TEST_F(ClockTest, WithoutAnEventContextNothingIsRaised) {
  CClockDisplay* C = Clock(0);
  C->SetEventCallback(widgettest::RecordEvent);
  C->OnClick(1, 1, 1, C->GetView());
  C->OnKey(9);
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(ClockTest, DestroyingTheClockEndsItsTick) {
  CClockDisplay* C = Clock(5);
  const UINT32 handle = C->GetTimerHandle();
  ASSERT_NE(handle, kTimerHandleNone);
  EXPECT_TRUE(GetTimerManager()->IsActive(handle));
  Root->RemoveChild(C->GetView());  // the view tree lets it go
  EXPECT_FALSE(GetTimerManager()->IsActive(handle));
  for (int i = 0; i < 3; ++i) TickOnce();  // nothing left to call
}

TEST_F(ClockTest, AClockWithoutAFreeSlotNeverTicksAndLeavesTheSlotsAlone) {
  struct Filler : CTimerCallback {
    VOID OnTimerCallback() override { ++Calls; }
    int Calls = 0;
  };
  Filler fillers[kTimerCallbackSlotCount];
  for (Filler& f : fillers) ASSERT_NE(GetTimerManager()->AddCallback(&f, 1), kTimerHandleNone);
  SetClock(2024, 6, 1, 10, 0, 0, 0);
  CClockDisplay* C = Clock(5);
  EXPECT_EQ(C->GetTimerHandle(), kTimerHandleNone);
  EXPECT_EQ(TextOf(C->GetTimeLabel()), u"10:00") << "the first refresh";
  Root->RemoveChild(C->GetView());
  for (UINT32 i = 0; i < kTimerCallbackSlotCount; ++i)
    EXPECT_TRUE(GetTimerManager()->IsActive(kTimerCallbackHandleBase + i)) << i;
  TickOnce();
  for (Filler& f : fillers) EXPECT_EQ(f.Calls, 1);
}

// On a 1920 x 1080 screen the labels keep inside the control: their y comes
// from heights that are screen heights already.
class ClockTest1080 : public ClockTest {
 protected:
  UINT32 ScreenMode() const override { return 3; }
};

VOID ExpectLabelsInside(CClockDisplay* C, INT32 Height) {
  // The date and the weekday; the big time digits sit 2 pixels above the
  // middle by design.
  CTextLabel* const Labels[] = {C->GetDateLabel(), C->GetWeekdayLabel()};
  for (CTextLabel* Label : Labels) {
    ASSERT_NE(Label, nullptr);
    CView* V = Label->GetView();
    EXPECT_GE(V->GetY(), 0) << Height;
    EXPECT_LE(V->GetY() + V->GetHeight(), Height) << "bottom of a label in a clock " << Height << " high";
  }
  EXPECT_LT(C->GetDateLabel()->GetView()->GetY() + C->GetDateLabel()->GetView()->GetHeight(),
            C->GetWeekdayLabel()->GetView()->GetY() + C->GetWeekdayLabel()->GetView()->GetHeight())
      << "the weekday under the date";
}

TEST_F(ClockTest, LabelsLieInsideTheControl) {
  for (INT32 Height : {36, 48, 60}) {
    CClockDisplay* C = Make<CClockDisplay>(nullptr);
    C->GetView()->SetWidth(170);
    C->GetView()->SetHeight(Height);
    C->SetProperties(Props({}));
    ExpectLabelsInside(C, Height);
    EXPECT_EQ(C->GetWeekdayLabel()->GetView()->GetY(), Height / 4 + Height / 2 - 15 / 2) << Height;
    Root->RemoveChild(C->GetView());
  }
}

TEST_F(ClockTest1080, LabelsLieInsideTheScaledControl) {
  // The frame's clock, 170 x 36 at 1024 x 768, and two other heights.
  for (INT32 Authored : {36, 44, 60}) {
    INT32 Height = GuiScaleSigned(Authored, GuiScaleY);
    CClockDisplay* C = Make<CClockDisplay>(nullptr);
    C->GetView()->SetWidth(GuiScaleSigned(170, GuiScaleX));
    C->GetView()->SetHeight(Height);
    C->SetProperties(Props({}));
    ExpectLabelsInside(C, Height);
    INT32 Side = GuiScaleSigned(15, GuiScaleY);
    EXPECT_EQ(C->GetWeekdayLabel()->GetView()->GetY(), Height / 4 + Height / 2 - Side / 2) << Height;
    Root->RemoveChild(C->GetView());
  }
}

}  // namespace
