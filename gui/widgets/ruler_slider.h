// CRulerSlider: the circular dial. It paints a circular scale of major and
// minor ticks with numeric labels from 0 to 900, turns two needle views to
// the angle of its value and shows the value as text.
#pragma once

#include "gui/runtime/control/control.h"

class CTextLabel;

class CRulerSlider : public CControl {
 public:
  // Property tags of the dial.
  static constexpr UINT32 kPropDialImageSet = 514;
  static constexpr UINT32 kPropNeedleAImageSet = 515;
  static constexpr UINT32 kPropNeedleBImageSet = 516;
  static constexpr UINT32 kPropStartAngle = 517;
  static constexpr UINT32 kPropEndAngle = 518;
  static constexpr UINT32 kPropDialImagePair = 559;
  static constexpr UINT32 kPropDialImagePairId = 562;
  // The scale's fixed full-scale value.
  static constexpr UINT32 kFullScale = 900;

  // The needles and the value label ("0", 18, auto-size, centred) under
  // the content view.
  explicit CRulerSlider(CView* Parent);
  ~CRulerSlider() override;

  // The widget's drawing, then the scale.
  VOID OnDraw(GfxCanvas* Canvas) override;
  // The content view follows the control less its margins; the needles
  // take its size with their pivot at 100; the value label sits at 57 %.
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // v = the value's first 16 bits (0 without one): the needles turn to
  // (end - start) x v / 900 + start + 90 degrees and the label shows v.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  VOID SetState(UINT32 NewState) override;
  // The holder; a numeric question's display flags become the display base.
  VOID SetQuestionData(VOID* Holder) override;
  // The control's own view.
  CView* Reserved53() override;

  // The scale's ticks and labels, as OnDraw paints them (tests): Count
  // ticks, Majors of them major, the label texts in order (empty for 0)
  // joined by ','.
  struct SCALE_SUMMARY {
    UINT32 Ticks;
    UINT32 Majors;
    CHAR16 Labels[128];
  };
  VOID SummariseScale(SCALE_SUMMARY* Summary) const;

  CView* GetNeedleA() const { return NeedleA; }
  CView* GetNeedleB() const { return NeedleB; }
  CTextLabel* GetValueLabel() const { return ValueLabel; }

  UINT32 StartAngle = 0;
  UINT32 EndAngle = 0;
  INT32 MajorTickWidth = 3;
  INT32 MajorTickLength = 8;
  INT32 MinorTickWidth = 2;
  INT32 MinorTickLength = 5;
  INT32 LabelTextSize = 10;
  UINT32 MajorTickColour = 0xFFD06515;
  UINT32 MinorTickColour = 0xFF404040;
  UINT32 LabelColour = 0xFF404040;
  float LabelStep = 30.0f;
  float TickStep = 6.0f;
  float TickRadiusRatio = 0.8f;
  UINT8 DisplayBase = 0;

 private:
  // What one walk over the scale meets.
  class CScaleVisitor {
   public:
    virtual VOID Tick(BOOLEAN Major) = 0;
    virtual VOID Label(const CHAR16* Text, UINTN Digits) = 0;
    virtual VOID Turn() = 0;
  };
  VOID WalkScale(CScaleVisitor* Visitor) const;
  VOID ShowImageSet(const PROPERTY_ENTRY* Entry, EFI_GUID** Buffer, CView* Target);

  CView* NeedleA = nullptr;
  CView* NeedleB = nullptr;
  CTextLabel* ValueLabel = nullptr;
  EFI_GUID* DialImage = nullptr;     // owned
  EFI_GUID* NeedleAImage = nullptr;  // owned
  EFI_GUID* NeedleBImage = nullptr;  // owned
};
