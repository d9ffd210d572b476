// Controls and line shapes on the screen: the render and paint passes draw
// what their OnDraw gives, and a state-colour change shows in the next frame.
#include "gui/runtime/control/control.h"
#include "gui/runtime/draw/testing/render_test_support.h"
#include "gui/runtime/view/line_shape.h"

namespace {

using namespace rendertest;

using ControlRenderTest = RenderFixture;

// Draws whole frames and reads single pixels back, just inside and just outside the edges where a
// shape should end. One test changes the style of a line shape, the other the focus of a control,
// and both then draw a second frame to see that the old picture is replaced.
TEST_F(ControlRenderTest, ALineShapeDrawsInItsViewsForegroundColour) {
  CView* Holder = MakeView(Root, 0, 0, Width, Height);
  CLineShape* Bar = new CLineShape(Holder, kLineStyleBar, FALSE);
  Bar->Release();
  CView* V = Bar->GetView();
  V->SetX(20);
  V->SetY(30);
  V->SetWidth(60);
  V->SetHeight(4);
  V->SetForegroundColour(0xFFFF0000);
  Frame();
  EXPECT_EQ(Fb(20, 30), 0xFF0000u);
  EXPECT_EQ(Fb(79, 33), 0xFF0000u);
  // The line covers x 20 to 79 and y 30 to 33, so column 80 and row 34 are the first ones outside.
  EXPECT_EQ(Fb(80, 30), 0u);
  EXPECT_EQ(Fb(20, 34), 0u);
  Bar->SetStyle(kLineStyleHairline);
  Frame();
  EXPECT_EQ(Fb(50, 30), 0u) << "redrawn: only the bottom row is left";
  EXPECT_EQ(Fb(50, 33), 0xFF0000u);
}

TEST_F(ControlRenderTest, AStateColourChangeShowsInTheNextFrame) {
  CView* Holder = MakeView(Root, 0, 0, Width, Height);
  CControl* C = new CControl(Holder);
  C->Release();
  CView* V = C->GetView();
  V->SetX(100);
  V->SetY(100);
  V->SetWidth(40);
  V->SetHeight(30);
  V->SetBoxFill(TRUE);
  // The top byte is alpha and is absent from the pixel read back: 0xFF0000FF shows as 0x0000FF.
  C->StateFillColours[0] = 0xFF0000FF;  // normal
  C->StateFillColours[1] = 0xFF00FF00;  // focused
  C->StateFrameColours[0] = 0;
  C->StateFrameColours[1] = 0;
  C->ApplyStateColours();
  Frame();
  EXPECT_EQ(Fb(120, 115), 0x0000FFu);
  // The view starts at x 100 and its box at 103, so 101 lies in the view but outside the fill.
  EXPECT_EQ(Fb(101, 115), 0u) << "the box is inset by 3";
  V->FireSetFocus();
  C->ApplyStateColours();
  Frame();
  EXPECT_EQ(Fb(120, 115), 0x00FF00u);
}

}  // namespace
