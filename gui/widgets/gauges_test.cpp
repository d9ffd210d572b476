// The bar gauge, the separator and the mini chart in the widget gallery:
// the bar widths (no value beyond the full scale overflows the bar), the
// bar's colour after styling, the white separator, the history chart's
// area for samples of 50, 0 and 100, the manual fan curve's level start,
// and a record with an unknown profile that draws nothing.
#include <cstring>

#include "gui/runtime/view/line_shape.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/mini_chart.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/testing/image_set_fixture.h"

namespace {

using widgettest::PROP;

class GaugesTest : public widgettest::ImageSetFixture {
 protected:
  // Puts V into a pool buffer and stores its size, 4, in Size, the form SetValueData takes. The
  // tests do not free the buffer after handing it over.
  static VOID* Value32(UINT32 V, UINTN* Size) {
    *Size = sizeof(V);
    VOID* Copy = PoolAllocZeroed(sizeof(V));
    memcpy(Copy, &V, sizeof(V));
    return Copy;
  }
};

// One value shown by a slider of the given Width. Bar is the expected width in pixels, measured
// against a track 2 pixels narrower than the control.
struct BarCase {
  const char* Name;
  INT32 Width;
  UINT32 Value;
  UINT32 FullScale;
  INT32 Bar;
};

TEST_F(GaugesTest, SliderBarWidthIsTheShareOfTheTrackAndNeverMore) {
  // With width 202 the track is 200: 33 of 99 gives 66, and 200 of 100 is held at 200. The last
  // case has a track of 100 and a value whose product with 100 needs more than 32 bits, so a
  // 32-bit multiplication would give a wrong share.
  const BarCase cases[] = {
      {"full scale 0 counts as 100", 202, 50, 0, 100},
      {"a third", 202, 33, 99, 66},
      {"empty", 202, 0, 100, 0},
      {"beyond the full scale stays at the track", 202, 200, 100, 200},
      {"v x 100 past 32 bits", 102, 0xFFFFFFFF, 1, 100},
  };
  for (const BarCase& c : cases) {
    CSlider* S = Place<CSlider>(10, 10, c.Width, 20);
    UINTN Size = 0;
    VOID* Data = Value32(c.Value, &Size);
    S->SetValueData(Data, Size, c.FullScale);
    EXPECT_EQ(S->GetBar()->GetWidth(), c.Bar) << c.Name;
    EXPECT_EQ(S->GetBar()->GetBackgroundColour(), CSlider::kBarColour) << c.Name;
    // A resize alone sets the bar from the content width and not from the value, so each case
    // expects 299 here, whatever share it showed before.
    S->GetView()->SetWidth(300);
    EXPECT_EQ(S->GetBar()->GetWidth(), 299) << c.Name << ": the content width - 1 until the next value";
    // Takes the slider out of the tree before the next case is placed at the same position.
    Root->RemoveChild(S->GetView());
  }
}

TEST_F(GaugesTest, SliderStyledColourGivesWayToTheBarColourWithAValue) {
  // The styled colour fills the bar only until a value arrives; from then on the bar has its own
  // colour and the styled one shows as the frame behind it.
  CSlider* S = Place<CSlider>(100, 100, 202, 24, {{kPropBackgroundColour, 4, 0xFF20A040}});
  EXPECT_EQ(S->GetBar()->GetBackgroundColour(), 0xFF20A040u);
  UINTN Size = 0;
  VOID* Data = Value32(50, &Size);
  S->SetValueData(Data, Size, 100);
  EXPECT_EQ(S->GetBar()->GetBackgroundColour(), CSlider::kBarColour);
  Frame();
  Screenshot("slider_half");
  // Half of the 200 pixel track is 100, so the bar covers x 101 to 200. The probe at 151 lies
  // inside it and the one at 251 beyond it. Fb returns the colour without the alpha byte.
  EXPECT_EQ(Fb(101 + 50, 112), 0xF08040u) << "inside the bar";
  EXPECT_EQ(Fb(101 + 150, 112), 0x20A040u) << "the styled frame beyond it";
  S->SetState(kControlStateHidden);
  EXPECT_FALSE(S->GetView()->GetVisible());
}

TEST_F(GaugesTest, SeparatorIsATwoPixelLineThroughTheMiddleInItsTextColour) {
  // A text colour of 0 is expected to come out as opaque white, while any real colour, as in the
  // second separator, is kept.
  CSeparator* White = Place<CSeparator>(100, 200, 300, 20, {{kPropTextColour, 4, 0}});
  CSeparator* Green = Place<CSeparator>(100, 300, 300, 20, {{kPropTextColour, 4, 0xFF20C040}});
  EXPECT_EQ(White->GetLine()->GetView()->GetForegroundColour(), 0xFFFFFFFFu);
  EXPECT_EQ(White->GetLine()->GetView()->GetY(), 10);
  EXPECT_EQ(White->GetLine()->GetView()->GetHeight(), 2);
  EXPECT_EQ(White->GetLine()->GetView()->GetWidth(), 300);
  Frame();
  Screenshot("separators");
  // The line starts at 200 + 10 and is 2 high, so it covers rows 210 and 211; the probe takes the
  // second of them, and row 205 must still show the background.
  EXPECT_EQ(Fb(250, 211), 0xFFFFFFu);
  EXPECT_EQ(Fb(250, 205), 0x203040u) << "nothing above the line";
  EXPECT_EQ(Fb(250, 311), 0x20C040u);
  (void)Green;
}

TEST_F(GaugesTest, HistoryChartFillsBelowItsSamples) {
  const UINT8 setup[16] = {0, 0, 0, 0, 0, 0, 100, 0};
  CMiniChart* C = Place<CMiniChart>(100, 100, 200, 80,
                                    {{CMiniChart::kPropSampleCount, 4, 200},
                                     {CMiniChart::kPropChartSetup, 8, reinterpret_cast<UINT64>(setup)}});
  ASSERT_EQ(C->SampleCount(), 200u);
  ASSERT_NE(C->Samples(), nullptr);
  // Three plateaus, so that each probe below sits well inside one level: samples 0 to 59 are 50,
  // 60 to 119 are 0, and the rest are 100. The chart is 200 wide for 200 samples, one pixel each.
  for (UINT64 i = 0; i < 200; ++i) C->Samples()[i] = i < 60 ? 50 : i < 120 ? 0 : 100;
  // The samples were written straight into the control's buffer, so a new layout is requested
  // before the frame is drawn.
  C->GetView()->RequestLayout();
  Frame();
  Screenshot("history_chart");
  const uint32_t background = 0x203040;
  // On a height of 80 a sample of 50 lies at y 40. The probes at 44 and 36 are on either side of
  // that edge, which shows that the area is filled downwards only.
  EXPECT_NE(Fb(100 + 30, 100 + 44), background) << "below 50 (y 40): the texture";
  EXPECT_EQ(Fb(100 + 30, 100 + 36), background) << "above 50";
  EXPECT_EQ(Fb(100 + 90, 100 + 70), background) << "0 sits on the bottom (y 80)";
  EXPECT_NE(Fb(100 + 160, 100 + 3), background) << "100 reaches the top (y 0)";
}

TEST_F(GaugesTest, ChartWithFullScaleZeroOrUnknownProfileDrawsNothing) {
  const UINT8 flat[16] = {0};
  CMiniChart* Samples = Place<CMiniChart>(100, 100, 200, 80,
                                          {{CMiniChart::kPropSampleCount, 4, 200},
                                           {CMiniChart::kPropChartSetup, 8, reinterpret_cast<UINT64>(flat)}});
  for (UINT64 i = 0; i < 200; ++i) Samples->Samples()[i] = 50;
  ZFAN_FAN_RECORD record{};
  // The curves below get usable points, so the unknown profile is the only reason for this chart
  // to stay blank.
  record.Profile = 7;
  for (ZFAN_CURVE& c : record.Curves)
    for (UINTN k = 0; k < 5; ++k) c.Temperature[k] = 20 * k, c.Duty[k] = 100 - 20 * k;
  const UINT8 fan[16] = {1, 0, 0, 0, 0, 0, 100, 0};
  Place<CMiniChart>(400, 100, 236, 143,
                    {{CMiniChart::kPropChartSetup, 8, reinterpret_cast<UINT64>(fan)},
                     {CMiniChart::kPropFanRecord, 8, reinterpret_cast<UINT64>(&record)}});
  Frame();
  // The grid spans both charts, the first from x 100 to 300 and the second from 400 to 636,
  // together with the gap between them. ASSERT stops at the first pixel that differs instead of
  // reporting hundreds.
  for (INT32 y = 100; y < 243; y += 3)
    for (INT32 x = 100; x < 636; x += 3) ASSERT_EQ(Fb(x, y), 0x203040u) << x << "," << y;
}

TEST_F(GaugesTest, ManualFanCurveStartsLevel) {
  ZFAN_FAN_RECORD record{};
  record.Profile = ZFAN_PROFILE_MANUAL;
  // The points are already in chart pixels, x from t and y from d, so the probes below can be
  // worked out directly from these two rows.
  const UINT32 t[5] = {20, 80, 120, 160, 200};
  const UINT32 d[5] = {130, 100, 70, 40, 10};  // pixels: lower duties draw higher up
  for (UINTN k = 0; k < 5; ++k) {
    record.Curves[ZFAN_CURVE_MANUAL].Temperature[k] = t[k];
    record.Curves[ZFAN_CURVE_MANUAL].Duty[k] = d[k];
  }
  const UINT8 fan[16] = {1, 0, 0, 0, 0, 0, 100, 0};
  CMiniChart* C = Place<CMiniChart>(100, 100, 236, 143,
                                    {{CMiniChart::kPropChartSetup, 8, reinterpret_cast<UINT64>(fan)},
                                     {CMiniChart::kPropFanRecord, 8, reinterpret_cast<UINT64>(&record)},
                                     {CMiniChart::kPropLineColour, 4, 0xFFF2B700}});
  // The level start belongs to the drawing alone: the stored first point keeps its 130 although
  // the curve is not drawn through it.
  EXPECT_EQ(C->FanRecord().Curves[ZFAN_CURVE_MANUAL].Duty[0], 130u) << "the control's copy keeps the record";
  Frame();
  Screenshot("fan_curve_manual");
  const uint32_t background = 0x203040;
  // The line runs at y 100, the second point's height, from the left edge up to x 80; the probes
  // at x 10 and 50 are both on it.
  EXPECT_NE(Fb(100 + 10, 100 + 100), background) << "the level start at d1 from the left edge";
  EXPECT_NE(Fb(100 + 50, 100 + 100), background);
  // A line from (20, 130) to (80, 100) would pass through exactly (50, 115), so this pixel tells
  // the level start from a sloping one.
  EXPECT_EQ(Fb(100 + 50, 100 + 115), background) << "nothing towards d0";
  // Halfway from (120, 70) to (160, 40) is (140, 55), so the later points are joined as they
  // stand.
  EXPECT_NE(Fb(100 + 140, 100 + 55), background) << "between the third and fourth points";
}

}  // namespace
