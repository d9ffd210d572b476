// The popup selector: "+" and "-" while closed, the keys while open, the
// fixed message of a three-option one-of (mode 2 and mode N), colour-coded
// option texts, and where the list opens (below, or above near the bottom
// of the page unless tag 391 forbids it).
#include "gui/widgets/popup_selector.h"

#include "gui/runtime/text/text_label.h"
#include "gui/widgets/button.h"
#include "gui/widgets/list_box.h"
#include "gui/widgets/list_item.h"
#include "gui/widgets/testing/option_holder.h"
#include "gui/widgets/testing/widget_test_fixture.h"

namespace {

using widgettest::gEvents;
using widgettest::IndexValue;
using widgettest::MakeOptions;
using widgettest::NumberedOptions;
using Log = std::vector<std::string>;

// Builds a page, a row and a selector, feeds the selector as an owner would, and lets each test
// drive it by direct key, click and release calls. Choices arrive in gEvents as "context code
// index", so "5 9 0" is option 0 chosen on selector 5. The selector only reports: its shown text
// stays until a new value is set, which is why the tests check events and text separately.
class PopupSelectorTest : public widgettest::WidgetFixture {
 protected:
  // A page 400 high at the top of the screen holding a row, the selector
  // in the row at Y.
  CPopupSelector* Selector(UINT64 Context, QUESTION_DATA_OPTIONS* Holder, UINT16 Index, INT32 Y = 20,
                           const std::vector<widgettest::PROP>& Extra = {}) {
    CControl* Page = Make<CControl>(nullptr);
    Page->GetView()->SetWidth(600);
    Page->GetView()->SetHeight(400);
    CControl* Row = Make<CControl>(Page->GetContentView());
    // The row ends at Y + 40: with Y = 340 that is 380, which leaves 20 of the page's 400 pixels
    // below it for a list.
    Row->GetView()->SetY(Y);
    Row->GetView()->SetWidth(500);
    Row->GetView()->SetHeight(40);
    CPopupSelector* S = Report(Make<CPopupSelector>(Row->GetContentView()), Context);
    std::vector<widgettest::PROP> List = {{kPropWidth, 4, 300}, {kPropHeight, 4, 30}, {kPropDropButtonWidth, 4, 24},
                                          {kPropDropButtonHeight, 4, 24}, {kPropFontSize, 4, 16}};
    // Extra goes after the common entries, so a test can add a tag such as kPropOpenUpward and
    // keep the same geometry.
    List.insert(List.end(), Extra.begin(), Extra.end());
    S->GetView()->SetFocusable(TRUE);
    App->RegisterFocusable(S->GetView(), TRUE);
    // As a page attaches it: the properties, then the holder and the value.
    S->SetProperties(Props(List));
    // The holder is handed over as an untyped pointer and released by kind, so the kind is set
    // before it.
    S->SetQuestionDataKind(kQuestionDataOptions);
    S->SetValueKind(106);
    S->SetQuestionData(Holder);
    // The value is an index into the rows, so it follows the holder from which the rows are built.
    S->SetValueData(IndexValue(Index), sizeof(UINT16));
    S->SetState(kControlStateEnabled);
    Frame();
    return S;
  }
  static std::u16string Shown(CPopupSelector* S) {
    // A label without text reads as an empty string, so a comparison fails instead of
    // dereferencing null.
    const CHAR16* T = S->GetLabel()->GetText();
    return T != nullptr ? std::u16string(T) : u"";
  }
};

TEST_F(PopupSelectorTest, PlusOnTheLastOptionWrapsWithoutOpening) {
  CPopupSelector* S = Selector(5, NumberedOptions(3), 2);
  // Key 10 is "+": from index 2 of three options the next one wraps to 0.
  EXPECT_TRUE(S->OnKey(10));
  EXPECT_EQ(gEvents, (Log{"5 9 0"}));
  EXPECT_FALSE(S->IsOpen());
  EXPECT_FALSE(S->GetListBox()->GetView()->GetVisible());
  gEvents.clear();
  // Key 11 is "-" and starts from the 0 just chosen, not from the value 2 still shown, so it wraps
  // to 2 again.
  EXPECT_TRUE(S->OnKey(11));
  EXPECT_EQ(gEvents, (Log{"5 9 2"})) << "- from option 0 wraps to the last";
  EXPECT_EQ(Shown(S), u"Option 2") << "the shown text waits for the owner";
}

TEST_F(PopupSelectorTest, OpenKeysGoToTheListAndLeftOrRightClose) {
  CPopupSelector* S = Selector(6, NumberedOptions(4), 1);
  EXPECT_TRUE(S->OnKey(9));
  EXPECT_TRUE(S->IsOpen());
  EXPECT_TRUE(S->GetListBox()->GetView()->GetVisible());
  EXPECT_TRUE(S->OnKey(1));
  EXPECT_FALSE(S->IsOpen()) << "Left closes";
  EXPECT_TRUE(gEvents.empty()) << "without a choice";
  S->OnKey(9);
  S->OnKey(4);
  S->OnKey(4);
  S->OnKey(3);
  EXPECT_TRUE(S->IsOpen());
  EXPECT_TRUE(S->OnKey(9));
  EXPECT_FALSE(S->IsOpen()) << "a choice closes";
  ASSERT_EQ(gEvents.size(), 1u);
  // The index is compared with the list's focused row, so the test does not depend on where the
  // three moves end.
  EXPECT_EQ(gEvents[0], "6 9 " + std::to_string(S->GetListBox()->GetFocusedRow()));
  EXPECT_TRUE(S->OnKey(2)) << "Right on the closed selector is a navigation key";
}

TEST_F(PopupSelectorTest, AFixedMessageOfModeTwoReplacesTheChoice) {
  CPopupSelector* S = Selector(7, MakeOptions({u"Off", u"On", u"[:B 05 R    ]Alarm raised"}), 0);
  EXPECT_TRUE(S->IsStyled());
  // The 05 in the prefix is a length: "Alarm raised" is cut to its first five characters.
  EXPECT_EQ(Shown(S), u"Alarm");
  EXPECT_EQ(S->GetLabel()->GetView()->GetForegroundColour(), 0xFFFF0037u);
  EXPECT_FALSE(S->GetButton()->GetView()->GetVisible());
  EXPECT_EQ(S->GetButton()->GetState(), kControlStateHidden);
  // The message option gets no row, so three options leave two.
  EXPECT_EQ(S->GetListBox()->GetRowCount(), 2);
}

TEST_F(PopupSelectorTest, ModeNIsAnOrdinarySelectorWithTwoRows) {
  CPopupSelector* S = Selector(8, MakeOptions({u"Off", u"On", u"[:N 05 R    ]Alarm raised"}), 1);
  EXPECT_FALSE(S->IsStyled());
  // Index 1 still selects "On": the prefixed third option is dropped from the rows without
  // shifting the others.
  EXPECT_EQ(Shown(S), u"On");
  EXPECT_NE(S->GetLabel()->GetView()->GetForegroundColour(), 0xFFFF0037u);
  EXPECT_TRUE(S->GetButton()->GetView()->GetVisible());
  EXPECT_EQ(S->GetListBox()->GetRowCount(), 2);
}

TEST_F(PopupSelectorTest, ColourCodesAndTheLengthZeroCode) {
  struct Case {
    const char16_t* Text;
    const char16_t* Shown;
    UINT32 Colour;  // 0: not the code's
  };
  // 04 keeps four characters of "Turbo", with the first colour for the text and the second for the
  // fill. A length of 00, or a code that breaks off before its colours, leaves the whole string as
  // plain text.
  const Case Cases[] = {{u"[:C 04 FF11FF22 FF000080 Turbo", u"Turb", 0xFF11FF22},
                        {u"[:C 00 FF11FF22 FF000080 Turbo", u"[:C 00 FF11FF22 FF000080 Turbo", 0},
                        {u"[:C 04 FF", u"[:C 04 FF", 0}};
  for (const Case& C : Cases) {
    CPopupSelector* S = Selector(9, MakeOptions({u"Auto", C.Text}), 1);
    EXPECT_EQ(Shown(S), C.Shown);
    if (C.Colour != 0) {
      EXPECT_EQ(S->GetLabel()->GetView()->GetForegroundColour(), C.Colour);
      EXPECT_EQ(S->StateFillColours[0], 0xFF000080u);
    } else {
      EXPECT_NE(S->GetLabel()->GetView()->GetForegroundColour(), 0xFF11FF22u);
    }
  }
}

TEST_F(PopupSelectorTest, NearTheBottomTheListOpensAboveUnlessForbidden) {
  struct Case {
    INT32 Y;
    UINT8 Upward;
    BOOLEAN Above;
  };
  // There is room below at 20; at 340 the list goes above, unless the tag is 0, which keeps it
  // below even there.
  const Case Cases[] = {{20, 1, FALSE}, {340, 1, TRUE}, {340, 0, FALSE}};
  for (const Case& C : Cases) {
    CPopupSelector* S = Selector(10, NumberedOptions(6), 0, C.Y, {{kPropOpenUpward, 1, C.Upward}});
    S->Open();
    CView* List = S->GetListBox()->GetView();
    ASSERT_GT(List->GetHeight(), 0);
    if (C.Above) {
      // Y is relative to the selector: a list 100 high would sit at -106, so that its lower edge
      // is at -6.
      EXPECT_EQ(List->GetY(), -List->GetHeight() - 6) << "6 pixels above the selector";
      EXPECT_LT(List->GetAbsY() + List->GetHeight(), S->GetView()->GetAbsY());
    } else {
      EXPECT_EQ(List->GetY(), S->GetView()->GetHeight() + 2) << "2 pixels below";
    }
    S->Close();
    EXPECT_FALSE(List->GetVisible());
  }
}

TEST_F(PopupSelectorTest, AReleaseOutsideClosesButNotOnTheButtonOrARow) {
  CPopupSelector* S = Selector(11, NumberedOptions(3), 0);
  S->Open();
  // The coordinates are the same in all three calls, so the hit view alone decides whether the
  // list closes.
  S->OnPointerUpOther(0, 0, 0, S->GetButton()->GetView());
  EXPECT_TRUE(S->IsOpen());
  S->OnPointerUpOther(0, 0, 0, S->GetListBox()->GetRow(1)->GetView());
  EXPECT_TRUE(S->IsOpen());
  S->OnPointerUpOther(0, 0, 0, Root);
  EXPECT_FALSE(S->IsOpen());
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(PopupSelectorTest, TheButtonOpensAndClosesAndFocusLossCloses) {
  CPopupSelector* S = Selector(12, NumberedOptions(3), 0);
  // The key goes to the button, so this also covers the path from the button's event to the
  // selector.
  S->GetButton()->OnKey(9);
  EXPECT_TRUE(S->IsOpen());
  EXPECT_EQ(Focus->GetFocusedView(), S->GetView()) << "the button focuses the selector first";
  S->GetButton()->OnKey(9);
  EXPECT_FALSE(S->IsOpen());
  S->OnClick(5, 5, 1, S->GetView());
  EXPECT_TRUE(S->IsOpen());
  S->OnKillFocus();
  EXPECT_FALSE(S->IsOpen());
}

}  // namespace
