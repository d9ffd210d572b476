// CSeparator: a straight 2-pixel line through the middle of the control's
// content area, across its whole width, in the control's text colour
// (white when that is 0); the layout rows put it between groups.
#pragma once

#include "gui/runtime/control/control.h"

class CLineShape;

class CSeparator : public CControl {
 public:
  // The line shape (a bar as thick as its view) under the content view.
  explicit CSeparator(CView* Parent);

  // The line at x 0 and halfway down the content view, 2 high, as wide as
  // the content view (the control less its margins).
  VOID OnXChanged() override;
  VOID OnYChanged() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // The base tags; the line takes the text colour, white when it is 0.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  VOID SetState(UINT32 NewState) override;
  // The line's view.
  CView* Reserved53() override;

  CLineShape* GetLine() const { return Line; }

 private:
  VOID CentreLine();
  CLineShape* Line = nullptr;
};
