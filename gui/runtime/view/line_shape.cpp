// CLineShape: the hairline, the bar and the three gradient bars.
#include "gui/runtime/view/line_shape.h"

#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_paint.h"
#include "gui/gfx/gfx_shader.h"
#include "gui/runtime/view/view.h"

// Draws a line or bar over the object's own view, which the constructor creates and listens to.
// OnDraw reads size and colour from that view each time, so the setters only store a value and
// request a layout. Without a view, the setters still store and OnDraw draws nothing.
CLineShape::CLineShape(CView* Parent, UINT32 NewStyle, BOOLEAN NewVertical)
    : Style(NewStyle), Vertical(NewVertical ? 1 : 0) {
  CView* Own = new CView(Parent);
  if (Own == nullptr) {
    return;
  }
  Own->SetListener(this);
  Own->SetHasContent(TRUE);
}

VOID CLineShape::SetStyle(UINT32 NewStyle) {
  Style = NewStyle;
  if (View != nullptr) {
    View->RequestLayout();
  }
}

VOID CLineShape::SetVertical(BOOLEAN NewVertical) {
  Vertical = NewVertical ? 1 : 0;
  if (View != nullptr) {
    View->RequestLayout();
  }
}

VOID CLineShape::OnDraw(GfxCanvas* Canvas) {
  if (Canvas == nullptr || View == nullptr) {
    return;
  }
  INT32 W = View->GetWidth();
  INT32 H = View->GetHeight();
  GfxColor K = View->GetForegroundColour();
  GfxPaint Paint;
  Paint.SetColor(K);
  float Wf = static_cast<float>(W);
  float Hf = static_cast<float>(H);
  if (Style == kLineStyleHairline) {
    if (Vertical != 0) {
      // One pixel in from the edge, because a line at Wf itself would fall outside the view.
      Canvas->DrawLine(Wf - 1, 0, Wf - 1, Hf, Paint);
    } else {
      Canvas->DrawLine(0, Hf - 1, Wf, Hf - 1, Paint);
    }
    return;
  }
  // The gradient bars: centre, radius and end colour of each style.
  GfxPoint Centre;
  float Radius = 0;
  GfxColor End = kGfxColorTransparent;
  switch (Style) {
    case kLineStyleBar:
      break;
    case kLineStyleFadeToStart:
      Centre = GfxPoint{Wf, static_cast<float>(H / 2)};
      // The gradient is measured along the width even for a vertical bar.
      Radius = Wf;
      break;
    case kLineStyleFadeToEnd:
      Centre = GfxPoint{0, static_cast<float>(H / 2)};
      Radius = Wf;
      // Keeps K's colour channels, so only the alpha fades.
      End = GfxColorWithAlpha(K, 0);
      break;
    case kLineStyleFadeBothEnds:
      Centre = GfxPoint{static_cast<float>(W / 2), static_cast<float>(H / 2)};
      Radius = static_cast<float>(W / 2);
      break;
    default:
      return;  // no such style
  }
  // The plain bar leaves the radius at 0, and so does a both-ends fade on a view 1 wide, where W /
  // 2 is 0; both are painted in plain K.
  if (Radius > 0) {
    const GfxColor Colours[2] = {K, End};
    GfxShader* Shader = GfxShader::CreateRadial(Centre, Radius, Colours, nullptr, 2, GfxTileMode::Clamp);
    Paint.SetShader(Shader);
    // Dropping the creation reference before drawing relies on the paint holding its own.
    if (Shader != nullptr) {
      Shader->Release();
    }
  }
  if (Vertical != 0) {
    Paint.SetStrokeWidth(Wf);
    Canvas->DrawLine(static_cast<float>(W / 2), 0, static_cast<float>(W / 2), Hf, Paint);
  } else {
    // A stroke as thick as the view, run through its middle, fills it: for 50 x 8, 8 thick at y 4
    // covers rows 0 to 7.
    Paint.SetStrokeWidth(Hf);
    Canvas->DrawLine(0, static_cast<float>(H / 2), Wf, static_cast<float>(H / 2), Paint);
  }
}
