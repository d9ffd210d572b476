// The form area's page timer over the reference board's forms: a tick
// reads again only the questions whose refresh interval ran out (the clock
// rows of Main follow the real-time clock) and leaves every other row's
// widget alone, so that an open one-of list keeps the row the keyboard
// moved to (and shows it) and Enter chooses that row.
#include <gtest/gtest.h>

#include <string>

#include "engine/forms/variable_slice.h"
#include "gui/runtime/text/text_label.h"
#include "gui/widgets/date_edit.h"
#include "gui/widgets/list_box.h"
#include "gui/widgets/list_item.h"
#include "gui/widgets/popup_selector.h"
#include "setup/setup_widget_event.h"
#include "setup/testing/form_area_fixture.h"

namespace {

using formareatest::FormAreaTest;

// Key actions of the widgets, and the timer's monitor-refresh flag.
constexpr UINT32 kKeyDown = 4, kKeyEnter = 9;
constexpr UINT32 kMonitorRefreshOn = 3002;

class FormAreaTimer : public FormAreaTest {
 protected:
  void SetUp() override {
    FormAreaTest::SetUp();
    OnTabSelected(FindTabByForm(10003)->Item);
    Settle();
  }
  // One tick of the form area's timer with the monitor refresh on.
  void Tick() {
    CONTROL_EVENT Event = {kEventPageTick};
    UINT32 Flag = kMonitorRefreshOn;
    SetupWidgetEvent(reinterpret_cast<UINT64>(FrameRoot->Item), &Event, &Flag);
  }
  SETUP_NODE* ValueOf(const char16_t* Prompt) {
    return ChildOfKind(RowByPrompt(gCurrentFormPage, Prompt), kItemValue);
  }
};

TEST_F(FormAreaTimer, AnOpenListKeepsTheRowTheKeyboardMovedToAcrossTicks) {
  SETUP_NODE* Language = ValueOf(u"System Language");
  ASSERT_NE(Language, nullptr);
  ASSERT_EQ(Language->Kind, kKindPopupSelector);
  CPopupSelector* Selector = static_cast<CPopupSelector*>(SetupNodeControl(Language));
  CONTROL_RECORD* Control = static_cast<CONTROL_RECORD*>(Language->Item->Data);
  Selector->Open();
  ASSERT_EQ(Selector->GetListBox()->GetFocusedRow(), 0) << "the list opens on the chosen option (English)";
  ASSERT_TRUE(Selector->OnKey(kKeyDown));
  ASSERT_EQ(Selector->GetListBox()->GetFocusedRow(), 1);
  // The row the key reached shows: its face differs from the others'.
  CListBox* List = Selector->GetListBox();
  ASSERT_GE(List->GetRowCount(), 3);
  UINT32 Focused = List->GetRow(1)->GetView()->GetBackgroundColour();
  EXPECT_NE(Focused, List->GetRow(0)->GetView()->GetBackgroundColour());
  EXPECT_NE(Focused, List->GetRow(2)->GetView()->GetBackgroundColour());
  // Several seconds of ticks: the clock rows are read again meanwhile.
  for (int I = 0; I < 12; I++) Tick();
  EXPECT_TRUE(Selector->IsOpen());
  EXPECT_EQ(Selector->GetListBox()->GetFocusedRow(), 1) << "the tick gave the list its value again";
  ASSERT_TRUE(Selector->OnKey(kKeyEnter));
  EXPECT_FALSE(Selector->IsOpen());
  UINT8 Stored = 0xEE;
  ASSERT_EQ(ReadVariableSlice(Control->VariableIndex, 2, 1, &Stored, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Stored, 1) << "Enter chose the second option (Français)";
}

TEST_F(FormAreaTimer, TheClockRowsFollowTheRealTimeClock) {
  SETUP_NODE* Time = ValueOf(u"System Time");
  ASSERT_NE(Time, nullptr);
  ASSERT_EQ(Time->Kind, kKindTimeEdit);
  // The time editor is the date editor with the time fields.
  CTextLabel* Shown = static_cast<CDateEdit*>(SetupNodeControl(Time))->GetValueLabel();
  ASSERT_NE(Shown, nullptr);
  struct Case {
    UINT8 Hour, Minute, Second;
    const char16_t* Text;
  } Cases[] = {{7, 5, 9, u"07:05:09"}, {23, 59, 58, u"23:59:58"}};
  for (const Case& C : Cases) {
    EFI_TIME Now = {};
    ASSERT_EQ(gRT->GetTime(&Now, nullptr), EFI_SUCCESS);
    Now.Hour = C.Hour;
    Now.Minute = C.Minute;
    Now.Second = C.Second;
    ASSERT_EQ(gRT->SetTime(&Now), EFI_SUCCESS);
    Tick();
    ASSERT_NE(Shown->GetText(), nullptr);
    std::u16string Text(reinterpret_cast<const char16_t*>(Shown->GetText()));
    EXPECT_NE(Text.find(C.Text), std::u16string::npos) << std::string(Text.begin(), Text.end());
  }
}

}  // namespace
