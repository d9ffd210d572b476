// CTextStateLabel: a state label with a line of text over its picture, at
// a set position or centred.
#pragma once

#include "gui/widgets/state_label.h"

class CTextLabel;

class CTextStateLabel : public CStateLabel {
 public:
  static constexpr UINT32 kPropTextX = 403;
  static constexpr UINT32 kPropTextY = 404;

  // The text label under the base view; text position unset (-1, -1).
  explicit CTextStateLabel(CView* Parent);

  // The state label's tags, then 403 and 404; the label takes the
  // background colour, the text size (310, else 9; scaled), centre
  // alignment, auto-size, width 50 and white text.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // The value is UTF-16 text shown on the label, which goes to the text
  // position, or is centred when neither coordinate is set.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  // As the state label; the text is hidden only in state 2.
  VOID SetState(UINT32 NewState) override;

  CTextLabel* GetTextLabel() const { return TextLabel; }

  INT32 TextX = -1;
  INT32 TextY = -1;

 private:
  CTextLabel* TextLabel = nullptr;
};
