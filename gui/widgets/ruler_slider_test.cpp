// The dial in the widget gallery: the ticks and labels of a 270-degree and
// a full-circle scale, a scale whose start is its end, the needles at the
// value's angle, the value text, and a picture of the scale.
#include "gui/widgets/ruler_slider.h"

#include <string>

#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/testing/widget_test_fixture.h"

namespace {

class RulerTest : public widgettest::WidgetFixture {
 protected:
  CRulerSlider* Dial(UINT32 Start, UINT32 End) {
    CRulerSlider* D = Make<CRulerSlider>(nullptr);
    D->ContentInsetX = D->ContentInsetY = 0;
    D->GetView()->SetX(100);
    D->GetView()->SetY(100);
    D->GetView()->SetWidth(200);
    D->GetView()->SetHeight(200);
    D->GetView()->SetBackgroundColour(0xFFFFFFFF);
    D->SetProperties(Props({{CRulerSlider::kPropStartAngle, 4, Start}, {CRulerSlider::kPropEndAngle, 4, End}}));
    return D;
  }
};

struct ScaleCase {
  UINT32 Start, End;
  UINT32 Ticks, Majors;
  const char16_t* Labels;
};

TEST_F(RulerTest, ScaleTicksAndLabels) {
  const ScaleCase cases[] = {
      {0, 270, 46, 10, u",100,200,300,400,500,600,700,800,900"},   // the 270-degree tick says 900
      {0, 360, 61, 13, u",75,150,225,300,375,450,525,600,675,750,825"},  // 360 has no label
      {90, 90, 1, 1, u""},                                          // one major tick, nothing else
      {200, 100, 0, 0, u""},                                        // an empty scale
  };
  for (const ScaleCase& c : cases) {
    CRulerSlider* D = Dial(c.Start, c.End);
    CRulerSlider::SCALE_SUMMARY s;
    D->SummariseScale(&s);
    EXPECT_EQ(s.Ticks, c.Ticks) << c.Start << ".." << c.End;
    EXPECT_EQ(s.Majors, c.Majors) << c.Start << ".." << c.End;
    EXPECT_EQ(std::u16string(s.Labels), std::u16string(c.Labels)) << c.Start << ".." << c.End;
    Root->RemoveChild(D->GetView());
  }
}

TEST_F(RulerTest, NeedlesTurnToTheValuesAngleAndTheValueIsShown) {
  CRulerSlider* D = Dial(0, 270);
  D->SetValueKind(111);  // 16-bit number
  UINTN Size = sizeof(UINT16);
  UINT16* V = static_cast<UINT16*>(PoolAllocZeroed(Size));
  *V = 450;
  D->SetValueData(V, Size);
  EXPECT_EQ(D->GetNeedleA()->GetRotation(), 225);
  EXPECT_EQ(D->GetNeedleB()->GetRotation(), 225);
  EXPECT_EQ(std::u16string(D->GetValueLabel()->GetText()), u"450");
  D->SetValueData(nullptr, 0);
  EXPECT_EQ(D->GetNeedleA()->GetRotation(), 90) << "no value: the start";
  Frame();
  Screenshot("dial_0_270");
  // The major tick at the start (pointing down after the quarter turn) is
  // orange, a minor one grey; the dial's background stays white between.
  int orange = 0;
  for (INT32 y = 100; y < 300; ++y)
    for (INT32 x = 100; x < 300; ++x) {
      const uint32_t p = Fb(x, y);
      if (((p >> 16) & 0xFF) > 0xB0 && ((p >> 8) & 0xFF) < 0x90 && (p & 0xFF) < 0x50) ++orange;
    }
  EXPECT_GT(orange, 30) << "the major ticks are drawn in their colour";
  EXPECT_EQ(Fb(200, 200), 0xFFFFFFu) << "the middle of the dial";
}

}  // namespace
