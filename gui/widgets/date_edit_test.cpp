// The date and time editors: every step case of the fields (leap years,
// month ends, the clamp of a month change, the year wrap), moving between
// the fields and the buttons, the events of Set, Cancel and Esc and their
// order, a release on the panel or elsewhere, a missing value record, and
// a time Set that leaves the date alone.
#include "gui/widgets/date_edit.h"

#include "gui/runtime/text/text_label.h"
#include "gui/widgets/button.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "gui/widgets/time_edit.h"

namespace {

using widgettest::gEvents;
using Log = std::vector<std::string>;

// Shared fixture of the date and time tests. Editor builds a focused, enabled control over a full
// value record; the tests then call OnKey directly and check the working fields through GetField,
// the record through Record, and raised codes through gEvents. An event reads "context code
// value", so the Context given here is the first number in the expected strings.
class DateEditTest : public widgettest::WidgetFixture {
 protected:
  // A template so that the date and the time editor get the same setup; Kind is the value kind
  // that goes with the record, 108 for a date and 109 for a time.
  template <typename T>
  T* Editor(UINT64 Context, const EFI_TIME& Time, UINT32 Kind) {
    T* E = Report(Make<T>(nullptr), Context);
    E->GetView()->SetWidth(188);
    E->GetView()->SetFocusable(TRUE);
    App->RegisterFocusable(E->GetView(), TRUE);
    // Auto height is on for every editor built here; the panel height test depends on it.
    E->SetProperties(Props({{kPropAutoHeight, 1, 1}, {527, 4, 60}, {528, 4, 30}}));
    E->SetValueKind(Kind);
    // The record starts zeroed and is filled before SetValueData hands it over with its full size,
    // because an editor with a shorter buffer does not open.
    auto* Record = static_cast<EFI_TIME*>(PoolAllocZeroed(sizeof(EFI_TIME)));
    *Record = Time;
    E->SetValueData(Record, sizeof(EFI_TIME));
    E->SetState(kControlStateEnabled);
    App->SetFocus(E->GetView());
    return E;
  }
  CDateEdit* Date(INT32 Day, INT32 Month, INT32 Year, UINT64 Context = 1) {
    EFI_TIME T = {};
    T.Year = static_cast<UINT16>(Year);
    T.Month = static_cast<UINT8>(Month);
    T.Day = static_cast<UINT8>(Day);
    T.Hour = 7;
    return Editor<CDateEdit>(Context, T, 108);
  }
  // Reads the record back through the control's ValueData, so a test sees what Set wrote and not
  // the fields being edited.
  static const EFI_TIME* Record(CControl* E) { return static_cast<const EFI_TIME*>(E->ValueData); }
  // A label without text gives an empty string, since building a std::u16string from a null
  // pointer is undefined.
  static std::u16string FieldText(CDateEdit* E, UINT32 Index) {
    const CHAR16* T = E->GetFieldLabel(Index)->GetText();
    return T != nullptr ? std::u16string(T) : u"";
  }
};

TEST_F(DateEditTest, DayMonthAndYearSteps) {
  struct Case {
    INT32 Day, Month, Year;
    std::vector<UINT32> Keys;  // after Enter: 2 Right, 1 Left, 3 Up, 4 Down
    INT32 WantDay, WantMonth, WantYear;
  };
  // A day step wraps inside its month and carries nothing: 31 December up gives 1 December. 2000
  // has a 29 February because 400 divides it, 2100 has none. Years wrap between 1990 and 2100. The
  // focus starts on the day, so {2, 3} steps the month and {1, 3} goes left round to the year.
  const Case Cases[] = {
      {28, 2, 2023, {3}, 1, 2, 2023},     {29, 2, 2024, {3}, 1, 2, 2024},    {28, 2, 2024, {3}, 29, 2, 2024},
      {28, 2, 2000, {3}, 29, 2, 2000},    {28, 2, 2100, {3}, 1, 2, 2100},    {1, 2, 2024, {4}, 29, 2, 2024},
      {1, 2, 2023, {4}, 28, 2, 2023},     {1, 4, 2023, {4}, 30, 4, 2023},    {31, 12, 2023, {3}, 1, 12, 2023},
      {5, 12, 2023, {2, 3}, 5, 1, 2023},  {5, 1, 2023, {2, 4}, 5, 12, 2023}, {5, 3, 2100, {1, 3}, 5, 3, 1990},
      {5, 3, 1990, {1, 4}, 5, 3, 2100},
      // A month or year change keeps the day inside the month.
      {31, 1, 2023, {2, 3}, 28, 2, 2023}, {31, 1, 2024, {2, 3}, 29, 2, 2024}, {29, 2, 2024, {1, 3}, 28, 2, 2025},
      {31, 3, 2023, {2, 4}, 28, 2, 2023},
  };
  for (const Case& C : Cases) {
    gEvents.clear();
    CDateEdit* E = Date(C.Day, C.Month, C.Year);
    // An assert, because the keys that follow mean nothing unless the panel has opened.
    ASSERT_TRUE(E->OnKey(9));
    for (UINT32 Key : C.Keys) EXPECT_TRUE(E->OnKey(Key));
    EXPECT_EQ(E->GetField(0), C.WantDay) << C.Day << "/" << C.Month << "/" << C.Year;
    EXPECT_EQ(E->GetField(1), C.WantMonth) << C.Day << "/" << C.Month << "/" << C.Year;
    EXPECT_EQ(E->GetField(2), C.WantYear) << C.Day << "/" << C.Month << "/" << C.Year;
    // The focus is still on a field, so this second Enter acts as Set and writes the fields into
    // the record.
    E->OnKey(9);
    EXPECT_EQ(Record(E)->Day, C.WantDay);
    EXPECT_EQ(Record(E)->Month, C.WantMonth);
    EXPECT_EQ(Record(E)->Year, C.WantYear);
    EXPECT_LE(Record(E)->Day, DaysInMonth(Record(E)->Month, Record(E)->Year)) << "a valid date is written";
  }
}

TEST_F(DateEditTest, TheFieldsShowTheirTexts) {
  CDateEdit* E = Date(3, 9, 2024);
  E->OnKey(9);
  // Days and months are two digits with a space on each side, the year four digits bare; all fit
  // the five characters a field may hold.
  EXPECT_EQ(FieldText(E, 0), u" 03 ");
  EXPECT_EQ(FieldText(E, 1), u" 09 ");
  EXPECT_EQ(FieldText(E, 2), u"2024");
  E->OnKey(3);
  EXPECT_EQ(FieldText(E, 0), u" 04 ");
}

TEST_F(DateEditTest, LeftAndRightWalkTheFieldsAndSwapTheButtons) {
  CDateEdit* E = Date(1, 1, 2024);
  E->OnKey(9);
  EXPECT_EQ(E->FocusedField(), 0);
  E->OnKey(1);
  EXPECT_EQ(E->FocusedField(), 2) << "Left on the day goes to the year";
  E->OnKey(2);
  EXPECT_EQ(E->FocusedField(), 0) << "Right on the year goes to the day";
  E->OnKey(2);
  EXPECT_EQ(E->FocusedField(), 1);
  // The page registers the panel's buttons with the focus order.
  App->RegisterFocusable(E->GetSetButton()->GetView(), TRUE);
  App->RegisterFocusable(E->GetCancelButton()->GetView(), TRUE);
  // With Set focused, Left and Right move between the two buttons and no longer between the
  // fields.
  App->SetFocus(E->GetSetButton()->GetView());
  E->OnKey(1);
  EXPECT_EQ(Focus->GetFocusedView(), E->GetCancelButton()->GetView());
  E->OnKey(2);
  EXPECT_EQ(Focus->GetFocusedView(), E->GetSetButton()->GetView());
}

TEST_F(DateEditTest, TheEventsOfOpeningSetCancelAndEscInOrder) {
  CDateEdit* E = Date(10, 10, 2020, 5);
  E->OnKey(9);
  E->OnKey(9);
  EXPECT_EQ(gEvents.size(), 3u);
  EXPECT_EQ(gEvents[0], "5 23 3001");
  // Only the start is compared, because the rest stands for the record; the space after the 9
  // shows that something follows, while Cancel gives a bare "5 9".
  EXPECT_EQ(gEvents[1].substr(0, 4), "5 9 ") << "code 9 with the record";
  EXPECT_EQ(gEvents[2], "5 23 3002");
  EXPECT_FALSE(E->IsEditing());
  gEvents.clear();
  E->OnKey(9);
  E->OnKey(13);
  EXPECT_EQ(gEvents, (Log{"5 23 3001", "5 23 3002"})) << "Esc raises only the close";
  gEvents.clear();
  E->OnKey(9);
  // The key goes straight to the button, so the focus can stay on the day field.
  E->GetCancelButton()->OnKey(9);
  EXPECT_EQ(gEvents, (Log{"5 23 3001", "5 9", "5 23 3002"})) << "Cancel: code 9 without a record";
  EXPECT_EQ(Record(E)->Day, 10);
}

TEST_F(DateEditTest, AReleaseOnThePanelKeepsItOpenAndElsewhereClosesWithoutWriting) {
  CDateEdit* E = Date(10, 10, 2020, 6);
  E->OnKey(9);
  // Steps the working day to 11, so that a record still holding 10 proves the close wrote nothing.
  E->OnKey(3);
  E->OnPointerUpOther(0, 0, 0, E->GetStepUp(1)->GetView());
  // The hit view is the label inside the Set button, which shows that views nested deeper in the
  // panel count as inside too.
  E->OnPointerUpOther(0, 0, 0, E->GetSetButton()->GetLabel()->GetView());
  EXPECT_TRUE(E->IsEditing());
  E->OnPointerUpOther(0, 0, 0, Root);
  EXPECT_FALSE(E->IsEditing());
  EXPECT_EQ(Record(E)->Day, 10) << "nothing written";
  EXPECT_EQ(gEvents, (Log{"6 23 3001", "6 23 3002"}));
}

TEST_F(DateEditTest, TheStepButtonsStep) {
  CDateEdit* E = Date(10, 10, 2020);
  E->OnKey(9);
  // The year steps while the day has the focus: each button is tied to its own field, not to the
  // focused one.
  E->GetStepUp(2)->OnKey(9);
  E->GetStepDown(0)->OnKey(9);
  EXPECT_EQ(E->GetField(2), 2021);
  EXPECT_EQ(E->GetField(0), 9);
}

TEST_F(DateEditTest, NothingOpensWhenDisabledHiddenOrWithoutARecord) {
  CDateEdit* Disabled = Date(1, 1, 2024);
  Disabled->SetState(kControlStateDisabled);
  EXPECT_FALSE(Disabled->OnKey(9));
  EXPECT_FALSE(Disabled->IsEditing());
  CDateEdit* Hidden = Date(1, 1, 2024);
  Hidden->SetState(kControlStateHidden);
  EXPECT_FALSE(Hidden->OnKey(9));
  CDateEdit* Bare = Report(Make<CDateEdit>(nullptr), 9);
  Bare->SetValueKind(108);
  EXPECT_FALSE(Bare->OnKey(9)) << "no value record";
  // Four bytes cannot hold an EFI_TIME, which takes 16.
  Bare->SetValueData(PoolAllocZeroed(4), 4);
  EXPECT_FALSE(Bare->OnKey(9)) << "too short for a record";
  // A refused open must not raise code 23 with 3001 either.
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(DateEditTest, TheCollapsedTextFollowsTheValue) {
  CDateEdit* E = Date(4, 7, 2025);
  // The collapsed text puts the month first, although field 0 of the panel is the day.
  EXPECT_EQ(std::u16string(E->GetValueLabel()->GetText()), u"07/04/2025");
  EXPECT_TRUE(E->OnKey(4)) << "a navigation key while collapsed";
}

TEST_F(DateEditTest, AnOpenPanelOfAnAutoHeightEditorSetsItsHeightAfterEachLayout) {
  CDateEdit* E = Date(4, 7, 2025);
  E->OnKey(9);
  INT32 Before = E->GetContentView()->GetHeight();
  EXPECT_GT(Before, 30) << "three rows of the panel";
  // Taller fields: the panel's next layout makes the editor taller.
  for (UINT32 Index = 0; Index < 3; Index++) E->GetFieldLabel(Index)->GetView()->SetHeight(60);
  E->GetPanel()->RunLayout();
  // The new height is checked only after the queued updates have run.
  FlushUpdateQueue();
  // The three fields share one row, so raising all of them to 60 adds 30 once, not three times.
  EXPECT_EQ(E->GetContentView()->GetHeight(), Before + 30);
  EXPECT_EQ(E->GetPanel()->GetHeight(), Before + 30);
}

// Derives from the date fixture to reuse Editor, Record and FieldText. The date part is fixed at 6
// May 2024, so a Set that touched it would show.
class TimeEditTest : public DateEditTest {
 protected:
  CTimeEdit* Time(INT32 H, INT32 M, INT32 S) {
    EFI_TIME T = {};
    T.Year = 2024;
    T.Month = 5;
    T.Day = 6;
    T.Hour = static_cast<UINT8>(H);
    T.Minute = static_cast<UINT8>(M);
    T.Second = static_cast<UINT8>(S);
    return Editor<CTimeEdit>(2, T, 109);
  }
};

TEST_F(TimeEditTest, StepsWrapWithoutCarrying) {
  struct Case {
    INT32 H, M, S;
    std::vector<UINT32> Keys;
    INT32 WantH, WantM, WantS;
  };
  // Each field wraps alone: 5:59:00 with the minute stepped up gives 5:00:00, the hour staying at
  // 5.
  const Case Cases[] = {{23, 10, 10, {3}, 0, 10, 10}, {0, 10, 10, {4}, 23, 10, 10}, {5, 10, 59, {1, 3}, 5, 10, 0},
                        {5, 59, 0, {2, 3}, 5, 0, 0},  {5, 0, 0, {2, 4}, 5, 59, 0}};
  for (const Case& C : Cases) {
    CTimeEdit* E = Time(C.H, C.M, C.S);
    E->OnKey(9);
    for (UINT32 Key : C.Keys) E->OnKey(Key);
    EXPECT_EQ(E->GetField(0), C.WantH);
    EXPECT_EQ(E->GetField(1), C.WantM);
    EXPECT_EQ(E->GetField(2), C.WantS);
  }
}

TEST_F(TimeEditTest, SetWritesOnlyTheTime) {
  CTimeEdit* E = Time(12, 34, 55);
  E->OnKey(9);
  // Left from the hour wraps to the second, so the next Up turns 55 into 56.
  E->OnKey(1);
  E->OnKey(3);
  EXPECT_EQ(FieldText(E, 2), u"56");
  EXPECT_EQ(FieldText(E, 0), u" 12 ");
  E->OnKey(9);
  const EFI_TIME* R = Record(E);
  EXPECT_EQ(R->Hour, 12);
  EXPECT_EQ(R->Minute, 34);
  EXPECT_EQ(R->Second, 56);
  EXPECT_EQ(R->Year, 2024);
  EXPECT_EQ(R->Month, 5);
  EXPECT_EQ(R->Day, 6);
}

TEST_F(TimeEditTest, LeftOnTheHourFocusesTheSecond) {
  CTimeEdit* E = Time(1, 2, 3);
  E->OnKey(9);
  E->OnKey(1);
  EXPECT_EQ(E->FocusedField(), 2);
  E->OnKey(2);
  EXPECT_EQ(E->FocusedField(), 0);
}

}  // namespace
