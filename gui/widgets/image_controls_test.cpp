// The image controls in the widget gallery: the state label's overlay and
// disabled picture, the text state label's text position, the icon
// button's activation and its press transition restarted mid-way, and the
// animated image's frame orders, spinner steps, modes and three periods
// on the screen.
#include <string>
#include <vector>

#include "gui/runtime/text/text_label.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/animated_image.h"
#include "gui/widgets/icon_button.h"
#include "gui/widgets/state_label.h"
#include "gui/widgets/testing/image_set_fixture.h"
#include "gui/widgets/text_state_label.h"

namespace {

using widgettest::gEvents;
using widgettest::PROP;
using Log = std::vector<std::string>;


// The widget handlers are called directly and the clock is moved by Advance, then the tests read
// back view state, logged events or screen pixels, so no test waits for real time. Place puts a
// control on the shared Root with its property entries applied. Cases that loop take their control
// off Root again, so the next one starts at the same spot without a leftover beneath it. Frame
// comes before a pixel is read or a screenshot is taken.
class ImageControlsTest : public widgettest::ImageSetFixture {
 protected:
  // One period of the frame timer on the clock.
  VOID Period(CAnimatedImage* A) { Advance(A->GetPeriodMs()); }
};

// Two labels differ only in the second image id, so the overlay's behaviour on hover can be put
// down to that entry alone.
TEST_F(ImageControlsTest, StateLabelOverlayShowsTheFocusedImageOnlyWhenThereIsOne) {
  CStateLabel* Plain = Place<CStateLabel>(10, 10, 64, 64, {{kPropImageId0, 2, 1844}});
  EXPECT_FALSE(Plain->HasFocusedImage());
  EXPECT_EQ(Plain->GetOverlayView()->GetAlpha(), 0);
  Plain->OnPointerEnter(1, 1, 0, Plain->GetView());
  EXPECT_EQ(Plain->GetOverlayView()->GetAlpha(), 0) << "stays transparent";
  EXPECT_FALSE(Plain->GetOverlayView()->GetBackgroundImageEnabled());

  CStateLabel* Marked = Place<CStateLabel>(100, 10, 64, 64, {{kPropImageId0, 2, 1844}, {kPropImageId1, 2, 1855}});
  EXPECT_TRUE(Marked->HasFocusedImage());
  Marked->OnPointerEnter(1, 1, 0, Marked->GetView());
  EXPECT_TRUE(Marked->GetOverlayView()->GetBackgroundImageEnabled()) << "from the first hover on";
  EXPECT_NE(Marked->GetOverlayView()->GetImage(), nullptr);
  Marked->OnPointerLeave(1, 1, 0, Marked->GetView());
  EXPECT_TRUE(Marked->GetOverlayView()->GetBackgroundImageEnabled()) << "leaving keeps the overlay's picture";
  Frame();
  Screenshot("state_labels");
}

TEST_F(ImageControlsTest, DisabledStateLabelWithoutADisabledImageKeepsItsPicture) {
  CStateLabel* L = Place<CStateLabel>(10, 10, 64, 64, {{kPropImageId0, 2, 1844}});
  L->SetState(kControlStateEnabled);
  // Keeping the bitmap pointer lets the later checks tell "same picture" from "another picture"
  // without comparing pixels.
  GfxBitmap* shown = L->GetBaseView()->GetImage();
  ASSERT_NE(shown, nullptr);
  L->SetState(kControlStateDisabled);
  EXPECT_EQ(L->GetBaseView()->GetImage(), shown);
  // The record is written directly, so the label does not notice it; the SetState below, with the
  // state it already has, is what picks the image up.
  L->Images[CStateLabel::kDisabledRecord].ImageId = 1839;  // its user sets one
  L->SetState(kControlStateDisabled);
  EXPECT_NE(L->GetBaseView()->GetImage(), shown);
  L->OnPointerEnter(1, 1, 0, L->GetView());
  EXPECT_EQ(L->Hovered, 0u) << "no hover while disabled";
}

TEST_F(ImageControlsTest, TextStateLabelTextAtItsPositionOrCentred) {
  struct Case {
    INT64 X, Y;
    INT32 ExpectX, ExpectY;
  };
  // The probe measures the text, so the expected centre holds for whatever size the font gives it.
  CTextStateLabel* Probe = Place<CTextStateLabel>(0, 0, 200, 40);
  SetText(Probe, u"Turbo");
  const INT32 w = Probe->GetTextLabel()->GetView()->GetWidth();
  const INT32 h = Probe->GetTextLabel()->GetView()->GetHeight();
  // A single -1 is taken as a literal coordinate; only -1 in both centres the text. For a text 60
  // wide the centred x is 98 - 30 = 68.
  const Case cases[] = {{10, -1, 10, -1}, {-1, 12, -1, 12}, {-1, -1, (200 - 3) / 2 - w / 2, 40 / 2 - h / 2}};
  for (const Case& c : cases) {
    CTextStateLabel* L = Place<CTextStateLabel>(10, 300, 200, 40,
                                                {{CTextStateLabel::kPropTextX, 4, static_cast<UINT64>(c.X)},
                                                 {CTextStateLabel::kPropTextY, 4, static_cast<UINT64>(c.Y)}});
    SetText(L, u"Turbo");
    EXPECT_EQ(L->GetTextLabel()->GetView()->GetX(), c.ExpectX) << c.X << "," << c.Y;
    EXPECT_EQ(L->GetTextLabel()->GetView()->GetY(), c.ExpectY) << c.X << "," << c.Y;
    EXPECT_EQ(std::u16string(L->GetTextLabel()->GetText()), u"Turbo");
    Root->RemoveChild(L->GetView());
  }
  Probe->SetState(kControlStateHidden);
  EXPECT_FALSE(Probe->GetTextLabel()->GetView()->GetVisible());
}

TEST_F(ImageControlsTest, IconButtonRaisesOnlyWhenEnabledWithAContext) {
  // Events are logged as the id given to Report and the event code, so one activation reads "6 9".
  // Of the three clicks only the first may log: the second meets a disabled button, the third an
  // event context of 0.
  CIconButton* B = Report(Place<CIconButton>(10, 10, 64, 64, {{kPropImageId0, 2, 1844}}), 6);
  B->OnClick(1, 1, 1, B->GetView());
  B->SetState(kControlStateDisabled);
  B->OnClick(1, 1, 1, B->GetView());
  B->SetState(kControlStateEnabled);
  B->SetEventContext(0);
  B->OnClick(1, 1, 1, B->GetView());
  EXPECT_EQ(gEvents, (Log{"6 9"}));
}

TEST_F(ImageControlsTest, PressTransitionSlidesInAndARestartSnapsTheFirstToItsEnd) {
  CIconButton* B = Place<CIconButton>(200, 200, 64, 64, {{kPropImageId0, 2, 1844}});
  B->SetImageNumber(1839);
  B->StartPressAnimation();
  EXPECT_TRUE(B->IsTransitionRunning());
  Advance(200);
  // The base view travels from 64 to 0 in 400 ms, so 200 ms leaves 64 / 2 = 32. The overlay fades
  // from 255 at the same pace, to 127.5, hence the tolerance of 1.
  EXPECT_EQ(B->GetBaseView()->GetX(), 32) << "halfway from one width to the right";
  EXPECT_NEAR(B->GetOverlayView()->GetAlpha(), 128, 1);
  Frame();
  Screenshot("icon_press_halfway");
  // The base view now starts at x 232, so x 240 is 8 pixels inside the incoming picture.
  EXPECT_NE(Fb(200 + 40, 200 + 32), 0x203040u) << "the new picture sliding in";
  B->StartPressAnimation();  // mid-way: the first ends at once, the second starts over
  EXPECT_EQ(B->SlideStartX, 64);
  EXPECT_EQ(B->SlideEndX, 0);
  Advance(100);
  // 100 of the 400 ms have run since the restart: 64 * 3 / 4 = 48. Time left over from the first
  // run would give a smaller x.
  EXPECT_EQ(B->GetBaseView()->GetX(), 48);
  // 500 ms in total, past the 400 ms end, so the end step has run as well.
  Advance(400);
  EXPECT_FALSE(B->IsTransitionRunning());
  EXPECT_EQ(B->GetBaseView()->GetX(), 0);
  EXPECT_EQ(B->GetOverlayView()->GetAlpha(), 0);
  EXPECT_FALSE(B->GetOverlayView()->GetBackgroundImageEnabled());
  // Counted before the removal, because a destroyed button takes its transition out of the
  // manager; B is not used after that.
  const UINT32 registered = GetAnimationManager()->GetRegisteredCount();
  Root->RemoveChild(B->GetView());
  EXPECT_LE(GetAnimationManager()->GetRegisteredCount(), registered);
}

struct FrameCase {
  UINT8 Mode;
  UINT16 Ids[11];
  UINTN Count;
};

TEST_F(ImageControlsTest, AnimatedImageFrameOrders) {
  // Each list ends with its first id to prove the wrap: mode 1 has ten frames and mode 0 six, and
  // the extra read sees the start again.
  const FrameCase cases[] = {
      {1, {1854, 1853, 1852, 1851, 1850, 1849, 1848, 1847, 1846, 1845, 1854}, 11},
      {0, {1844, 1843, 1842, 1841, 1840, 1839, 1844}, 7},
  };
  for (const FrameCase& c : cases) {
    CAnimatedImage* A = Place<CAnimatedImage>(10, 10, 64, 64);
    A->SetMode(c.Mode);
    A->Run(1);
    std::vector<UINT16> seen;
    for (UINTN i = 0; i < c.Count; ++i) {
      // Read before the period passes, so the first entry is the frame shown right after Run.
      seen.push_back(A->CurrentImageId());
      Period(A);
    }
    EXPECT_EQ(seen, std::vector<UINT16>(c.Ids, c.Ids + c.Count)) << "mode " << unsigned(c.Mode);
    EXPECT_EQ(A->TickCount, c.Count);
    Root->RemoveChild(A->GetView());
  }
}

TEST_F(ImageControlsTest, SpinnerTurns24DegreesAPeriodAndStopsAtZero) {
  CAnimatedImage* A = Place<CAnimatedImage>(10, 10, 64, 64);
  A->SpinnerImageId = 1855;
  A->SetMode(4);
  EXPECT_EQ(A->GetPeriodMs(), 500u);
  A->SetMode(7);
  EXPECT_EQ(A->GetPeriodMs(), 500u) << "an unknown mode keeps the period";
  A->Run(1);
  Period(A);
  EXPECT_EQ(A->Angle, 24);
  // With the period above this makes 15, and 15 * 24 = 360, which must come back as 0 and not stay
  // at 360.
  for (int i = 0; i < 14; ++i) Period(A);
  EXPECT_EQ(A->Angle, 0) << "15 periods a turn";
  Period(A);
  Period(A);
  EXPECT_EQ(A->Angle, 48);
  A->Run(0);
  EXPECT_EQ(A->Angle, 0);
  EXPECT_EQ(A->Running, 0);
  Period(A);
  EXPECT_EQ(A->Angle, 0) << "stopped";
  EXPECT_EQ(A->TickCount, 0u);
}

TEST_F(ImageControlsTest, AnimatedImageOverThreePeriodsOnTheScreen) {
  CAnimatedImage* A = Place<CAnimatedImage>(400, 300, 128, 128);
  A->SetMode(1);
  A->Run(1);
  std::vector<std::vector<uint32_t>> frames;
  for (int period = 0; period < 3; ++period) {
    Frame();
    Screenshot("animated_period_" + std::to_string(period));
    std::vector<uint32_t> pixels;
    // Every second pixel of the 128 by 128 image in both directions, 64 * 64 = 4096 samples.
    for (INT32 y = 300; y < 428; y += 2)
      for (INT32 x = 400; x < 528; x += 2) pixels.push_back(Fb(x, y));
    int ring = 0;
    // Counts samples with strong red, fairly strong green and little blue: 0xFFA500 counts, white
    // fails on its blue part.
    for (uint32_t p : pixels) ring += ((p >> 16) & 0xFF) > 0xD0 && ((p >> 8) & 0xFF) > 0x90 && (p & 0xFF) < 0x40;
    EXPECT_GT(ring, 40) << "the bright arc of the frame is drawn";
    frames.push_back(pixels);
    // The clock moves only after sampling, so the first entry holds the starting frame.
    Period(A);
  }
  EXPECT_NE(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
}

}  // namespace
