// The list box: the rows of a holder (visible rows, the trailing fixed
// message, colour-coded texts, rows left over from a longer list), the
// focus keys with their scrolling, choosing by Enter and by "+" and "-",
// the popup-list dialog's modal loop, and Esc.
#include "gui/widgets/list_box.h"

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/text/text_label.h"
#include "gui/widgets/list_item.h"
#include "gui/widgets/popup_list_state.h"
#include "gui/widgets/testing/option_holder.h"
#include "gui/widgets/testing/widget_test_fixture.h"

namespace {

using widgettest::gEvents;
using widgettest::MakeOptions;
using widgettest::NumberedOptions;
using Log = std::vector<std::string>;

// A third option that is a fixed message ("[:" ... "]" at 12).
const char16_t kTrailing[] = u"[:B 05 R    ]Alarm";

// Drives a list box through its public methods and checks the rows it builds, the row in focus and
// the events it raises. Box gives the list box its font size, data kinds and option holder and
// runs a frame; the tests then feed key codes to OnKey and compare gEvents, whose entries start
// with the context number passed to Box, followed by the event code and, for a choice, the row
// index. The dialog's state lives in globals that outlast a test, so TearDown puts them back to
// zero.
class ListBoxTest : public widgettest::WidgetFixture {
 protected:
  void TearDown() override {
    // A value of 1 left here would send Enter in the next test down the dialog path, where it
    // raises no event.
    gSetupDialogOpen = 0;
    gPopupListChosen = 0;
    gPopupListChosenIndex = 0;
    WidgetFixture::TearDown();
  }
  CListBox* Box(UINT64 Context, QUESTION_DATA_OPTIONS* Holder) {
    CListBox* B = Report(Make<CListBox>(nullptr), Context);
    B->GetView()->SetWidth(300);
    B->SetProperties(Props({{kPropFontSize, 4, 16}}));
    B->GetView()->SetFocusable(TRUE);
    // The kinds go in ahead of the holder because they tell the list box how to read its data: a
    // one-of holder here, and an index for later SetValueData calls.
    B->SetQuestionDataKind(kQuestionDataOptions);
    B->SetValueKind(106);
    B->SetQuestionData(Holder);
    Frame();
    return B;
  }
  static std::u16string RowText(CListBox* B, INT32 Row) {
    // A label without text gives an empty string, since building a std::u16string from a null
    // pointer is undefined.
    const CHAR16* T = B->GetRow(Row)->GetLabel()->GetText();
    return T != nullptr ? std::u16string(T) : u"";
  }
  VOID Settle() {
    for (int Step = 0; Step < 4; Step++) Advance(50);
    Frame();
  }
};

TEST_F(ListBoxTest, FifteenOptionsTenVisibleAndTheHeightOfTheFirstTen) {
  CListBox* B = Box(1, NumberedOptions(15));
  EXPECT_EQ(B->GetRowCount(), 15);
  EXPECT_EQ(B->GetVisibleRows(), 10);
  INT32 Ten = 0;
  // The height follows the ten visible rows: options 10 to 14 have rows too, but add nothing to
  // the sum compared below.
  for (INT32 Row = 0; Row < 10; Row++) Ten += B->GetRow(Row)->GetView()->GetHeight();
  EXPECT_GT(Ten, 0);
  EXPECT_EQ(B->GetView()->GetHeight(), Ten + 8);
  EXPECT_EQ(RowText(B, 14), u"Option 14");
  EXPECT_EQ(B->GetRow(3)->GetView()->GetX(), 10);
}

TEST_F(ListBoxTest, ATrailingFixedMessageIsNoRow) {
  CListBox* B = Box(2, MakeOptions({u"Disabled", u"Enabled", kTrailing}));
  EXPECT_TRUE(B->HasTrailingMessage());
  EXPECT_EQ(B->GetRowCount(), 2);
  B->OnKey(4);
  EXPECT_EQ(B->GetFocusedRow(), 1);
  B->OnKey(4);
  EXPECT_EQ(B->GetFocusedRow(), 1) << "Down on the second row stays";
  // Home moves the focus off row 1 first; otherwise an End that did nothing would pass as well.
  B->OnKey(18);
  B->OnKey(19);
  EXPECT_EQ(B->GetFocusedRow(), 1) << "End goes to the second row";
  // The step starts from the focused row 1, not from the selection, which is still 0: 1 + 1
  // reaches the row count of 2 and wraps to 0. Counting from the selection would give 1.
  B->OnKey(10);
  EXPECT_EQ(B->GetFocusedRow(), 0) << "+ on the second row wraps to the first";
  EXPECT_EQ(gEvents, (Log{"2 9 0"}));
  B->OnKey(6);
  B->OnKey(5);
  EXPECT_EQ(B->GetFocusedRow(), 0) << "no paging with a trailing message";
}

TEST_F(ListBoxTest, PageDownFromTheFirstOfThirtyRowsLandsOnRowNineteen) {
  CListBox* B = Box(3, NumberedOptions(30));
  ASSERT_EQ(B->GetVisibleRows(), 10);
  // Rows 0 to 9 are in view, so row 19 is the last of the next ten.
  EXPECT_TRUE(B->OnKey(6));
  EXPECT_EQ(B->GetFocusedRow(), 19);
  // The focused row changes within OnKey, while the scroll takes time, so positions are compared
  // after the clock has moved on.
  Settle();
  CView* Content = B->GetContentView();
  CView* Row = B->GetRow(19)->GetView();
  EXPECT_EQ(Row->GetAbsY() + Row->GetHeight(), Content->GetAbsY() + Content->GetHeight() - 3)
      << "row 19's bottom at the visible bottom, the frame inset above it";
  EXPECT_TRUE(B->GetRow(19)->Focused);
  EXPECT_FALSE(B->GetRow(0)->Focused);
  // Page Up goes back by the visible rows from the first row above the top.
  EXPECT_TRUE(B->OnKey(5));
  Settle();
  // Rows 10 to 19 filled the view, so an index below 10 means the focus went past its top.
  EXPECT_LT(B->GetFocusedRow(), 10);
  EXPECT_GE(B->GetFocusedRow(), 0);
  EXPECT_TRUE(gEvents.empty()) << "moving the focus chooses nothing";
}

TEST_F(ListBoxTest, UpDownHomeEndMoveTheFocusWithinTheRows) {
  struct Case {
    std::vector<UINT32> Keys;
    INT16 Focused;
  };
  // A new box starts on row 0 for each case. With twelve rows End is row 11; {19, 4} shows that
  // Down does not wrap and {4, 3, 3} that Up stops at 0. The key counts as handled even when the
  // focus cannot move.
  const Case Cases[] = {{{4, 4, 4}, 3}, {{3}, 0}, {{4, 3, 3}, 0}, {{19}, 11}, {{19, 4}, 11}, {{19, 18}, 0}};
  for (const Case& C : Cases) {
    CListBox* B = Box(4, NumberedOptions(12));
    for (UINT32 Key : C.Keys) EXPECT_TRUE(B->OnKey(Key));
    EXPECT_EQ(B->GetFocusedRow(), C.Focused);
    EXPECT_TRUE(B->GetRow(C.Focused)->Focused);
  }
}

TEST_F(ListBoxTest, PlusAndMinusChooseAtOnceAndWrap) {
  struct Case {
    UINT16 Selected;
    UINT32 Key;
    const char* Event;
  };
  // With four options, 3 + 1 wraps to 0 and 0 - 1 wraps to 3; the last figure of the event is the
  // index chosen.
  const Case Cases[] = {{0, 10, "5 9 1"}, {3, 10, "5 9 0"}, {0, 11, "5 9 3"}, {2, 11, "5 9 1"}};
  for (const Case& C : Cases) {
    gEvents.clear();
    CListBox* B = Box(5, NumberedOptions(4));
    B->SetValueData(widgettest::IndexValue(C.Selected), sizeof(UINT16));
    EXPECT_TRUE(B->OnKey(C.Key));
    EXPECT_EQ(gEvents, (Log{C.Event}));
    // Box made the view focusable, so the change comes from the step itself.
    EXPECT_FALSE(B->GetView()->GetFocusable()) << "+ and - leave the view not focusable";
  }
}

TEST_F(ListBoxTest, EnterChoosesTheFocusedRowOrEndsTheDialogsLoop) {
  CListBox* B = Box(6, NumberedOptions(5));
  B->OnKey(4);
  B->OnKey(4);
  EXPECT_TRUE(B->OnKey(9));
  EXPECT_EQ(gEvents, (Log{"6 9 2"}));
  gEvents.clear();
  // With a dialog open, Enter stores the row in the popup globals and asks the application to
  // leave its modal loop. The row is 3: the focus stayed on 2 after the first Enter and Down adds
  // one.
  gSetupDialogOpen = 1;
  App->ModalExitRequested = FALSE;
  B->OnKey(4);
  B->OnKey(9);
  EXPECT_TRUE(gEvents.empty()) << "no event while a dialog is open";
  EXPECT_TRUE(App->ModalExitRequested);
  EXPECT_EQ(gPopupListChosen, 1);
  EXPECT_EQ(gPopupListChosenIndex, 3);
}

TEST_F(ListBoxTest, EscDismissesAndTheFocusReturnsToTheSelection) {
  CListBox* B = Box(7, NumberedOptions(6));
  B->SetValueData(widgettest::IndexValue(2), sizeof(UINT16));
  B->OnKey(4);
  B->OnKey(4);
  // The selection is still 2 while the focus is on 4; that gap is what Esc has to close.
  ASSERT_EQ(B->GetFocusedRow(), 4);
  EXPECT_TRUE(B->OnKey(13));
  EXPECT_EQ(gEvents, (Log{"7 13"}));
  EXPECT_EQ(B->GetFocusedRow(), 2);
  EXPECT_FALSE(B->GetRow(4)->Focused);
  EXPECT_FALSE(B->OnKey(14)) << "a letter";
}

TEST_F(ListBoxTest, ColourCodedTextsAndTheLengthZeroCode) {
  CListBox* B = Box(8, NumberedOptions(3));
  ASSERT_EQ(RowText(B, 1), u"Option 1");
  // Length 4 of "Fast!" with its colours; length 0 keeps the old text; a
  // text too short to hold its code is shown as it stands.
  B->SetQuestionData(MakeOptions({u"[:C 04 FF00FF00 FF102030 Fast!", u"[:C 00 FF00FF00 FF102030 Gone", u"[:C 04"}));
  EXPECT_EQ(RowText(B, 0), u"Fast");
  // The first colour of the code is the text's, the second the background's.
  EXPECT_EQ(B->GetRow(0)->TextColour, 0xFF00FF00u);
  EXPECT_EQ(B->GetRow(0)->BackgroundColour, 0xFF102030u);
  EXPECT_EQ(RowText(B, 1), u"Option 1") << "length 0: the row keeps its text";
  EXPECT_EQ(RowText(B, 2), u"[:C 04") << "too short for a code";
}

TEST_F(ListBoxTest, RowsOfALongerEarlierListAreHidden) {
  CListBox* B = Box(9, NumberedOptions(6));
  B->SetQuestionData(MakeOptions({u"One", u"Two"}));
  EXPECT_EQ(B->GetRowCount(), 2);
  // Walking the children also meets the hidden rows, so the row count, not the child count, tells
  // how many options there are.
  EXPECT_EQ(B->GetListView()->GetChildCount(), 6u) << "rows are kept for reuse";
  INT32 Shown = 0;
  for (CView* Child = B->GetListView()->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    Shown += Child->GetVisible() ? 1 : 0;
  }
  EXPECT_EQ(Shown, 2);
  // End must use the current count: row 1, not the hidden row 5.
  B->OnKey(19);
  EXPECT_EQ(B->GetFocusedRow(), 1);
  B->OnKey(9);
  EXPECT_EQ(gEvents, (Log{"9 9 1"}));
  B->SetQuestionData(NumberedOptions(4));
  EXPECT_TRUE(B->GetRow(3)->GetView()->GetVisible()) << "shown again when used";
}

TEST_F(ListBoxTest, WithoutAHolderKeysChangeNothing) {
  CListBox* B = Report(Make<CListBox>(nullptr), 10);
  B->GetView()->SetFocusable(TRUE);
  for (UINT32 Key : {3u, 4u, 5u, 6u, 9u, 10u, 11u, 18u, 19u}) {
    // Known keys are reported as handled even with no rows; "+" and "-" then have no count to wrap
    // on.
    EXPECT_TRUE(B->OnKey(Key)) << Key;
  }
  EXPECT_TRUE(gEvents.empty());
  EXPECT_EQ(B->GetFocusedRow(), 0);
}

TEST_F(ListBoxTest, AReleaseOutsideDismissesOnlyWhenAskedTo) {
  CListBox* B = Box(11, NumberedOptions(3));
  B->OnPointerUpOther(0, 0, 0, Root);
  EXPECT_TRUE(gEvents.empty());
  // The flag starts as FALSE, which is why the first release was silent. The view must also be
  // focusable, which Box has seen to.
  B->SetProperties(Props({{kPropDismissOutside, 1, 1}}));
  B->OnPointerUpOther(0, 0, 0, Root);
  EXPECT_EQ(gEvents, (Log{"11 13"}));
}

}  // namespace
