// CTooltipBox: the white box of the graphical setup's tooltips, holding one
// text label inset by 3 pixels; it is created hidden under the screen view
// and sizes itself to its label whenever it gets a text.
#pragma once

#include "gui/runtime/view/gui_object.h"

class CTextLabel;

class CTooltipBox : public CGuiObject {
 public:
  // Margin of the label inside the box, on each side.
  static constexpr INT32 kInset = 3;
  // Width of the label, in which its text wraps.
  static constexpr INT32 kLabelWidth = 300;

  // The box's view under Parent (hidden, white, 100 x 100, AutoHeight) and
  // its label; RefCount 2.
  explicit CTooltipBox(CView* Parent);
  ~CTooltipBox() override;

  VOID OnXChanged() override;
  VOID OnYChanged() override;
  VOID OnWidthChanged() override;

  /**
    Keeps a copy of Text (null is the empty text), gives it to the label and
    sizes the box to the label plus the insets.

    @retval EFI_SUCCESS          the box shows Text
    @retval EFI_NOT_READY        the box has no label
    @retval EFI_OUT_OF_RESOURCES no memory for the copy; the box is unchanged
  **/
  EFI_STATUS SetText(const CHAR16* Text);

  CTextLabel* GetLabel() const { return Label; }
  const CHAR16* GetTextBuffer() const { return TextBuffer; }

 private:
  CTextLabel* Label = nullptr;  // lives as long as its view, a child of ours
  CHAR16* TextBuffer = nullptr;  // owned
};
