// The push button: the events it raises and their order, the icon layouts,
// the face and label colours by state (the view-focused alpha among them),
// and a button destroyed by its own activation.
#include "gui/widgets/button.h"

#include "gui/runtime/text/text_label.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

using widgettest::gEvents;
using Log = std::vector<std::string>;

// Drives a button directly through its handlers and checks the events in gEvents, the view
// geometry and the colours. Each log entry holds the context given to Report, the event code and,
// where there is one, the extra value, so "3 26 1" is context 3, code 26, extra 1. The Button
// helper makes a view of 120 by 30 before it applies the properties, because SetProperties derives
// the label size from the view.
class ButtonTest : public widgettest::WidgetFixture {
 protected:
  CButton* Button(UINT64 Context, const std::vector<widgettest::PROP>& List = {}) {
    CButton* B = Report(Make<CButton>(nullptr), Context);
    B->GetView()->SetWidth(120);
    B->GetView()->SetHeight(30);
    B->SetProperties(Props(List));
    return B;
  }
};

TEST_F(ButtonTest, EnterAndClickActivateAndFocusChangesAreReported) {
  CButton* B = Button(3);
  // Action 9 is Enter, and the activation it raises also has code 9; the two numbers are
  // unrelated.
  EXPECT_TRUE(B->OnKey(9));
  B->OnClick(1, 1, 1, B->GetView());
  B->OnSetFocus();
  B->OnKillFocus();
  // Activation passes no extra value, so its entries have two numbers. Focus gained carries 1 and
  // focus lost 0.
  EXPECT_EQ(gEvents, (Log{"3 9", "3 9", "3 26 1", "3 27 0"}));
  EXPECT_TRUE(B->OnKey(4)) << "a navigation key";
  EXPECT_FALSE(B->OnKey(14));
}

TEST_F(ButtonTest, EnterOnAnUnfocusableButtonRaisesOnlyWhenAllowed) {
  CButton* B = Button(3);
  // Undoes the constructor's setting. Enter is still used up, but the click delegate finds the
  // button unreachable and raises nothing.
  B->GetView()->SetFocusable(FALSE);
  B->OnKey(9);
  EXPECT_TRUE(gEvents.empty());
  B->SetProperties(Props({{kPropActivateUnfocusable, 1, 1}}));
  B->OnKey(9);
  EXPECT_EQ(gEvents, (Log{"3 9"}));
}

TEST_F(ButtonTest, ActivateOnFocusRaisesOnFocusAndIgnoresClicks) {
  CButton* B = Button(4, {{kPropActivateOnFocus, 1, 1}, {kPropHoverEvents, 1, 1}});
  B->OnSetFocus();
  // Gaining the focus runs the click delegate, which reports hover-left before the activation.
  EXPECT_EQ(gEvents, (Log{"4 29 1", "4 9"})) << "hover-left first, no code 26";
  gEvents.clear();
  B->OnClick(1, 1, 1, B->GetView());
  EXPECT_TRUE(gEvents.empty());
  B->OnKillFocus();
  // Hover-left comes again although the pointer never entered: OnKillFocus raises it whenever
  // hover events are on.
  EXPECT_EQ(gEvents, (Log{"4 29 1", "4 27 0"}));
}

TEST_F(ButtonTest, HoverEventsOnEnterAndLeave) {
  CButton* B = Button(6, {{kPropHoverEvents, 1, 1}});
  B->OnPointerEnter(2, 2, 0, B->GetView());
  B->OnPointerEnter(2, 2, 0, B->GetView());  // already hovered
  B->OnPointerLeave(2, 2, 0, B->GetView());
  EXPECT_EQ(gEvents, (Log{"6 28 0", "6 29 1"}));
  gEvents.clear();
  // Set after the leave, so the enter below is refused for the state and not for an existing
  // hover.
  B->SetState(kControlStateDisabled);
  B->OnPointerEnter(2, 2, 0, B->GetView());
  B->OnClick(1, 1, 1, B->GetView());
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(ButtonTest, IconBesideTheTextAtTheGivenPositions) {
  struct Case {
    UINT32 Mode;
    INT32 IconX;
    INT32 FaceX;
  };
  // Icon 24 and label 80 give a view of 24 + 80 + 9 = 113 in both modes. On the left the face
  // starts at 24 + 5 = 29; on the right the icon starts at 80 + 5 = 85.
  for (const Case& C : {Case{kIconModeLeft, 2, 29}, Case{kIconModeRight, 85, 2}}) {
    // The last entry has size 0 and still acts, as its tag is exempt from the size check. It turns
    // the label's auto-size off, which is why the label stays 80 wide for a short text.
    CButton* B = Button(1, {{kPropIconMode, 1, C.Mode},
                            {kPropIconSize, 4, 24},
                            {kPropPartWidth, 4, 80},
                            {kPropFaceAutoSize, 1, 1},
                            {kPropIconIdFirst, 2, 3111},
                            {kPropLabelAutoHeight, 0, 0}});
    SetText(B, u"OK");
    EXPECT_EQ(B->GetLabel()->GetView()->GetWidth(), 80) << "the label keeps the part width";
    EXPECT_EQ(B->GetView()->GetWidth(), 113) << "mode " << C.Mode;
    EXPECT_EQ(B->GetIconView()->GetX(), C.IconX) << "mode " << C.Mode;
    EXPECT_EQ(B->GetFaceView()->GetX(), C.FaceX) << "mode " << C.Mode;
    // Half the button height less half the icon height, 3.
    EXPECT_EQ(B->GetIconView()->GetY(), 15 - 12);
  }
}

TEST_F(ButtonTest, IconAboveTheText) {
  CButton* B = Button(1, {{kPropIconMode, 1, kIconModeAbove}, {kPropIconSize, 4, 40}, {kPropPartWidth, 4, 100},
                          {kPropIconIdFirst, 2, 3111}});
  // The fixture's helper, not the member SetText, which would change the text without placing the
  // icon above it.
  SetText(B, u"Save");
  INT32 LabelHeight = B->GetLabel()->GetView()->GetHeight();
  EXPECT_EQ(B->GetView()->GetWidth(), 100);
  EXPECT_EQ(B->GetView()->GetHeight(), 40 + LabelHeight);
  // Half the part width less half the icon width: 50 - 20.
  EXPECT_EQ(B->GetIconView()->GetX(), 30);
  EXPECT_EQ(B->GetFaceView()->GetY(), 40);
  EXPECT_EQ(B->GetFaceView()->GetWidth(), 100);
}

TEST_F(ButtonTest, FaceAndLabelColoursByState) {
  // The tests below rely on the order of the states: each look must replace the one before it, so
  // a colour left over from the previous state would show up as a failure.
  CButton* B = Button(1, {{kPropBackgroundColour, 4, 0},
                          {kPropTextColour, 4, 0xFF101010},
                          {314, 4, 0xFF202020},
                          {315, 4, 0xFF303030},
                          {316, 4, 0xFF404040},
                          {336, 4, 0xFF0000C0},
                          {337, 4, 0xFF00C000},
                          {339, 4, 0xFF555555},
                          {kPropFocusLabelBackground, 4, 0xFF123456}});
  CView* V = B->GetView();
  CView* LabelView = B->GetLabel()->GetView();
  B->OnSetFocus();
  EXPECT_EQ(V->GetBackgroundColour(), 0xFF0000C0u);
  EXPECT_EQ(LabelView->GetForegroundColour(), 0xFF202020u);
  EXPECT_EQ(LabelView->GetBackgroundColour(), 0xFF123456u);
  B->OnKillFocus();
  // The focus colour was on the view just before, so 0 has to be written, not skipped as a colour
  // not given.
  EXPECT_EQ(V->GetBackgroundColour(), 0u) << "no normal image: the normal colour even when 0";
  EXPECT_FALSE(B->GetFaceView()->GetBackgroundImageEnabled());
  EXPECT_EQ(LabelView->GetForegroundColour(), 0xFF101010u);
  B->OnPointerEnter(1, 1, 0, V);
  EXPECT_EQ(V->GetBackgroundColour(), 0xFF00C000u);
  // The same value as the constructor's label colour, but the normal state has since set
  // 0xFF101010, so this does show that tag 316 was applied.
  EXPECT_EQ(LabelView->GetForegroundColour(), 0xFF404040u);
  B->OnPointerLeave(1, 1, 0, V);
  B->SetState(kControlStateDisabled);
  EXPECT_EQ(V->GetBackgroundColour(), 0xFF555555u);
  EXPECT_EQ(LabelView->GetForegroundColour(), 0xFF303030u);
}

TEST_F(ButtonTest, AViewFocusedButtonShowsTheFocusColourAtAlpha14AndKeepsItsFaceAlpha) {
  CButton* B = Button(1, {{336, 4, 0xFF0000C0}, {kPropExtraValue, 4, 0xFFEEDD00}});
  // Set after SetProperties has saved the alpha, so 77 is what the face has and 255 is what gets
  // restored.
  B->GetFaceView()->SetAlpha(77);
  B->GetView()->SetActiveMark(TRUE);
  B->OnActiveMarkChanged();
  // The low 24 bits of the focus colour under alpha 0x14; the control itself has no focus, only
  // its view's mark.
  EXPECT_EQ(B->GetView()->GetBackgroundColour(), 0x140000C0u);
  EXPECT_EQ(B->GetFaceView()->GetAlpha(), 77) << "left alone in this state";
  EXPECT_EQ(B->GetLabel()->GetView()->GetForegroundColour(), 0xFFEEDD00u) << "the colour of tag 1024";
  B->GetView()->SetActiveMark(FALSE);
  B->OnActiveMarkChanged();
  EXPECT_EQ(B->GetFaceView()->GetAlpha(), 255) << "restored to the saved alpha";
}

TEST_F(ButtonTest, FaceImagesByRoleWithTheirMarks) {
  EFI_GUID Set = gGuiImagePackageGuid;
  // Ids for the normal, focused and hover records only, so the disabled and the hover-with-focus
  // marks must stay unset.
  PROPERTY_ENTRY* List = Props({{kPropImageId0, 2, 3101}, {kPropImageId1, 2, 3102}, {kPropImageId3, 2, 3103}});
  PropertyListAppend(&List, kPropImageGuid0, sizeof(Set), &Set);
  CButton* B = Report(Make<CButton>(nullptr), 1);
  B->SetProperties(List);
  EXPECT_TRUE(B->ImageFlags[kImageMarkFocused]);
  EXPECT_TRUE(B->ImageFlags[kImageMarkHover]);
  EXPECT_FALSE(B->ImageFlags[kImageMarkHoverFocused]);
  EXPECT_FALSE(B->ImageFlags[kImageMarkDisabled]);
  B->ApplyStateColours();
  EXPECT_TRUE(B->GetFaceView()->GetBackgroundImageEnabled()) << "the normal image";
  // A plain control shows that the two functions need no button.
  CControl* Other = Make<CControl>(nullptr);
  SetFocusImageAndMark(Other, sizeof(Set), &Set, 3104);
  // Id 0 on purpose: the GUID alone must set the mark.
  SetPressedImageAndMark(Other, sizeof(Set), &Set, 0);
  EXPECT_TRUE(Other->ImageFlags[kImageMarkHover]);
  EXPECT_EQ(Other->Images[kImageRecordHover].ImageId, 3104);
  EXPECT_TRUE(Other->ImageFlags[kImageMarkFocused]) << "a GUID of its own";
}

TEST_F(ButtonTest, AButtonDestroyedByItsActivationIsNotTouchedAfterIt) {
  CButton* B = Button(8);
  // The reaction lambda captures nothing, so it reaches the two views through statics.
  static CView* sRoot;
  static CView* sButton;
  sRoot = Root;
  sButton = B->GetView();
  UINTN Live = CGuiObject::LiveCount();
  widgettest::gEventReaction = [](UINT64, UINT32 Code) {
    if (Code == 9) sRoot->RemoveChild(sButton);
  };
  // OnKey must still return TRUE with the button gone, which works because it reads no member
  // after the activation.
  EXPECT_TRUE(B->OnKey(9));
  EXPECT_EQ(gEvents, (Log{"8 9"}));
  EXPECT_EQ(CGuiObject::LiveCount(), Live - 2) << "the button and its label are gone";
}

TEST_F(ButtonTest, SetTextShowsATextThatIsNotTheValue) {
  // An auto-sized face makes SetText fit the face and the view to the label.
  CButton* B = Button(1, {{kPropFaceAutoSize, 1, 1}});
  B->SetText(u"Cancel");
  // SetText goes straight to the label, so the button's own value text stays unset.
  EXPECT_EQ(B->GetValueText(), nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(B->GetLabel()->GetText())), u"Cancel");
  EXPECT_EQ(B->GetView()->GetWidth(), B->GetLabel()->GetView()->GetWidth());
  EXPECT_EQ(B->Reserved53(), B->GetFaceView());
}

}  // namespace
