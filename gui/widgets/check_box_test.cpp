// The check box: which half of the track a click must hit in each value,
// Enter, the label styles and texts, and the track image and label colour
// by state (a missing hover image among them).
#include "gui/widgets/check_box.h"

#include "gui/runtime/text/text_label.h"
#include "gui/widgets/testing/image_set_fixture.h"

namespace {

using widgettest::gEvents;
using Log = std::vector<std::string>;

// Drives check boxes through their public calls and compares what they raise and show. The fixture
// logs events in gEvents as "context code extra", so "5 9 0" is context 5 asking for value 0, and
// Picture finds the bitmap an id should put on the track. Box builds a focusable box 100 wide, and
// SetValue plays the owner that stores a value. Image cases set hover and focus directly and then
// need SetState, which makes the box choose its image again.
constexpr UINT16 kOnNormal = 3120, kOffNormal = 3121, kOnFocused = 3122, kOffFocused = 3123, kOnHover = 3124,
                 kOffHover = 3125, kOnDisabled = 3126, kOffDisabled = 3127;

class CheckBoxTest : public widgettest::ImageSetFixture {
 protected:
  CCheckBox* Box(UINT64 Context, const std::vector<widgettest::PROP>& List = {}) {
    CCheckBox* B = Report(Place<CCheckBox>(10, 10, 100, 30, List), Context);
    // The delegate raises nothing for a view that cannot take focus, so the event tests depend on
    // this.
    B->GetView()->SetFocusable(TRUE);
    return B;
  }
  static VOID SetValue(CCheckBox* B, UINT8 Value) {
    UINT8* Data = static_cast<UINT8*>(PoolAllocZeroed(1));
    *Data = Value;
    B->SetValueKind(107);
    B->SetValueData(Data, 1);
  }
  static std::u16string TextOf(CTextLabel* L) { return L->GetText() != nullptr ? std::u16string(L->GetText()) : u""; }
  GfxBitmap* Picture(UINT16 Id) { return GetViewImageSource()->FindImageById(&gGuiImagePackageGuid, Id); }
  // Every role's images by set and id.
  std::vector<widgettest::PROP> AllImages() {
    // Gives ids but no set tags: the sets keep the package GUID written by the constructor. Tags
    // 553 and 554, hover with focus, are absent, and no case below combines the two.
    return {{549, 2, kOnNormal},   {550, 2, kOffNormal},  {557, 2, kOnFocused}, {558, 2, kOffFocused},
            {551, 2, kOnDisabled}, {552, 2, kOffDisabled}, {555, 2, kOnHover},  {556, 2, kOffHover}};
  }
};

TEST_F(CheckBoxTest, AClickMustHitTheHalfOfTheOtherValue) {
  struct Case {
    UINT8 Value;
    INT32 X;
    const char* Expect;  // null: nothing raised
  };
  // The half is 50, so x 30 and x 70 lie on either side, and x 50 belongs to neither half in both
  // values.
  const Case Cases[] = {{1, 30, nullptr}, {1, 70, "5 9 0"}, {1, 50, nullptr},
                        {0, 30, "5 9 1"}, {0, 70, nullptr}, {0, 50, nullptr}};
  for (const Case& C : Cases) {
    CCheckBox* B = Box(5);
    SetValue(B, C.Value);
    // Leaves only what this click raises; the log is shared by all the cases.
    gEvents.clear();
    B->OnClick(C.X, 15, 1, B->GetView());
    Log Expect = C.Expect != nullptr ? Log{C.Expect} : Log{};
    EXPECT_EQ(gEvents, Expect) << "value " << int{C.Value} << " x " << C.X;
    EXPECT_EQ(B->IsOn(), C.Value != 0) << "the box never changes its own value";
  }
}

TEST_F(CheckBoxTest, EnterReportsTheOppositeAndWaitsForTheOwner) {
  CCheckBox* B = Box(7);
  SetValue(B, 1);
  EXPECT_TRUE(B->OnKey(9));
  // On is still TRUE after the first key, so the second asks for 0 again instead of switching
  // back.
  EXPECT_TRUE(B->OnKey(9));
  EXPECT_EQ(gEvents, (Log{"7 9 0", "7 9 0"})) << "unchanged until the owner stores 0";
  SetValue(B, 0);
  B->OnKey(9);
  EXPECT_EQ(gEvents.back(), "7 9 1");
  EXPECT_TRUE(B->OnKey(4)) << "a navigation key";
  // Neither the box nor its base takes this action.
  EXPECT_FALSE(B->OnKey(14));
}

TEST_F(CheckBoxTest, ActivationNeedsACallbackAndAFocusableViewButNoContext) {
  // A box without a value is off, so Enter asks for 1, and the log shows context 0 in front.
  CCheckBox* NoContext = Box(0);
  NoContext->OnKey(9);
  EXPECT_EQ(gEvents, (Log{"0 9 1"})) << "the context is not tested";
  gEvents.clear();
  CCheckBox* Unfocusable = Box(8);
  Unfocusable->GetView()->SetFocusable(FALSE);
  Unfocusable->OnKey(9);
  Unfocusable->SetState(kControlStateDisabled);
  // x 10 lies in the half that an off box would react to, so the silence comes from the state and
  // the view, not from the position.
  Unfocusable->OnClick(10, 10, 1, Unfocusable->GetView());
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(CheckBoxTest, HoverRaisesEnterAndLeaveOnceWhileEnabled) {
  CCheckBox* B = Box(6);
  B->OnPointerEnter(2, 2, 0, B->GetView());
  // Hovered is already 1, so this call returns before the event.
  B->OnPointerEnter(2, 2, 0, B->GetView());
  B->OnPointerLeave(2, 2, 0, B->GetView());
  EXPECT_EQ(gEvents, (Log{"6 28 0", "6 29 1"}));
  gEvents.clear();
  B->SetState(kControlStateDisabled);
  B->OnPointerEnter(2, 2, 0, B->GetView());
  EXPECT_TRUE(gEvents.empty());
  // A disabled box returns before it marks the hover.
  EXPECT_EQ(B->Hovered, 0u);
}

TEST_F(CheckBoxTest, LabelTextsByStyleAndByWhatCameFirst) {
  struct Case {
    UINT32 Style;
    BOOLEAN ValueFirst;
    const char16_t* First;
    const char16_t* Second;
  };
  // With style 1 the order shows: properties first fix "On", a value first fixes "ON". Style 7
  // stands for any number other than 0 and 1 and gives the fan texts.
  const Case Cases[] = {{1, FALSE, u"On", u"Off"}, {1, TRUE, u"ON", u"OFF"}, {2, FALSE, u"PWM", u"DC"},
                        {7, TRUE, u"PWM", u"DC"}};
  for (const Case& C : Cases) {
    CCheckBox* B = Make<CCheckBox>(nullptr);
    B->GetView()->SetWidth(100);
    B->GetView()->SetHeight(30);
    if (C.ValueFirst) {
      // Other styles must be set before the value; otherwise the default style 1 would fix "ON"
      // and "OFF" for good.
      if (C.Style != 1) B->SetProperties(Props({{398, 4, C.Style}}));
      SetValue(B, 1);
    }
    B->SetProperties(Props({{398, 4, C.Style}}));
    SetValue(B, 0);
    EXPECT_EQ(TextOf(B->GetFirstLabel()), C.First) << C.Style;
    EXPECT_EQ(TextOf(B->GetSecondLabel()), C.Second) << C.Style;
    CView* L = B->GetFirstLabel()->GetView();
    CView* R = B->GetSecondLabel()->GetView();
    // The track is 100 wide, so 50 is the border between the halves.
    EXPECT_LT(L->GetX() + L->GetWidth(), 50) << "the first text stands on the left half";
    EXPECT_GT(R->GetX(), 50) << "the second on the right half";
  }
}

TEST_F(CheckBoxTest, StyleZeroKeepsItsLabelsHidden) {
  CCheckBox* B = Box(1, {{398, 4, 0}});
  SetValue(B, 1);
  B->SetState(kControlStateEnabled);
  EXPECT_FALSE(B->GetFirstLabel()->GetView()->GetVisible());
  EXPECT_FALSE(B->GetSecondLabel()->GetView()->GetVisible());
  // With style 0 both SetProperties and SetValueData return before MakeTexts, so no text is ever
  // chosen.
  EXPECT_EQ(B->GetFirstText(), nullptr);
}

TEST_F(CheckBoxTest, TrackImageByStateAndValue) {
  struct Case {
    UINT8 Value;
    UINT32 State;
    BOOLEAN Focused;
    BOOLEAN Hovered;
    UINT16 Expect;
  };
  // Columns are value, state, focus, hover and expected id. The last row has focus as well and
  // still expects the disabled image, which shows that this state comes first.
  const Case Cases[] = {{1, 0, FALSE, FALSE, kOnNormal},  {0, 0, FALSE, FALSE, kOffNormal},
                        {1, 0, TRUE, FALSE, kOnFocused},  {0, 0, TRUE, FALSE, kOffFocused},
                        {1, 0, FALSE, TRUE, kOnHover},    {0, 0, FALSE, TRUE, kOffHover},
                        {1, 1, FALSE, FALSE, kOnDisabled}, {0, 1, TRUE, FALSE, kOffDisabled}};
  for (const Case& C : Cases) {
    CCheckBox* B = Box(2, AllImages());
    SetValue(B, C.Value);
    // Written directly to reach the state without raising events; SetState below applies it.
    B->Focused = C.Focused;
    B->Hovered = C.Hovered;
    B->SetState(C.State);
    EXPECT_TRUE(B->GetTrackView()->GetBackgroundImageEnabled());
    EXPECT_EQ(B->GetTrackView()->GetImage(), Picture(C.Expect)) << C.Expect;
    // Without this, two null pointers would pass the comparison above.
    EXPECT_NE(B->GetTrackView()->GetImage(), nullptr);
  }
}

TEST_F(CheckBoxTest, OneHoverImageKeepsTheNormalImageButTakesTheHoverColour) {
  // Tag 555 without 556 leaves the hover mark unset, so hovering skips the image but still sets
  // the colour given by tag 316.
  CCheckBox* B = Box(3, {{549, 2, kOnNormal}, {550, 2, kOffNormal}, {555, 2, kOnHover},
                         {kPropTextColour, 4, 0xFF101010}, {316, 4, 0xFF00FF00}});
  SetValue(B, 1);
  B->SetState(kControlStateEnabled);
  EXPECT_EQ(B->GetTrackView()->GetImage(), Picture(kOnNormal));
  B->OnPointerEnter(5, 5, 0, B->GetView());
  EXPECT_EQ(B->GetTrackView()->GetImage(), Picture(kOnNormal)) << "no hover pair";
  EXPECT_EQ(B->GetFirstLabel()->GetView()->GetForegroundColour(), 0xFF00FF00u);
  EXPECT_EQ(B->GetSecondLabel()->GetView()->GetForegroundColour(), 0xFF00FF00u);
  B->OnPointerLeave(5, 5, 0, B->GetView());
  EXPECT_EQ(B->GetFirstLabel()->GetView()->GetForegroundColour(), 0xFF101010u);
}

TEST_F(CheckBoxTest, HiddenHidesTheTrackAndAnyOtherStateShowsIt) {
  CCheckBox* B = Box(4, AllImages());
  SetValue(B, 1);
  B->SetState(kControlStateEnabled);
  // Makes sure there is a shown image before the track is hidden.
  ASSERT_EQ(B->GetTrackView()->GetImage(), Picture(kOnNormal));
  B->SetState(kControlStateHidden);
  EXPECT_FALSE(B->GetTrackView()->GetVisible());
  B->SetState(kControlStateEnabled);
  EXPECT_TRUE(B->GetTrackView()->GetVisible());
}

}  // namespace
