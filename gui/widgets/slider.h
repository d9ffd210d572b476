// CSlider: the horizontal bar gauge. A coloured bar grows from the left
// edge of a white frame in proportion to a value and a full-scale value
// (the flash utility's progress bar, the progress dialog's gauge).
#pragma once

#include "gui/runtime/control/control.h"

class CSlider : public CControl {
 public:
  // Colour the bar takes with every new value.
  static constexpr UINT32 kBarColour = 0xFFF08040;

  // The bar under the content view: 2 wide at (1, 1); the frame white.
  explicit CSlider(CView* Parent);

  // The content view follows the control less its margins; the bar spans
  // the content width - 1 and the content height - 2.
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // The base tags; a styled background colour goes to the bar.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // The value with a full scale of 100.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  // Keeps the value (Size bytes, a pool buffer the control takes) and, when
  // there is one, shows the bar at (W - 2) x percentage / 100 in kBarColour,
  // the percentage being v x 100 / FullScale (FullScale 0 counts as 100)
  // computed in 64 bits and limited to 100, v the value's first 32 bits.
  VOID SetValueData(VOID* Buffer, UINTN Size, UINT32 FullScale);
  VOID SetState(UINT32 NewState) override;
  // The control's own view.
  CView* Reserved53() override;

  CView* GetBar() const { return Bar; }

 private:
  CView* Bar = nullptr;
};
