// CLineShape: a small graphical object that draws a line or a soft
// gradient bar across its own view, in the view's foreground colour.
#pragma once

#include "gui/runtime/view/gui_object.h"

// Styles; any other value draws nothing.
enum : UINT32 {
  kLineStyleHairline = 0,       // the bottom row (horizontal) or the right column (vertical)
  kLineStyleBar = 1,            // a line as thick as the view through its middle
  kLineStyleFadeToStart = 4,    // the bar, brightest at the end edge, fading towards the start
  kLineStyleFadeToEnd = 5,      // the bar, brightest at the start edge, fading towards the end
  kLineStyleFadeBothEnds = 6,   // the bar, brightest in the middle, fading towards both ends
};

// Virtual operations: those of CGuiObject with OnDraw replaced.
class CLineShape : public CGuiObject {
 public:
  // Its own view under Parent (the shape its listener, HasContent set),
  // with the usual two references. With a null parent the view has no
  // parent and keeps its creation reference for the creator.
  explicit CLineShape(CView* Parent, UINT32 Style = kLineStyleHairline, BOOLEAN Vertical = FALSE);

  VOID OnDraw(GfxCanvas* Canvas) override;  // slot 2

  // Each stores the value and asks for the view to be drawn again.
  VOID SetStyle(UINT32 NewStyle);
  VOID SetVertical(BOOLEAN NewVertical);
  UINT32 GetStyle() const { return Style; }
  BOOLEAN GetVertical() const { return Vertical != 0; }

 private:
  UINT32 Style;
  UINT32 Vertical;
};
