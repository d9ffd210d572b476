// The toggle switch: activation, and the base and overlay pictures by state
// and on mark (a focused switch that is on, a hover without a hover image).
#include "gui/widgets/toggle_switch.h"

#include "gui/widgets/testing/image_set_fixture.h"

namespace {

using widgettest::gEvents;
using Log = std::vector<std::string>;

// Drives the switch through direct calls and checks two results: the events logged by the
// fixture's callback and the bitmaps held by the base and overlay views. Bitmaps are compared by
// pointer with those found in the view image source, so the image cache must be installed first.
// The last test lets the event handler remove the switch while its activation is still running.
constexpr UINT16 kOff = 3130, kOffLit = 3131, kOn = 3132, kOnLit = 3133;

class ToggleSwitchTest : public widgettest::ImageSetFixture {
 protected:
  // Without WithHover records 3 and 4 get no id, which leaves the switch with no hover picture.
  CToggleSwitch* Switch(UINT64 Context, BOOLEAN WithHover) {
    std::vector<widgettest::PROP> List = {{kPropImageId0, 2, kOff}, {kPropImageId1, 2, kOffLit}};
    if (WithHover) {
      List.push_back({kPropImageId3, 2, kOn});
      List.push_back({kPropImageId4, 2, kOnLit});
    }
    CToggleSwitch* S = Report(Place<CToggleSwitch>(10, 10, 60, 30, List), Context);
    S->GetView()->SetFocusable(TRUE);
    return S;
  }
  GfxBitmap* Picture(UINT16 Id) { return GetViewImageSource()->FindImageById(&gGuiImagePackageGuid, Id); }
};

TEST_F(ToggleSwitchTest, EnterAndClickRaiseTheActivateEventWithoutChangingTheMark) {
  CToggleSwitch* S = Switch(4, TRUE);
  // This 9 is the Enter action; the 9 in the log is the event code. "4 9" means context 4, code 9
  // and no extra value.
  EXPECT_TRUE(S->OnKey(9));
  S->OnClick(5, 5, 1, S->GetView());
  EXPECT_EQ(gEvents, (Log{"4 9", "4 9"}));
  EXPECT_FALSE(S->IsOn());
  // A disabled switch ignores the click, so the log stays at two entries.
  S->SetState(kControlStateDisabled);
  S->OnClick(5, 5, 1, S->GetView());
  EXPECT_EQ(gEvents.size(), 2u);
  EXPECT_FALSE(S->OnKey(14));
}

TEST_F(ToggleSwitchTest, PicturesByStateAndMark) {
  struct Case {
    BOOLEAN On;
    UINT32 State;
    BOOLEAN Focused;
    BOOLEAN Hovered;
    UINT16 Base;
    UINT16 Overlay;  // 0: the overlay is off
  };
  // Only the third row, on and focused, expects an overlay. The last two rows show that disabled
  // outranks focus and hover.
  const Case Cases[] = {{FALSE, 0, FALSE, FALSE, kOff, 0},  {TRUE, 0, FALSE, FALSE, kOn, 0},
                        {TRUE, 0, TRUE, FALSE, kOn, kOffLit}, {FALSE, 0, TRUE, FALSE, kOffLit, 0},
                        {TRUE, 0, FALSE, TRUE, kOnLit, 0},  {FALSE, 0, FALSE, TRUE, kOffLit, 0},
                        {TRUE, 1, TRUE, FALSE, kOn, 0},     {FALSE, 1, FALSE, TRUE, kOff, 0}};
  for (const Case& C : Cases) {
    CToggleSwitch* S = Switch(1, TRUE);
    // Plain field writes redraw nothing; SetState comes last so that one redraw sees all four
    // values.
    S->On = C.On;
    S->Focused = C.Focused;
    S->Hovered = C.Hovered;
    S->SetState(C.State);
    EXPECT_EQ(S->GetBaseView()->GetImage(), Picture(C.Base)) << C.Base;
    // Rules out a match between two null pointers when an image is not found.
    EXPECT_NE(S->GetBaseView()->GetImage(), nullptr);
    EXPECT_EQ(S->GetOverlayView()->GetBackgroundImageEnabled(), C.Overlay != 0) << C.Base;
    if (C.Overlay != 0) {
      EXPECT_EQ(S->GetOverlayView()->GetImage(), Picture(C.Overlay));
    }
  }
}

TEST_F(ToggleSwitchTest, WithoutAHoverImageAHoverKeepsThePicture) {
  CToggleSwitch* S = Switch(2, FALSE);
  EXPECT_EQ(S->GetOverlayView()->GetAlpha(), 0) << "no hover role: the overlay is transparent";
  // Focus is set before SetOn because SetOn does the redraw; the overlay is then enabled, though
  // transparent, and the hover must leave it so.
  S->Focused = TRUE;
  S->SetOn(TRUE);
  GfxBitmap* Shown = S->GetBaseView()->GetImage();
  BOOLEAN OverlayShown = S->GetOverlayView()->GetBackgroundImageEnabled();
  S->OnPointerEnter(2, 2, 0, S->GetView());
  EXPECT_EQ(S->Hovered, 1u);
  EXPECT_EQ(S->GetBaseView()->GetImage(), Shown);
  EXPECT_EQ(S->GetOverlayView()->GetBackgroundImageEnabled(), OverlayShown);
  EXPECT_TRUE(gEvents.empty()) << "a hover raises nothing";
}

TEST_F(ToggleSwitchTest, AnOwnerThatDestroysTheSwitchOnActivation) {
  CToggleSwitch* S = Switch(9, TRUE);
  // The reaction is a plain function pointer, so its lambda cannot capture; statics carry the
  // views instead.
  static CView* sRoot;
  static CView* sSwitch;
  sRoot = Root;
  sSwitch = S->GetView();
  // Counted after the switch is built, so its removal shows as exactly one fewer.
  UINTN Live = CGuiObject::LiveCount();
  widgettest::gEventReaction = [](UINT64, UINT32 Code) {
    if (Code == 9) sRoot->RemoveChild(sSwitch);
  };
  EXPECT_TRUE(S->OnKey(9));
  EXPECT_EQ(gEvents, (Log{"9 9"}));
  EXPECT_EQ(CGuiObject::LiveCount(), Live - 1) << "the switch is gone and was not touched after its event";
}

}  // namespace
