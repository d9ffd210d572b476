// The static text: sizing to its label with a minimum height, the empty
// text, the colour rule by state, and clicks while disabled.
#include "gui/widgets/static_text.h"

#include "gui/runtime/text/text_label.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

using widgettest::gEvents;
using widgettest::PROP;

// Checks how a CStaticText turns properties, text and state into the size and colours of its
// views. Most checks compare the control's view with its label's view, since the control takes its
// size from the label but paints the background on itself. Properties are applied before the text,
// because the text is measured and sized under the settings in force at that moment. Clicks are
// read from gEvents, where an entry holds the context and the code.
class StaticTextTest : public widgettest::WidgetFixture {};

TEST_F(StaticTextTest, AnEmptyTextSizesAnAutoSizedControlToNothingAndKeepsTheOldText) {
  CStaticText* T = Make<CStaticText>(nullptr);
  T->GetView()->SetAutoWidth(TRUE);
  T->SetProperties(Props({{kPropAutoHeight, 1, 1}, {kPropAutoWidth, 1, 1}}));
  SetText(T, u"Boot Option #1");
  ASSERT_GT(T->GetView()->GetHeight(), 0);
  ASSERT_GT(T->GetView()->GetWidth(), 0);
  // The earlier checks showed a real width and height, so the zeros that follow are the work of
  // the empty text.
  SetText(T, u"");
  EXPECT_EQ(T->GetView()->GetHeight(), 0);
  EXPECT_EQ(T->GetView()->GetWidth(), 0);
  // The label is not given the empty text; only the control's size shows that there is nothing to
  // display.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(T->GetLabel()->GetText())), u"Boot Option #1");
  EXPECT_EQ(T->GetTextLength(), 0u);
}

TEST_F(StaticTextTest, TheHeightIsTheLabelsWithItsMarginsOrTheMinimum) {
  struct Case {
    UINT16 Minimum;
    INT32 Margin;
    const char16_t* Text;
  };
  // The first case has a label below the minimum, so 40 wins. The second adds a margin of 2 on
  // both sides to a label above 10, and the third lets the text run over several lines without a
  // margin.
  const Case Cases[] = {{40, 0, u"One line"}, {10, 2, u"One line"}, {10, 0, u"A text long enough to run onto a few lines of the label"}};
  for (const Case& C : Cases) {
    CStaticText* T = Make<CStaticText>(nullptr);
    // Only the label's view sizes itself: a control view that auto-sizes to
    // a content view inset by its margins would shrink with it.
    T->ContentInsetY = C.Margin;
    T->SetProperties(Props({{kPropMinimumHeight, 2, C.Minimum}}));
    // Has to follow SetProperties, which copies the control's fixed sizing mode to the label.
    T->GetLabel()->GetView()->SetAutoHeight(TRUE);
    // Set once more because SetProperties, finding a label of fixed height, replaced the minimum
    // from the list with the height of the view.
    T->MinimumHeight = C.Minimum;
    SetText(T, C.Text);
    INT32 Label = T->GetLabel()->GetView()->GetHeight();
    INT32 Want = Label > C.Minimum ? Label + 2 * C.Margin : C.Minimum;
    EXPECT_EQ(T->GetView()->GetHeight(), Want) << "minimum " << C.Minimum << " label " << Label;
    if (C.Minimum == 40) {
      EXPECT_LT(Label, 40) << "a one-line label is shorter than the minimum";
    } else {
      EXPECT_GT(Label, 10);
    }
  }
}

TEST_F(StaticTextTest, ColoursFollowTheStateAndNormalRestoresATransparentBackground) {
  CStaticText* T = Make<CStaticText>(nullptr);
  // Each state gets its own pair of colours, so a wrong choice cannot pass for the right one. No
  // normal background is given, which leaves it at the view's own 0.
  T->SetProperties(Props({{kPropTextColour, 4, 0xFF010101},
                          {314, 4, 0xFF020202},
                          {315, 4, 0xFF030303},
                          {316, 4, 0xFF040404},
                          {317, 4, 0xFF050505},
                          {336, 4, 0xFF0000AA},
                          {337, 4, 0xFF00AA00},
                          {338, 4, 0xFFAA0000},
                          {339, 4, 0xFF333333}}));
  CView* V = T->GetView();
  CView* LabelView = T->GetLabel()->GetView();
  T->OnSetFocus();
  EXPECT_EQ(LabelView->GetForegroundColour(), 0xFF020202u);
  EXPECT_EQ(V->GetBackgroundColour(), 0xFF0000AAu);
  // The focus is still there, so the pair for both together applies, 317 and 338, and not the one
  // for hover alone.
  T->OnPointerEnter(1, 1, 0, V);
  EXPECT_EQ(LabelView->GetForegroundColour(), 0xFF050505u);
  EXPECT_EQ(V->GetBackgroundColour(), 0xFFAA0000u);
  // Only the focus goes; the pointer is still over the text, and the hover colour takes over.
  T->OnKillFocus();
  EXPECT_EQ(V->GetBackgroundColour(), 0xFF00AA00u) << "hovered";
  T->OnPointerLeave(1, 1, 0, V);
  EXPECT_EQ(LabelView->GetForegroundColour(), 0xFF010101u);
  EXPECT_EQ(V->GetBackgroundColour(), 0u) << "the normal background, transparent";
  T->SetState(kControlStateDisabled);
  EXPECT_EQ(LabelView->GetForegroundColour(), 0xFF030303u);
  EXPECT_EQ(V->GetBackgroundColour(), 0xFF333333u);
}

TEST_F(StaticTextTest, ADisabledTextIgnoresClicksAndThePointer) {
  CStaticText* T = Report(Make<CStaticText>(nullptr), 7);
  // A hover colour is set so that an enter that got through while disabled would show in the
  // background.
  T->SetProperties(Props({{337, 4, 0xFF00AA00}}));
  T->OnClick(1, 1, 1, T->GetView());
  EXPECT_EQ(gEvents, (std::vector<std::string>{"7 32"})) << "enabled: code 32, no extra";
  gEvents.clear();
  T->SetState(kControlStateDisabled);
  // Read after the change of state, so the comparison covers just the click and the pointer.
  UINT32 Before = T->GetView()->GetBackgroundColour();
  T->OnClick(1, 1, 1, T->GetView());
  T->OnPointerEnter(1, 1, 0, T->GetView());
  EXPECT_TRUE(gEvents.empty());
  EXPECT_EQ(T->Hovered, 0u);
  EXPECT_EQ(T->GetView()->GetBackgroundColour(), Before);
}

TEST_F(StaticTextTest, TheLabelIsTheContentViewAndTakesTheProperties) {
  CStaticText* T = Make<CStaticText>(nullptr);
  EFI_GUID Font = widgettest::kWidgetTestFont;
  PROPERTY_ENTRY* List = Props({{kPropFontSize, 4, 26}, {kPropLabelHAlign, 1, 2}, {kPropBackgroundColour, 4, 0xFF445566}});
  // The typeface is a whole GUID, so it is appended by address and size instead of going through
  // the numeric list.
  PropertyListAppend(&List, kPropFontGuid, sizeof(Font), &Font);
  T->SetProperties(List);
  EXPECT_EQ(T->Reserved53(), T->GetLabel()->GetView());
  // A styled size reaches the label as it stands, without the scaling the constructor applies to
  // its default.
  EXPECT_EQ(T->GetLabel()->TextSize, 26);
  EXPECT_EQ(T->GetLabel()->TextHAlign, 2);
  ASSERT_NE(T->GetLabel()->FontGuid, nullptr);
  EXPECT_EQ(std::memcmp(T->GetLabel()->FontGuid, &Font, sizeof(Font)), 0);
  EXPECT_EQ(T->GetLabel()->GetView()->GetBackgroundColour(), 0xFF445566u);
}

}  // namespace
