// CStaticText: the control that shows one typed value as text in a label
// (prompts, help texts, subtitles and the labels of the layout tables),
// sized to its text when its view asks for it, coloured by its state, and
// reporting a click to its owner (code 32).
#pragma once

#include "gui/runtime/control/control.h"

class CTextLabel;

class CStaticText : public CControl {
 public:
  // The label under the content view (text size 20 scaled, top aligned);
  // its view auto-height, 300 wide, text colour 0xFF404040.
  explicit CStaticText(CView* Parent);
  ~CStaticText() override;

  // Nothing while disabled or hidden; else the state colours, then code 32
  // to the owner (the callback is the only condition).
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnSetFocus() override;
  VOID OnKillFocus() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // The base tags, then 312 and 328 (label alignment) and 402 (minimum
  // height); the text size, typeface and background go to the label.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // Keeps the value and shows its text; the control takes the label's size
  // when the label's view is auto-sized (0 for an empty text).
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  VOID SetState(UINT32 NewState) override;
  // The view that shows the text: the label's.
  CView* Reserved53() override;
  // Text and background colour by state: disabled, hovered and focused,
  // hovered, focused, normal (the normal background also when 0).
  VOID ApplyStateColours() override;

  CTextLabel* GetLabel() const { return Label; }
  const CHAR16* GetValueText() const { return ValueText; }
  UINT16 GetTextLength() const { return TextLength; }

  UINT16 MinimumHeight = 0;

 protected:
  VOID ApplyOwnProperty(const PROPERTY_ENTRY* Entry);

  CHAR16* ValueText = nullptr;  // owned
  UINT16 TextLength = 0;
  CTextLabel* Label = nullptr;
};
